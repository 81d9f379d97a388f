/*
 * Maps value names to 16-bit fields of Igntc_Data_t, so that a reader can find a value by its
 * offset without a branch per name.
 */
#pragma once

#include <cstddef>
#include <iterator>

#include "igntc_data.h"

// A value the host can read by name, straight from the record.
struct AnalogValue {
  const char* name;
  std::size_t record_offset;
  // Tells how the 16 bits are to be read: 0xFFFF is -1 when signed and 65535 when not. Keep it in
  // step with the field's type in Igntc_Data_t.
  bool is_signed;
};

// In lookup order.
inline constexpr AnalogValue kAnalogValues[] = {
    {"Gen_V_L1_N", offsetof(Igntc_Data_t, gen_v_l1_n), false},
    {"Gen_V_L2_N", offsetof(Igntc_Data_t, gen_v_l2_n), false},
    {"Gen_V_L3_N", offsetof(Igntc_Data_t, gen_v_l3_n), false},
    {"Gen_V_L1_L2", offsetof(Igntc_Data_t, gen_v_l1_l2), false},
    {"Gen_V_L2_L3", offsetof(Igntc_Data_t, gen_v_l2_l3), false},
    {"Gen_V_L3_L1", offsetof(Igntc_Data_t, gen_v_l3_l1), false},
    {"Gen_A_L1", offsetof(Igntc_Data_t, gen_a_l1), false},
    {"Gen_A_L2", offsetof(Igntc_Data_t, gen_a_l2), false},
    {"Gen_A_L3", offsetof(Igntc_Data_t, gen_a_l3), false},
    {"RPM", offsetof(Igntc_Data_t, rpm), true},
};
inline constexpr std::size_t kAnalogValueCount = std::size(kAnalogValues);
