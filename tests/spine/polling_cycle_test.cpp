/*
 * Drives the device's polling cycle one reply at a time and checks the requests, the stored record
 * and the host calls that result. RefreshStatus sends the first request and sets poll_step to 1;
 * each fitting reply is stored according to that step and triggers the next request, until the
 * ninth completes the round. kCycle is the reference for both sides: it gives the requests
 * expected and, through BlockValues, the replies fed in. Because a register's value is derived
 * from its number, a misplaced word shows up as a wrong value.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "device_fixture.h"
#include "record_word.h"
#include "stdout_capture.h"

namespace {

// A run of count consecutive registers beginning at start.
struct Block {
  int start;
  int count;
};

// The controller's read blocks, in the order a cycle requests them.
const std::vector<Block> kCycle = {{12, 6},   {162, 2},   {167, 1},   {248, 67}, {5750, 6},
                                   {5862, 2}, {5951, 49}, {6200, 25}, {6247, 4}};

// A distinct value per register, never zero.
std::uint16_t ValueOf(int reg) { return static_cast<std::uint16_t>(0x4000 + reg); }

// Builds the reply to a block: {162, 2} gives 0x40A2 and 0x40A3.
std::vector<std::uint16_t> BlockValues(const Block& block) {
  std::vector<std::uint16_t> values;
  for (int reg = block.start; reg < block.start + block.count; ++reg) {
    values.push_back(ValueOf(reg));
  }
  return values;
}

class PollingCycleTest : public DeviceTest {
 protected:
  // Runs a whole cycle; returns the results of the nine replies.
  std::vector<int> RunCycle() {
    // The request for block 1 must be out before the first reply, since replies are ignored while
    // no step is waiting.
    device.RefreshStatus();
    std::vector<int> results;
    StdoutOf([&] {
      for (const Block& block : kCycle) {
        results.push_back(Reply(BlockValues(block)));
      }
    });
    return results;
  }

  // Returns pairs because Block has no equality operator for the tests to compare with.
  std::vector<std::pair<int, int>> Requests() const {
    std::vector<std::pair<int, int>> requests;
    for (const HostCall& call : host.Calls("ReadRegisters")) {
      requests.emplace_back(call.start, call.count);
    }
    return requests;
  }
};

TEST_F(PollingCycleTest, CycleRequestsNineBlocksAndCompletesOneRound) {
  // 1 means the cycle is still open, 0 that this reply completed a round. Ignored replies return 1
  // too, so the result alone does not prove that a reply was stored.
  EXPECT_EQ(RunCycle(), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 0}));
  std::vector<std::pair<int, int>> expected;
  for (const Block& block : kCycle) {
    expected.emplace_back(block.start, block.count);
  }
  EXPECT_EQ(Requests(), expected);
  EXPECT_EQ(host.calls.front().op, "RefreshStatus");
  EXPECT_EQ(host.Calls("SendSP").size(), 1U);
  EXPECT_EQ(host.Calls("SaveDeviceHistory").size(), 1U);
  // The step stays at 9 after the round; only a new RefreshStatus takes it back to 1.
  EXPECT_EQ(device.poll_step, 9);
  EXPECT_TRUE(device.data_ready);
}

TEST_F(PollingCycleTest, EveryRegisterLandsInItsField) {
  RunCycle();
  const Igntc_Data_t& d = device.data;
  const std::vector<std::pair<std::uint16_t, int>> fields = {
      {d.battery_voltage, 12}, {d.reg_13, 13},       {d.reg_14, 14},        {d.reg_15, 15},
      {d.reg_16, 16},          {d.reg_17, 17},       {d.engine_state, 162}, {d.reg_163, 163},
      {d.control_mode, 167},   {d.gen_v_l1_n, 248},  {d.gen_v_l2_n, 249},   {d.gen_v_l3_n, 250},
      {d.reg_251, 251},        {d.gen_v_l1_l2, 252}, {d.gen_v_l2_l3, 253},  {d.gen_v_l3_l1, 254},
      {d.reg_255, 255},        {d.gen_a_l1, 257},    {d.gen_a_l2, 258},     {d.gen_a_l3, 259},
      {d.reg_260, 260},        {d.reg_273, 273},     {d.reg_274, 274},      {d.reg_275, 275},
      {d.reg_276, 276},        {d.reg_280, 280},     {d.reg_281, 281},      {d.reg_282, 282},
      {d.reg_287, 287},        {d.reg_288, 288},     {d.reg_289, 289},      {d.reg_290, 290},
      {d.reg_291, 291},        {d.reg_292, 292},     {d.reg_293, 293},      {d.reg_294, 294},
      {d.reg_295, 295},        {d.reg_301, 301},
  };
  for (const auto& [field, reg] : fields) {
    EXPECT_EQ(field, ValueOf(reg)) << "register " << reg;
  }
  const std::vector<std::pair<std::int16_t, int>> signed_fields = {
      {d.reg_263, 263}, {d.reg_265, 265}, {d.reg_266, 266}, {d.reg_267, 267}, {d.reg_268, 268},
      {d.reg_270, 270}, {d.reg_271, 271}, {d.reg_272, 272}, {d.reg_277, 277}, {d.reg_278, 278},
      {d.reg_279, 279}, {d.reg_302, 302}, {d.reg_303, 303}, {d.rpm, 314},
  };
  for (const auto& [field, reg] : signed_fields) {
    // The cast back to unsigned compares bit patterns, so the check does not depend on the sign of
    // the field.
    EXPECT_EQ(static_cast<std::uint16_t>(field), ValueOf(reg)) << "register " << reg;
  }
  // Alarm blocks are stored whole, so word i of an array must hold register start + i; alarm3[48],
  // for example, is register 5999.
  const std::vector<std::pair<const std::uint16_t*, Block>> alarms = {{d.alarm1, {5750, 6}},
                                                                      {d.alarm2, {5862, 2}},
                                                                      {d.alarm3, {5951, 49}},
                                                                      {d.alarm4, {6200, 25}},
                                                                      {d.alarm5, {6247, 4}}};
  for (const auto& [words, block] : alarms) {
    for (int i = 0; i < block.count; ++i) {
      EXPECT_EQ(words[i], ValueOf(block.start + i)) << "register " << block.start + i;
    }
  }
}

TEST_F(PollingCycleTest, DroppedRegistersAppearNowhere) {
  RunCycle();
  const std::vector<unsigned char> record = RecordBytes(device.data);
  std::multiset<std::uint16_t> words;
  // Register words begin at byte 4 and end where the time stamp starts; both bounds keep bytes
  // that were never polled out of the count.
  for (std::size_t offset = 4; offset < offsetof(Igntc_Data_t, time_stamp); offset += 2) {
    words.insert(RecordWord(record.data(), offset));
  }
  const std::vector<int> dropped = {256, 261, 262, 264, 269, 283, 284, 285, 286, 296, 297, 298,
                                    299, 300, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313};
  for (const int reg : dropped) {
    EXPECT_EQ(words.count(ValueOf(reg)), 0U) << "register " << reg;
  }
  // The nine blocks hold 162 registers and 24 of them are dropped, which leaves 138 words. The
  // multiset keeps duplicates, so the equal size of the set below proves that no register is
  // stored twice.
  EXPECT_EQ(words.size(), 138U);
  EXPECT_EQ(std::set<std::uint16_t>(words.begin(), words.end()).size(), 138U);
}

TEST_F(PollingCycleTest, RegistersAreStoredLowByteFirstAndRpmIsSigned) {
  device.RefreshStatus();
  // Three fitting replies bring the cycle to step 4, the 67-register block that starts at 248.
  for (std::size_t step = 0; step < 3; ++step) {
    Reply(BlockValues(kCycle[step]));
  }
  std::vector<std::uint16_t> generator(67, 0);
  generator[0] = 0xFFFF;   // register 248
  generator[66] = 0xFFFF;  // register 314
  Reply(generator);
  const std::vector<unsigned char> record = RecordBytes(device.data);
  // ValueOf(12) is 0x400C, so byte 4 holds 0x0C and byte 5 holds 0x40.
  EXPECT_EQ(record[4], ValueOf(12) & 0xFF);
  EXPECT_EQ(record[5], ValueOf(12) >> 8);
  // The same bits, 0xFFFF, read as 65535 from an unsigned field and as -1 from the signed rpm.
  EXPECT_EQ(device.data.gen_v_l1_n, 65535);
  EXPECT_EQ(device.data.rpm, -1);
}

TEST_F(PollingCycleTest, ReplyChangesOnlyItsOwnBytes) {
  std::memset(&device.data, 0xEE, sizeof device.data);
  device.RefreshStatus();
  // Jumps straight to the step that takes two registers at 5862, leaving the fill pattern in place
  // everywhere else.
  device.poll_step = 6;
  Reply({0x1234, 0x5678});
  const std::vector<unsigned char> record = RecordBytes(device.data);
  for (std::size_t i = 0; i < record.size(); ++i) {
    // Before alarm2 come 4 leading bytes, 52 single register words and the 6 words of alarm1: 4 +
    // 104 + 12 = 120. Its two words therefore take bytes 120 to 123. The time stamp must keep the
    // pattern as well, since a reply in mid-cycle does not stamp the record.
    if (i < 120 || i > 123) {
      EXPECT_EQ(record[i], 0xEE) << "byte " << i;
    }
  }
  EXPECT_EQ(device.data.alarm2[0], 0x1234);
  EXPECT_EQ(device.data.alarm2[1], 0x5678);
}

TEST_F(PollingCycleTest, MisfitRepliesAreIgnoredUntilAFittingOne) {
  device.RefreshStatus();
  Reply(BlockValues(kCycle[0]));
  const std::vector<unsigned char> before = RecordBytes(device.data);
  const std::size_t calls = host.calls.size();

  // Step 2 waits for two holding registers. The first misfit has three; the next two have the
  // right count, so only their kind can get them refused.
  EXPECT_EQ(Reply({1, 2, 3}), 1);                              // wrong count
  EXPECT_EQ(Reply({1, 2}, SPModbus::tab_input_registers), 1);  // wrong kind
  EXPECT_EQ(Reply({1, 2}, static_cast<SPModbus::tab_type>(0)), 1);
  EXPECT_EQ(device.poll_step, 2);
  EXPECT_EQ(RecordBytes(device.data), before);
  // An ignored reply makes no host call, so the pending request is not sent again either.
  EXPECT_EQ(host.calls.size(), calls);

  // The step was left alone, so the proper reply still fits and the cycle goes on to register 167.
  EXPECT_EQ(Reply(BlockValues(kCycle[1])), 1);
  EXPECT_EQ(device.poll_step, 3);
  EXPECT_EQ(device.data.engine_state, ValueOf(162));
  EXPECT_EQ(Requests().back(), std::make_pair(167, 1));
}

// A reply one register short would otherwise store what an earlier reply left
// in reg_buf; one register long, a register of another block.
TEST_F(PollingCycleTest, EveryStepIgnoresARegisterTooFewOrTooMany) {
  device.RefreshStatus();
  StdoutOf([&] {
    for (std::size_t step = 1; step <= kCycle.size(); ++step) {
      const Block& block = kCycle[step - 1];
      const std::vector<unsigned char> before = RecordBytes(device.data);
      const std::size_t calls = host.calls.size();
      // For step 3, whose block is a single register, the shorter reply is an empty one. 0xBEEF is
      // no value ValueOf gives for a polled register, so a stored word would change the record.
      for (const int count : {block.count - 1, block.count + 1}) {
        EXPECT_EQ(Reply(std::vector<std::uint16_t>(static_cast<std::size_t>(count), 0xBEEF)), 1)
            << "step " << step << ", " << count << " registers";
      }
      EXPECT_EQ(device.poll_step, static_cast<int>(step));
      EXPECT_EQ(RecordBytes(device.data), before) << "step " << step;
      EXPECT_EQ(host.calls.size(), calls) << "step " << step;
      // Only this fitting reply moves the cycle on, so the next pass tests the following step.
      Reply(BlockValues(block));
    }
  });
  // A single publish shows that the misfits at step 9 did not complete a round of their own.
  EXPECT_EQ(host.Calls("SendSP").size(), 1U);
  EXPECT_EQ(device.data.alarm5[3], ValueOf(6250));
}

TEST_F(PollingCycleTest, StepDecidesWhereAReplyGoes) {
  device.RefreshStatus();
  // A Modbus read reply carries no start address, so a block of the same length is accepted and
  // stored where the current step points.
  Reply(BlockValues(kCycle[4]));  // six registers of block 5 while step 1 waits
  EXPECT_EQ(device.data.battery_voltage, ValueOf(5750));
  EXPECT_EQ(device.data.alarm1[0], 0);
}

TEST_F(PollingCycleTest, RepeatedNinthBlockCompletesAnotherRound) {
  RunCycle();
  // The step is still 9 after the round, so another four-register reply is stored and runs the
  // whole round again without a new request.
  StdoutOf([&] { EXPECT_EQ(Reply({9, 9, 9, 9}), 0); });
  EXPECT_EQ(device.data.alarm5[0], 9);
  EXPECT_EQ(host.Calls("SendSP").size(), 2U);
  EXPECT_EQ(device.poll_step, 9);
  EXPECT_EQ(host.Calls("ReadRegisters").size(), 9U);
}

TEST_F(PollingCycleTest, ReplyBeforeTheFirstCycleIsIgnored) {
  // Values on both sides of the valid steps 1 to 9, with the integer extremes. The reply has the
  // length block 1 needs, so the step alone is what gets it refused.
  for (const int step : {0, -1, 10, INT_MIN, INT_MAX}) {
    device.poll_step = step;
    EXPECT_EQ(Reply(BlockValues(kCycle[0])), 1);
  }
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(RecordBytes(device.data), std::vector<unsigned char>(sizeof(Igntc_Data_t), 0));
}

TEST_F(PollingCycleTest, RefreshRestartsACycleUnderWay) {
  device.RefreshStatus();
  Reply(BlockValues(kCycle[0]));
  Reply(BlockValues(kCycle[1]));
  // The cycle is at step 3 here; the refresh abandons it and asks for block 1 again.
  EXPECT_EQ(device.RefreshStatus(), 1);
  EXPECT_EQ(device.poll_step, 1);
  EXPECT_EQ(Requests().back(), std::make_pair(12, 6));
  EXPECT_EQ(host.Calls("RefreshStatus").size(), 2U);
}

// A host may answer from inside modbus_read_registers: the step must already
// be the next one then, or the answer lands in the wrong block.
TEST_F(PollingCycleTest, HostAnsweringInsideTheRequestCompletesTheRoundOnce) {
  std::vector<int> results;
  host.on_call = [&](const HostCall& call) {
    if (call.op == "ReadRegisters") {
      // Reply runs inside the request it answers and itself sends the next request, so the calls
      // nest nine deep. A result is pushed only once its Reply has returned, which puts the ninth
      // reply's 0 first.
      results.push_back(Reply(BlockValues({call.start, call.count})));
    }
  };
  StdoutOf([&] { device.RefreshStatus(); });

  EXPECT_EQ(results, (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1, 1}));  // innermost first
  EXPECT_EQ(host.Calls("ReadRegisters").size(), kCycle.size());
  EXPECT_EQ(host.Calls("SendSP").size(), 1U);
  EXPECT_EQ(device.data.battery_voltage, ValueOf(12));
  EXPECT_EQ(device.data.control_mode, ValueOf(167));
  EXPECT_EQ(device.data.alarm1[0], ValueOf(5750));
  EXPECT_EQ(device.data.alarm5[3], ValueOf(6250));
}

// The Modbus master's error hook, which the driver keeps as the base has it.
TEST_F(PollingCycleTest, ErrorHookWritesItsLineAndReturnsZero) {
  SPModbus& master = device;
  // Starts at -1 so that the 0 checked below can only come from the hook.
  int result = -1;
  EXPECT_EQ(StdoutOf([&] { result = master.on_error(); }), "SPModbus get error\n");
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(host.calls.empty());
}

// The driver reaches the host's own RefreshStatus and SendSP, not whatever a
// class below it puts in their virtual slots.
class OverridingDevice : public IGNTC {
 public:
  int RefreshStatus() override {
    ++overrides_called;
    return IGNTC::RefreshStatus();
  }
  // Does not forward to the host, so a publish that went through the virtual slot would also be
  // missing from host.Calls.
  int SendSP(int /*data_id*/, const unsigned char* /*bytes*/, unsigned /*length*/,
             bool /*urgent*/) override {
    ++overrides_called;
    return 0;
  }
  int overrides_called = 0;
};

TEST(PollingCycleHostCalls, GoToTheHostPastOverrides) {
  RecordingServices host;
  OverridingDevice device;
  const ServicesAttachment attachment = AttachServices(device, host);
  // The qualified call skips the override, so the counter can only rise if the driver itself calls
  // through the virtual slot.
  device.IGNTC::RefreshStatus();
  StdoutOf([&] {
    for (const Block& block : kCycle) {
      std::vector<std::uint16_t> values = BlockValues(block);
      // Values go into reg_buf first, because process_payload receives only their kind and count.
      std::copy(values.begin(), values.end(), device.reg_buf);
      device.process_payload(SPModbus::tab_holding_registers, static_cast<unsigned>(block.count));
    }
  });

  EXPECT_EQ(device.overrides_called, 0);
  EXPECT_EQ(host.Calls("RefreshStatus").size(), 1U);
  EXPECT_EQ(host.Calls("SendSP").size(), 1U);
}

TEST_F(PollingCycleTest, RoundExceptionLeavesTheNinthBlockStored) {
  host.on_call = [](const HostCall& call) {
    if (call.op == "SendSP") {
      throw std::runtime_error("publish failed");
    }
  };
  device.RefreshStatus();
  for (std::size_t step = 0; step + 1 < kCycle.size(); ++step) {
    Reply(BlockValues(kCycle[step]));
  }
  // The exception reaches the caller, yet block 9 was stored before the round began, so its data
  // and the step remain.
  EXPECT_THROW(Reply(BlockValues(kCycle.back())), std::runtime_error);
  EXPECT_EQ(device.poll_step, 9);
  EXPECT_EQ(device.data.alarm5[3], ValueOf(6250));
}

}  // namespace
