/*
 * Lays out the record that the rest of the device code shares. Polling copies register values into
 * it, and the threshold pass and the named-value table refer back to them, largely by byte offset,
 * so the offsets are a contract that the assertions below pin. Packing gives the struct alignment
 * 1, so a word may sit at an odd address: use the member by name or memcpy, not a uint16_t
 * pointer.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "host_types.h"

// One controller's measured state as published, stored and cached by the
// host: raw bytes in native order, no padding.
#pragma pack(push, 1)
struct Igntc_Data_t {
  // The only 32-bit field; the register words start right after it at offset 4.
  std::uint32_t data_id;
  std::uint16_t battery_voltage;  // register 12, volts x 10
  // The reg_ fields are stored, but neither the threshold pass nor kAnalogValues uses them.
  std::uint16_t reg_13;
  std::uint16_t reg_14;
  std::uint16_t reg_15;
  std::uint16_t reg_16;
  std::uint16_t reg_17;
  // 7 raises the first threshold point; any value except 1 also makes the pass set report_pending.
  std::uint16_t engine_state;  // register 162, 7 = running
  std::uint16_t reg_163;
  // Any value but 2 counts as manual, including the 0 of a zeroed record.
  std::uint16_t control_mode;  // register 167, 2 = automatic
  std::uint16_t gen_v_l1_n;
  std::uint16_t gen_v_l2_n;
  std::uint16_t gen_v_l3_n;
  std::uint16_t reg_251;
  std::uint16_t gen_v_l1_l2;
  std::uint16_t gen_v_l2_l3;
  std::uint16_t gen_v_l3_l1;
  std::uint16_t reg_255;
  std::uint16_t gen_a_l1;
  std::uint16_t gen_a_l2;
  std::uint16_t gen_a_l3;
  std::uint16_t reg_260;
  // Polling copies raw bits, so the type declared here alone decides the sign: 0xFFFE reads as -2.
  std::int16_t reg_263;
  std::int16_t reg_265;
  std::int16_t reg_266;
  std::int16_t reg_267;
  std::int16_t reg_268;
  std::int16_t reg_270;
  std::int16_t reg_271;
  std::int16_t reg_272;
  std::uint16_t reg_273;
  std::uint16_t reg_274;
  std::uint16_t reg_275;
  std::uint16_t reg_276;
  std::int16_t reg_277;
  std::int16_t reg_278;
  std::int16_t reg_279;
  std::uint16_t reg_280;
  std::uint16_t reg_281;
  std::uint16_t reg_282;
  std::uint16_t reg_287;
  std::uint16_t reg_288;
  std::uint16_t reg_289;
  std::uint16_t reg_290;
  std::uint16_t reg_291;
  std::uint16_t reg_292;
  std::uint16_t reg_293;
  std::uint16_t reg_294;
  std::uint16_t reg_295;
  std::uint16_t reg_301;
  std::int16_t reg_302;
  std::int16_t reg_303;
  // Signed, as its kAnalogValues entry says; change both together.
  std::int16_t rpm;          // register 314
  // The threshold pass reads alarm words by row, not through these arrays: row r of kAlarmWords
  // lies at 108 + 2r, so the five arrays must stay adjacent and in this order.
  std::uint16_t alarm1[6];   // registers 5750-5755
  // Rows 6 and 7 of kAlarmWords; the low byte of the second word drives no points.
  std::uint16_t alarm2[2];   // registers 5862-5863
  std::uint16_t alarm3[49];  // registers 5951-5999
  std::uint16_t alarm4[25];  // registers 6200-6224
  std::uint16_t alarm5[4];   // registers 6247-6250
  // alarm_words.h asserts that the alarm words end exactly here, so no field may go in between.
  ttime time_stamp;
};
#pragma pack(pop)

// 4 bytes of data_id, 52 words (104 bytes), 86 alarm words (172 bytes) and 7 bytes of time stamp.
// Without packing the size would round up to 288.
static_assert(sizeof(Igntc_Data_t) == 287, "the record is 287 bytes");
// Adding, removing, resizing or swapping fields breaks one of these or the size check at compile
// time; changing only a field's signedness does not.
static_assert(offsetof(Igntc_Data_t, data_id) == 0, "");
static_assert(offsetof(Igntc_Data_t, battery_voltage) == 4, "");
static_assert(offsetof(Igntc_Data_t, reg_13) == 6, "");
static_assert(offsetof(Igntc_Data_t, reg_14) == 8, "");
static_assert(offsetof(Igntc_Data_t, reg_15) == 10, "");
static_assert(offsetof(Igntc_Data_t, reg_16) == 12, "");
static_assert(offsetof(Igntc_Data_t, reg_17) == 14, "");
static_assert(offsetof(Igntc_Data_t, engine_state) == 16, "");
static_assert(offsetof(Igntc_Data_t, reg_163) == 18, "");
static_assert(offsetof(Igntc_Data_t, control_mode) == 20, "");
static_assert(offsetof(Igntc_Data_t, gen_v_l1_n) == 22, "");
static_assert(offsetof(Igntc_Data_t, gen_v_l2_n) == 24, "");
static_assert(offsetof(Igntc_Data_t, gen_v_l3_n) == 26, "");
static_assert(offsetof(Igntc_Data_t, reg_251) == 28, "");
static_assert(offsetof(Igntc_Data_t, gen_v_l1_l2) == 30, "");
static_assert(offsetof(Igntc_Data_t, gen_v_l2_l3) == 32, "");
static_assert(offsetof(Igntc_Data_t, gen_v_l3_l1) == 34, "");
static_assert(offsetof(Igntc_Data_t, reg_255) == 36, "");
static_assert(offsetof(Igntc_Data_t, gen_a_l1) == 38, "");
static_assert(offsetof(Igntc_Data_t, gen_a_l2) == 40, "");
static_assert(offsetof(Igntc_Data_t, gen_a_l3) == 42, "");
static_assert(offsetof(Igntc_Data_t, reg_260) == 44, "");
static_assert(offsetof(Igntc_Data_t, reg_263) == 46, "");
static_assert(offsetof(Igntc_Data_t, reg_265) == 48, "");
static_assert(offsetof(Igntc_Data_t, reg_266) == 50, "");
static_assert(offsetof(Igntc_Data_t, reg_267) == 52, "");
static_assert(offsetof(Igntc_Data_t, reg_268) == 54, "");
static_assert(offsetof(Igntc_Data_t, reg_270) == 56, "");
static_assert(offsetof(Igntc_Data_t, reg_271) == 58, "");
static_assert(offsetof(Igntc_Data_t, reg_272) == 60, "");
static_assert(offsetof(Igntc_Data_t, reg_273) == 62, "");
static_assert(offsetof(Igntc_Data_t, reg_274) == 64, "");
static_assert(offsetof(Igntc_Data_t, reg_275) == 66, "");
static_assert(offsetof(Igntc_Data_t, reg_276) == 68, "");
static_assert(offsetof(Igntc_Data_t, reg_277) == 70, "");
static_assert(offsetof(Igntc_Data_t, reg_278) == 72, "");
static_assert(offsetof(Igntc_Data_t, reg_279) == 74, "");
static_assert(offsetof(Igntc_Data_t, reg_280) == 76, "");
static_assert(offsetof(Igntc_Data_t, reg_281) == 78, "");
static_assert(offsetof(Igntc_Data_t, reg_282) == 80, "");
static_assert(offsetof(Igntc_Data_t, reg_287) == 82, "");
static_assert(offsetof(Igntc_Data_t, reg_288) == 84, "");
static_assert(offsetof(Igntc_Data_t, reg_289) == 86, "");
static_assert(offsetof(Igntc_Data_t, reg_290) == 88, "");
static_assert(offsetof(Igntc_Data_t, reg_291) == 90, "");
static_assert(offsetof(Igntc_Data_t, reg_292) == 92, "");
static_assert(offsetof(Igntc_Data_t, reg_293) == 94, "");
static_assert(offsetof(Igntc_Data_t, reg_294) == 96, "");
static_assert(offsetof(Igntc_Data_t, reg_295) == 98, "");
static_assert(offsetof(Igntc_Data_t, reg_301) == 100, "");
static_assert(offsetof(Igntc_Data_t, reg_302) == 102, "");
static_assert(offsetof(Igntc_Data_t, reg_303) == 104, "");
static_assert(offsetof(Igntc_Data_t, rpm) == 106, "");
// Each array ends where the next field starts: 108 + 12 = 120, 120 + 4 = 124, 124 + 98 = 222, 222
// + 50 = 272, 272 + 8 = 280.
static_assert(offsetof(Igntc_Data_t, alarm1) == 108, "");
static_assert(offsetof(Igntc_Data_t, alarm2) == 120, "");
static_assert(offsetof(Igntc_Data_t, alarm3) == 124, "");
static_assert(offsetof(Igntc_Data_t, alarm4) == 222, "");
static_assert(offsetof(Igntc_Data_t, alarm5) == 272, "");
static_assert(offsetof(Igntc_Data_t, time_stamp) == 280, "");
