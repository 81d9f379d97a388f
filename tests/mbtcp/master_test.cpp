#include "mbtcp/master.h"

#include <gtest/gtest.h>

#include <vector>

#include "mbtcp/mbap.h"
#include "serial/line_timing.h"

namespace {

using rtu::Fault;
using std::chrono::milliseconds;
using TimePoint = rtu::TimePoint;
using Bytes = std::vector<std::uint8_t>;

const TimePoint kStart = TimePoint{} + std::chrono::hours(1);
constexpr rtu::Tag kTag = 7;

// The bytes of a reply frame under transaction: unit, then the PDU.
Bytes Frame(std::uint16_t transaction, const Bytes& unit_and_pdu) {
  return mbtcp::Frame(transaction, unit_and_pdu.data(), unit_and_pdu.size());
}

// A good reply of unit to a read of values.size() registers.
Bytes RegistersReply(std::uint16_t transaction, std::uint8_t unit,
                     const std::vector<std::uint16_t>& values) {
  Bytes pdu = {unit, 0x03, static_cast<std::uint8_t>(2 * values.size())};
  for (const std::uint16_t value : values) {
    pdu.push_back(static_cast<std::uint8_t>(value >> 8U));
    pdu.push_back(static_cast<std::uint8_t>(value & 0xFFU));
  }
  return Frame(transaction, pdu);
}

std::uint16_t TransactionOf(const Bytes& frame) {
  return static_cast<std::uint16_t>(frame.at(0) << 8U | frame.at(1));
}

// A link on a fake clock: what the master writes, replies and failures.
struct FakeLink : rtu::LineWriter, rtu::ReplySink {
  explicit FakeLink(const rtu::LineSettings& settings = {}) : master(settings, *this, *this) {}

  void Write(TimePoint /*at*/, const std::uint8_t* data, std::size_t length) override {
    sent.emplace_back(data, data + length);
  }
  void OnReply(const rtu::Reply& reply) override {
    replies.emplace_back(reply.registers, reply.registers + reply.request.count);
  }
  void OnFailure(const rtu::Failure& failure) override { failures.push_back(failure); }

  void Feed(TimePoint at, const Bytes& bytes) { master.OnBytes(at, bytes.data(), bytes.size()); }
  // Runs the timer at its deadline; the time it ran.
  TimePoint Expire() {
    const TimePoint at = *master.NextDeadline();
    master.OnTimer(at);
    return at;
  }

  mbtcp::Master master;
  std::vector<Bytes> sent;
  std::vector<std::vector<std::uint16_t>> replies;
  std::vector<rtu::Failure> failures;
};

TEST(MbtcpMaster, SendsTheReadUnderATransactionAndTakesAReplyInPieces) {
  FakeLink link;
  ASSERT_TRUE(link.master.Submit(kTag, 3, 162, 2));
  link.master.OnTimer(kStart);
  ASSERT_EQ(link.sent.size(), 1U);
  EXPECT_EQ(link.sent[0], (Bytes{0, 1, 0, 0, 0, 6, 3, 0x03, 0, 162, 0, 2}));
  EXPECT_EQ(link.master.OnLineTag(), kTag);

  // A gateway's segments may split the header itself.
  const Bytes reply = RegistersReply(1, 3, {0x0102, 0xBEEF});
  link.Feed(kStart + milliseconds(5), Bytes(reply.begin(), reply.begin() + 3));
  link.Feed(kStart + milliseconds(6), Bytes(reply.begin() + 3, reply.begin() + 8));
  EXPECT_TRUE(link.replies.empty());
  link.Feed(kStart + milliseconds(7), Bytes(reply.begin() + 8, reply.end()));
  ASSERT_EQ(link.replies.size(), 1U);
  EXPECT_EQ(link.replies[0], (std::vector<std::uint16_t>{0x0102, 0xBEEF}));
  EXPECT_TRUE(link.failures.empty());
  EXPECT_EQ(link.master.Statistics().Slave(3).replies_received, 1U);
}

TEST(MbtcpMaster, TheNextRequestGoesAsSoonAsAReplyEndsOne) {
  FakeLink link;
  link.master.Submit(kTag, 1, 12, 1);
  link.master.Submit(kTag, 2, 12, 1);
  link.master.OnTimer(kStart);
  link.Feed(kStart + milliseconds(3), RegistersReply(1, 1, {5}));
  ASSERT_EQ(link.sent.size(), 2U);  // no silence to wait out, no timer pass
  EXPECT_EQ(link.sent[1].at(6), 2);
  EXPECT_EQ(TransactionOf(link.sent[1]), 2);
}

TEST(MbtcpMaster, AnAttemptIsGivenTheTimeoutAndTheGatewaysSerialLeg) {
  rtu::LineSettings settings;
  settings.response_timeout = milliseconds(300);
  settings.byte_timeout = milliseconds(500);
  settings.format.baud = 1200;
  FakeLink link(settings);
  link.master.Submit(kTag, 1, 248, 67);
  link.master.OnTimer(kStart);
  // The request's 8 bytes and the reply's 139 bytes on the line behind the gateway.
  const auto leg = serial::TransferTime(settings.format, 8 + 139);
  EXPECT_EQ(*link.master.NextDeadline(),
            kStart + milliseconds(800) + std::chrono::duration_cast<TimePoint::duration>(leg));
}

TEST(MbtcpMaster, ALateReplyOfAnAbandonedAttemptIsDroppedByItsTransactionId) {
  FakeLink link;
  link.master.Submit(kTag, 1, 12, 2);
  link.master.OnTimer(kStart);
  link.Expire();  // attempt 1 times out; attempt 2 goes at once
  ASSERT_EQ(link.sent.size(), 2U);
  ASSERT_EQ(link.failures.size(), 1U);
  EXPECT_EQ(link.failures[0].fault, Fault::kTimeout);
  EXPECT_FALSE(link.failures[0].final);
  const std::uint16_t first = TransactionOf(link.sent[0]);
  const std::uint16_t second = TransactionOf(link.sent[1]);
  ASSERT_NE(first, second);

  // Same unit, same size: only the id tells them apart.
  link.Feed(kStart + milliseconds(1700), RegistersReply(first, 1, {111, 111}));
  EXPECT_TRUE(link.replies.empty());
  EXPECT_EQ(link.master.Statistics().Slave(1).Of(Fault::kLateReply), 1U);
  EXPECT_EQ(link.master.Statistics().Slave(1).Framing(), 1U) << "the console and the web count it";
  link.Feed(kStart + milliseconds(1710), RegistersReply(second, 1, {222, 222}));
  ASSERT_EQ(link.replies.size(), 1U);
  EXPECT_EQ(link.replies[0], (std::vector<std::uint16_t>{222, 222}));
  EXPECT_EQ(link.failures.size(), 1U);  // the late reply failed nothing
}

struct MisfitCase {
  const char* name;
  Bytes unit_and_pdu;  // under the transaction on the link, to a read of 2 registers of unit 1
  Fault fault;
};

class MbtcpMisfitTest : public testing::TestWithParam<MisfitCase> {};

TEST_P(MbtcpMisfitTest, FailsTheAttemptAsAFrameFaultAndRetries) {
  FakeLink link;
  link.master.Submit(kTag, 1, 12, 2);
  link.master.OnTimer(kStart);
  link.Feed(kStart + milliseconds(5), Frame(TransactionOf(link.sent[0]), GetParam().unit_and_pdu));
  EXPECT_TRUE(link.replies.empty());
  ASSERT_EQ(link.failures.size(), 1U);
  EXPECT_EQ(link.failures[0].fault, GetParam().fault);
  EXPECT_FALSE(link.failures[0].final);
  link.master.OnTimer(kStart + milliseconds(5));
  ASSERT_EQ(link.sent.size(), 2U);  // the retry, under an id of its own
  EXPECT_NE(TransactionOf(link.sent[1]), TransactionOf(link.sent[0]));
}

const MisfitCase kMisfits[] = {
    {"AnotherUnit", {2, 0x03, 4, 0, 1, 0, 2}, Fault::kWrongSlave},
    {"AnotherFunction", {1, 0x04, 4, 0, 1, 0, 2}, Fault::kWrongFunction},
    {"AnotherFunctionsException", {1, 0x84, 0x02}, Fault::kWrongFunction},
    {"ByteCountOfAnotherSize", {1, 0x03, 2, 0, 1}, Fault::kWrongByteCount},
    {"ByteCountThatLies", {1, 0x03, 6, 0, 1, 0, 2}, Fault::kWrongByteCount},
    // A "target failed to respond" from the gateway: the unit did not answer.
    {"GatewayTargetFailed", {1, 0x83, 0x0B}, Fault::kTimeout},
    {"GatewayPathUnavailable", {1, 0x83, 0x0A}, Fault::kTimeout},
};
INSTANTIATE_TEST_SUITE_P(Cases, MbtcpMisfitTest, testing::ValuesIn(kMisfits),
                         [](const testing::TestParamInfo<MisfitCase>& misfit) {
                           return std::string(misfit.param.name);
                         });

TEST(MbtcpMaster, AnExceptionOfTheUnitEndsTheRequestWithItsCode) {
  FakeLink link;
  link.master.Submit(kTag, 1, 12, 2);
  link.master.OnTimer(kStart);
  link.Feed(kStart + milliseconds(5), Frame(1, {1, 0x83, 0x02}));
  ASSERT_EQ(link.failures.size(), 1U);
  EXPECT_EQ(link.failures[0].fault, Fault::kException);
  EXPECT_EQ(link.failures[0].exception_code, 0x02);
  EXPECT_TRUE(link.failures[0].final);
  link.master.OnTimer(kStart + milliseconds(5));
  EXPECT_EQ(link.sent.size(), 1U);
  EXPECT_EQ(link.master.NextPoll(1), TimePoint::min());  // it answered: not held back
}

TEST(MbtcpMaster, AStreamThatLostItsFramingIsDroppedAndTheNextFrameTaken) {
  FakeLink link;
  link.master.Submit(kTag, 1, 12, 1);
  link.master.OnTimer(kStart);
  Bytes foreign = RegistersReply(1, 1, {5});
  foreign[2] = 0x12;  // no Modbus protocol id
  link.Feed(kStart + milliseconds(5), foreign);
  EXPECT_TRUE(link.replies.empty());
  EXPECT_EQ(link.master.Statistics().Line().Of(Fault::kGarbage), 1U);
  link.Feed(kStart + milliseconds(6), RegistersReply(1, 1, {5}));
  EXPECT_EQ(link.replies.size(), 1U);
}

TEST(MbtcpMaster, AFrameCutShortByALostLinkIsForgottenWhenItOpensAgain) {
  FakeLink link;
  link.master.Submit(kTag, 1, 12, 1);
  link.master.OnTimer(kStart);
  const Bytes reply = RegistersReply(1, 1, {5});
  link.Feed(kStart + milliseconds(5), Bytes(reply.begin(), reply.begin() + 4));
  link.master.OnReopened();
  link.Feed(kStart + milliseconds(6), reply);
  ASSERT_EQ(link.replies.size(), 1U);
  EXPECT_EQ(link.replies[0], std::vector<std::uint16_t>{5});
}

TEST(MbtcpMaster, AUnitThatGivesUpIsHeldBackAndThenProbedOnce) {
  rtu::LineSettings settings;
  settings.retries = 1;
  FakeLink link(settings);
  link.master.Submit(kTag, 1, 12, 1);
  link.master.OnTimer(kStart);
  link.Expire();
  const TimePoint gave_up = link.Expire();
  ASSERT_EQ(link.failures.size(), 3U);  // timeout, timeout, gave up
  EXPECT_EQ(link.failures[2].fault, Fault::kGiveUp);
  EXPECT_TRUE(link.failures[2].final);
  EXPECT_EQ(link.master.NextPoll(1), gave_up + settings.backoff.first_delay);

  link.master.Submit(kTag, 1, 12, 1);
  link.master.OnTimer(gave_up);
  EXPECT_EQ(link.sent.size(), 2U);  // held back
  EXPECT_EQ(link.Expire(), gave_up + settings.backoff.first_delay);
  ASSERT_EQ(link.sent.size(), 3U);  // the probe
  link.Expire();
  EXPECT_EQ(link.failures.back().fault, Fault::kGiveUp);  // no retry for a probe
  EXPECT_EQ(link.sent.size(), 3U);
}

TEST(MbtcpMaster, ACancelledRequestRunsOutUnreported) {
  FakeLink link;
  link.master.Submit(kTag, 1, 12, 1);
  link.master.Submit(kTag, 1, 13, 1);
  link.master.OnTimer(kStart);
  link.master.Cancel(kTag);
  EXPECT_FALSE(link.master.OnLineTag());
  link.Feed(kStart + milliseconds(5), RegistersReply(1, 1, {5}));
  link.master.OnTimer(kStart + milliseconds(5));
  EXPECT_TRUE(link.replies.empty());
  EXPECT_TRUE(link.failures.empty());
  EXPECT_EQ(link.sent.size(), 1U);
}

}  // namespace
