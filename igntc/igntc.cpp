/*
 * Replaces defaults set by the base classes, whose constructors run first.
 */
#include "igntc.h"

IGNTC::IGNTC() {
  device_type_ = "igntc";
  baud_rate = 9600;
  base_flag = 1;
}

IGNTC::~IGNTC() = default;
