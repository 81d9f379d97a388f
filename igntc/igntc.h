/*
 * Joins a polling cycle that fills the record from register replies, a threshold pass over that
 * record and a lookup of values by name.
 */
#pragma once

#include <string>

#include "igntc_data.h"
#include "sp_modbus.h"
#include "uni_data_device.h"

inline constexpr unsigned kIgntcDataId = 5077;

// One IGNTC generator controller on a serial line.
class IGNTC : public UniDataDevice<Igntc_Data_t, SPModbus, kIgntcDataId> {
 public:
  IGNTC();
  ~IGNTC() override;

  float Get_Value(unsigned index, const std::string& name) const override;
  int RefreshStatus() override;
  int process_payload(tab_type kind, unsigned count) override;
  void RunCheckThreshold() override;
};
