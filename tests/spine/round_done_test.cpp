/*
 * Checks the round that follows a complete record: stamping, publishing, threshold checks, analog
 * reports, the batch check and saving to history. The tests start it through LoadFromCache, which
 * needs no polling, and read the calls that RecordingServices logged. TinyDevice keeps the record
 * and the threshold pass minimal, so the order of calls can be compared exactly; IgntcCacheTest
 * repeats the path with the full device.
 */
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "recording_services.h"
#include "sp_modbus.h"
#include "stdout_capture.h"
#include "uni_data_device.h"

namespace {

#pragma pack(push, 1)
// Packed so that its size is the sum of its fields, since LoadFromCache takes the record as raw
// bytes and accepts only that exact length.
struct TinyRecord {
  std::uint32_t data_id;
  std::uint16_t value;
  ttime time_stamp;
};
#pragma pack(pop)

constexpr unsigned kTinyId = 4242;

// A minimal device whose pass makes one check and can flag a report.
class TinyDevice : public UniDataDevice<TinyRecord, SPModbus, kTinyId> {
 public:
  int process_payload(tab_type /*kind*/, unsigned /*count*/) override { return 1; }
  void RunCheckThreshold() override {
    // Notes the state on entry, before the check below advances check_index.
    seen_index = check_index;
    seen_pending = report_pending;
    CheckThresholdBool(1, "tiny", "00001", "cat", "desc", data.value != 0, check_index++);
    if (pass_flags_report) {
      report_pending = true;
    }
  }

  bool pass_flags_report = false;
  // Starting values that a round must overwrite: the pass is expected to see index 1 and no
  // pending report.
  int seen_index = -1;
  bool seen_pending = true;
};

class RoundDoneTest : public ::testing::Test {
 protected:
  bool Load(const TinyRecord& record) {
    return device.LoadFromCache(reinterpret_cast<const unsigned char*>(&record), sizeof record);
  }

  RecordingServices host;
  TinyDevice device;
  // Declared after host and device, so it is destroyed before either of them.
  ServicesAttachment attachment = AttachServices(device, host);
};

TEST_F(RoundDoneTest, CallsTheHostInOrderWithItsArguments) {
  // "missing" has no entry in ao_values and must be passed over without a host call.
  device.ao_points = {"ao_a", "missing", "ao_b"};
  device.ao_values = {{"ao_a", 1.5F}, {"ao_b", -2.0F}};
  // Leftovers of an earlier round; the round has to reset both before the threshold pass runs.
  device.check_index = 77;
  device.report_pending = true;
  // The host gathers a rule value for each analog report.
  host.on_call = [this](const HostCall& call) {
    if (call.op == "CheckAOReport") {
      rule_value gathered;
      gathered.id = call.id;
      device.rule_values.push_back(gathered);
    }
  };
  const TinyRecord cached{7, 1, {}};

  bool loaded = false;
  const std::string output = StdoutOf([&] { loaded = Load(cached); });
  ASSERT_TRUE(loaded);

  EXPECT_EQ(host.Ops(),
            (std::vector<std::string>{"SendSP", "Reset", "CheckThresholdBool", "CheckAOReport",
                                      "CheckThreshold", "CheckAOReport", "CheckThreshold",
                                      "DoBatchCheckThreshold", "SaveDeviceHistory"}));
  EXPECT_EQ(output, "rvSize is 2\n");
  EXPECT_EQ(device.seen_index, 1);
  EXPECT_FALSE(device.seen_pending);
  // The pass starts at 1 and makes one check, so the index ends at 2.
  EXPECT_EQ(device.check_index, 2);

  const HostCall& published = host.calls[0];
  // The id comes from the template argument, not from the record, whose own data_id is 7.
  EXPECT_EQ(published.data_id, static_cast<int>(kTinyId));
  EXPECT_FALSE(published.urgent);
  const auto* stamped = reinterpret_cast<const unsigned char*>(&device.data);
  // The published bytes equal the final record, so the time stamp was written before SendSP.
  EXPECT_EQ(published.bytes, std::vector<unsigned char>(stamped, stamped + sizeof(TinyRecord)));
  EXPECT_EQ(host.calls.back().bytes, published.bytes);

  EXPECT_EQ(host.calls[3].id, "ao_a");
  EXPECT_EQ(host.calls[3].value, 1.5);
  EXPECT_EQ(host.calls[4].id, "ao_a");
  EXPECT_EQ(host.calls[4].description, "");
  EXPECT_EQ(host.calls[4].value, 1.5);
  EXPECT_EQ(host.calls[4].seq, 1);
  EXPECT_EQ(host.calls[5].id, "ao_b");
  EXPECT_EQ(host.calls[6].value, -2.0);
  // The batch check still sees both gathered values; the list is emptied only afterwards.
  EXPECT_EQ(host.calls[7].rule_values, 2U);
  EXPECT_TRUE(device.rule_values.empty());
}

TEST_F(RoundDoneTest, StampsTheRecordFromOneClockReading) {
  // The clock counts whole seconds, so the limits below include equality.
  const boost::posix_time::ptime before = boost::posix_time::second_clock::local_time();
  // The cached time stamp is a recognisable 1 to 7, which the round must replace while data_id and
  // value stay.
  StdoutOf([&] { EXPECT_TRUE(Load(TinyRecord{9, 3, {{1, 2, 3, 4, 5, 6, 7}}})); });
  const boost::posix_time::ptime after = boost::posix_time::second_clock::local_time();

  EXPECT_TRUE(device.data_ready);
  EXPECT_GE(device.last_update, before);
  EXPECT_LE(device.last_update, after);
  const ttime expected = get_ttime(device.last_update);
  EXPECT_EQ(std::memcmp(&device.data.time_stamp, &expected, sizeof expected), 0);
  EXPECT_EQ(std::uint32_t{device.data.data_id}, 9U);
  EXPECT_EQ(device.data.value, 3);
}

TEST_F(RoundDoneTest, RefusesAnyOtherLengthAndChangesNothing) {
  // One byte longer than the record, so the longest length tried still lies inside the buffer.
  const std::vector<unsigned char> bytes(sizeof(TinyRecord) + 1, 0xAB);
  for (const int length :
       {0, static_cast<int>(sizeof(TinyRecord)) - 1, static_cast<int>(sizeof(TinyRecord)) + 1}) {
    EXPECT_FALSE(device.LoadFromCache(bytes.data(), length)) << length;
  }
  EXPECT_TRUE(host.calls.empty());
  EXPECT_FALSE(device.data_ready);
  EXPECT_EQ(device.data.value, 0);
}

TEST_F(RoundDoneTest, RefusesNullBytesWhateverTheLength) {
  // A non-zero pattern makes any write visible, even one that only clears the record.
  std::memset(&device.data, 0x5A, sizeof device.data);
  const TinyRecord before = device.data;
  // The first length is the correct one, so there only the null pointer can cause the refusal.
  for (const int length : {static_cast<int>(sizeof(TinyRecord)), 0, -1, 4096}) {
    EXPECT_FALSE(device.LoadFromCache(nullptr, length)) << length;
  }
  EXPECT_TRUE(host.calls.empty());
  EXPECT_FALSE(device.data_ready);
  EXPECT_EQ(std::memcmp(&device.data, &before, sizeof before), 0);
}

// One combination of the three sources that can raise report_pending, with the result expected of
// it.
struct PendingCase {
  bool pass;
  std::deque<bool> ao_results;
  bool batch;
  bool expected;
};

TEST_F(RoundDoneTest, ReportPendingIsTheOrOfPassReportsAndBatch) {
  // The first case has no source set, the next four set exactly one, and the last sets all of
  // them.
  const PendingCase cases[] = {
      {false, {false, false}, false, false}, {true, {false, false}, false, true},
      {false, {true, false}, false, true},   {false, {false, true}, false, true},
      {false, {false, false}, true, true},   {true, {true, true}, true, true},
  };
  device.ao_points = {"a", "b"};
  device.ao_values = {{"a", 1.0F}, {"b", 2.0F}};
  for (const PendingCase& c : cases) {
    host.calls.clear();
    device.pass_flags_report = c.pass;
    host.ao_report_results = c.ao_results;
    host.batch_result = c.batch;
    StdoutOf([&] { EXPECT_TRUE(Load(TinyRecord{})); });
    EXPECT_EQ(device.report_pending, c.expected) << "pass " << c.pass << " batch " << c.batch;
    // Every analog report is made, whatever is already pending.
    EXPECT_EQ(host.Calls("CheckAOReport").size(), 2U);
  }
}

TEST_F(RoundDoneTest, EmptyAnalogListStillRunsTheBatchCheck) {
  EXPECT_EQ(StdoutOf([&] { EXPECT_TRUE(Load(TinyRecord{})); }), "rvSize is 0\n");
  EXPECT_TRUE(host.Calls("CheckAOReport").empty());
  EXPECT_EQ(host.Calls("DoBatchCheckThreshold").size(), 1U);
}

TEST_F(RoundDoneTest, DuplicateAnalogIdIsReportedTwice) {
  // The round walks the list as it stands, so an id listed twice is looked up and reported twice.
  device.ao_points = {"a", "a"};
  device.ao_values = {{"a", 1.0F}};
  StdoutOf([&] { EXPECT_TRUE(Load(TinyRecord{})); });
  EXPECT_EQ(host.Calls("CheckAOReport").size(), 2U);
  EXPECT_EQ(host.Calls("CheckThreshold").size(), 2U);
}

TEST_F(RoundDoneTest, HostExceptionEndsTheRoundAtThatCall) {
  const std::vector<std::string> order = {
      "SendSP",           "Reset",          "CheckThresholdBool",
      "CheckAOReport",    "CheckThreshold", "DoBatchCheckThreshold",
      "SaveDeviceHistory"};
  device.ao_points = {"a"};
  device.ao_values = {{"a", 1.0F}};
  for (std::size_t failing = 0; failing < order.size(); ++failing) {
    host.calls.clear();
    // Refilled for each failing call, so the size check below does not depend on the pass before.
    device.rule_values.assign(1, rule_value());
    host.on_call = [&](const HostCall& call) {
      if (call.op == order[failing]) {
        throw std::runtime_error("host failed");
      }
    };
    StdoutOf([&] { EXPECT_THROW(Load(TinyRecord{}), std::runtime_error) << order[failing]; });
    // The failing call is itself logged, hence the + 1: with failing = 3 the log ends at
    // CheckAOReport and holds four calls.
    EXPECT_EQ(host.Ops(),
              std::vector<std::string>(order.begin(),
                                       order.begin() + static_cast<std::ptrdiff_t>(failing) + 1));
    // rule_values is only emptied by a round that completes.
    EXPECT_EQ(device.rule_values.size(), 1U);
  }
}

class IgntcCacheTest : public DeviceTest {};

TEST_F(IgntcCacheTest, CachedRecordGoesThroughAWholeRound) {
  std::vector<unsigned char> cached(sizeof(Igntc_Data_t));
  for (std::size_t i = 0; i < cached.size(); ++i) {
    // Steps of 7 modulo 256 repeat only after 256 bytes, so shifted data would not match: byte 36
    // is 253 and byte 37 wraps to 4.
    cached[i] = static_cast<unsigned char>(i * 7 + 1);
  }
  StdoutOf([&] { EXPECT_TRUE(device.LoadFromCache(std::string(cached.begin(), cached.end()))); });

  const std::vector<unsigned char> record = RecordBytes(device.data);
  const std::size_t stamp = offsetof(Igntc_Data_t, time_stamp);
  // Everything ahead of the time stamp must survive the round unchanged; only the stamp is
  // replaced.
  EXPECT_EQ(std::vector<unsigned char>(record.begin(), record.begin() + stamp),
            std::vector<unsigned char>(cached.begin(), cached.begin() + stamp));
  const ttime expected = get_ttime(device.last_update);
  EXPECT_EQ(std::memcmp(record.data() + stamp, expected.bytes, sizeof expected), 0);

  ASSERT_EQ(host.Calls("SendSP").size(), 1U);
  // The record's own first four bytes are 1, 8, 15 and 22, so this id is not read from the cached
  // data.
  EXPECT_EQ(host.Calls("SendSP")[0].data_id, 5077);
  EXPECT_EQ(host.Calls("SendSP")[0].bytes, record);
  EXPECT_EQ(host.Calls("CheckThresholdBool").size(), 344U);
  EXPECT_EQ(host.Calls("CheckThreshold").size(), 1U);
  ASSERT_EQ(host.Calls("SaveDeviceHistory").size(), 1U);
  EXPECT_EQ(host.Calls("SaveDeviceHistory")[0].bytes, record);
}

TEST_F(IgntcCacheTest, WrongLengthsAreRefused) {
  for (const std::size_t length : {sizeof(Igntc_Data_t) - 1, sizeof(Igntc_Data_t) + 1}) {
    // Filled with ones, so even a partial copy would show against the zeroed record checked below.
    EXPECT_FALSE(device.LoadFromCache(std::string(length, '\x01')));
  }
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(RecordBytes(device.data), std::vector<unsigned char>(sizeof(Igntc_Data_t), 0));
}

}  // namespace
