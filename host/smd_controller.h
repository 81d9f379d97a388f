#pragma once

#include "host_api.h"

// The host's controller that owns the devices; plug-ins only pass it along.
class SMD_HOST_API SMDController {
 public:
  virtual ~SMDController() = default;
};
