#include "line_master.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include "frames.h"

namespace {

using rtu::Fault;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using TimePoint = rtu::LineMaster::TimePoint;

const TimePoint kStart = TimePoint{} + std::chrono::hours(1);
const milliseconds kTurnaround(20);  // how long an answering slave takes to reply

struct SentFrame {
  TimePoint at;
  Bytes bytes;
  std::uint8_t slave() const { return bytes.at(0); }
};

struct Delivered {
  rtu::Tag tag;
  std::vector<std::uint16_t> registers;
};

// Register values an answering slave returns: the register's address.
std::vector<std::uint16_t> ValuesAt(const rtu::ReadRequest& request) {
  std::vector<std::uint16_t> values;
  for (std::uint16_t i = 0; i < request.count; ++i) {
    values.push_back(static_cast<std::uint16_t>(request.start + i));
  }
  return values;
}

// A line with a fake clock: records what the master writes and delivers, plays the event loop
// and, for the slaves in `answering`, the slaves.
struct Line : rtu::LineWriter, rtu::ReplySink {
  explicit Line(const rtu::LineSettings& settings = {}) : master(settings, *this, *this) {}

  void Write(const std::uint8_t* data, std::size_t length) override {
    sent.push_back({now, Bytes(data, data + length)});
  }
  void OnReply(const rtu::Reply& reply) override {
    replies.push_back({reply.tag, {reply.registers, reply.registers + reply.request.count}});
    Repoll(reply.tag, reply.request);
  }
  void OnFailure(const rtu::Failure& failure) override {
    failures.push_back(failure);
    if (failure.final) {
      Repoll(failure.tag, failure.request);
    }
  }

  // The owner of a finished request polls again at once when `repoll` is set.
  void Repoll(rtu::Tag tag, const rtu::ReadRequest& request) {
    if (repoll) {
      master.Submit(tag, request.slave, request.start, request.count);
    }
  }

  // Fires the master's deadlines in order up to `until`; answering slaves reply.
  void RunUntil(TimePoint until) {
    for (int step = 0; step < 100000; ++step) {
      const std::optional<TimePoint> deadline = master.NextDeadline();
      if (!deadline || *deadline > until) {
        now = until;
        return;
      }
      now = std::max(now, *deadline);
      const std::size_t before = sent.size();
      master.OnTimer(now);
      if (sent.size() > before && answering.count(sent.back().slave()) != 0) {
        const Bytes& frame = sent.back().bytes;
        const std::optional<rtu::ReadRequest> request = DecodeRequest(frame.data(), frame.size());
        if (!request) {
          ADD_FAILURE() << "the master sent no read request";
          return;
        }
        now += kTurnaround;
        Receive(RegisterReply(request->slave, ValuesAt(*request)));
      }
    }
    ADD_FAILURE() << "the master never settles";
  }
  void RunFor(nanoseconds duration) { RunUntil(now + duration); }

  void Receive(const Bytes& bytes) { master.OnBytes(now, bytes.data(), bytes.size()); }

  TimePoint now = kStart;
  bool repoll = false;
  std::set<std::uint8_t> answering;
  std::vector<SentFrame> sent;
  std::vector<Delivered> replies;
  std::vector<rtu::Failure> failures;
  rtu::LineMaster master;
};

const rtu::ReadRequest kFirst = {1, 100, 4};
const rtu::ReadRequest kSecond = {2, 200, 2};
const nanoseconds kSilence9600 = rtu::InterFrameSilence({});
const nanoseconds kRequestTime9600 = 8 * rtu::CharacterTime({});

TEST(LineMaster, SerialisesSlavesAndDeliversByTag) {
  Line line;
  line.master.Submit(10, kFirst.slave, kFirst.start, kFirst.count);
  line.master.Submit(20, kSecond.slave, kSecond.start, kSecond.count);
  line.RunFor(milliseconds(500));
  ASSERT_EQ(line.sent.size(), 1U) << "the second request waits for the first reply";
  EXPECT_EQ(line.sent[0].bytes, RequestBytes(kFirst));
  EXPECT_EQ(line.sent[0].at, kStart);

  line.Receive(RegisterReply(1, {7, 8, 9, 0xFFFF}));
  const TimePoint replied = line.now;
  line.RunFor(milliseconds(100));
  ASSERT_EQ(line.sent.size(), 2U);
  EXPECT_EQ(line.sent[1].bytes, RequestBytes(kSecond));
  EXPECT_EQ(line.sent[1].at, replied + kSilence9600) << "sent as soon as the line is quiet";

  line.Receive(RegisterReply(2, {0x1234, 0x5678}));
  ASSERT_EQ(line.replies.size(), 2U);
  EXPECT_EQ(line.replies[0].tag, 10U);
  EXPECT_EQ(line.replies[0].registers, (std::vector<std::uint16_t>{7, 8, 9, 0xFFFF}));
  EXPECT_EQ(line.replies[1].tag, 20U);
  EXPECT_EQ(line.replies[1].registers, (std::vector<std::uint16_t>{0x1234, 0x5678}));
  EXPECT_TRUE(line.failures.empty());
  EXPECT_FALSE(line.master.NextDeadline()) << "no work left";
}

TEST(LineMaster, WaitsTheSilentIntervalOfTheLineFormat) {
  using Parity = rtu::SerialFormat::Parity;
  const struct {
    rtu::SerialFormat format;
    nanoseconds silence;
  } kCases[] = {
      {{9600, Parity::kNone, 1}, nanoseconds(3'645'834)},
      {{9600, Parity::kEven, 1}, nanoseconds(4'010'417)},
      {{38400, Parity::kNone, 1}, nanoseconds(1'750'000)},
      {{115200, Parity::kEven, 1}, nanoseconds(1'750'000)},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.format.baud);
    rtu::LineSettings settings;
    settings.format = test.format;
    Line line(settings);
    line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
    line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
    line.RunFor(milliseconds(10));
    line.Receive(RegisterReply(1, ValuesAt(kFirst)));
    const TimePoint quiet = line.now + test.silence;
    EXPECT_EQ(line.master.NextDeadline(), quiet);
    line.master.OnTimer(quiet - nanoseconds(1));
    EXPECT_EQ(line.sent.size(), 1U) << "too early";
    line.master.OnTimer(quiet);
    EXPECT_EQ(line.sent.size(), 2U);
  }
}

TEST(LineMaster, SilenceCountsFromTheEndOfItsOwnRequest) {
  rtu::LineSettings settings;
  settings.response_timeout = milliseconds(1);
  Line line(settings);
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(milliseconds(100));
  ASSERT_GE(line.sent.size(), 2U);
  EXPECT_EQ(line.sent[1].at - line.sent[0].at, kRequestTime9600 + kSilence9600);
}

TEST(LineMaster, StrayBytesDelayTheNextRequestAndCountForTheLineOnly) {
  Line line;
  line.Receive({0x55, 0xAA});
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(milliseconds(1));
  EXPECT_TRUE(line.sent.empty());
  line.RunFor(milliseconds(10));
  ASSERT_EQ(line.sent.size(), 1U);
  EXPECT_EQ(line.sent[0].at, kStart + kSilence9600);
  EXPECT_EQ(line.master.Statistics().Line().Of(Fault::kGarbage), 1U);
  EXPECT_EQ(line.master.Statistics().Slave(kFirst.slave).Of(Fault::kGarbage), 0U);
}

TEST(LineMaster, TimeoutsAreRetriedThenGivenUp) {
  Line line;
  line.master.Submit(5, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(std::chrono::seconds(10));

  ASSERT_EQ(line.sent.size(), 3U) << "one request and two retries";
  const nanoseconds attempt = kRequestTime9600 + milliseconds(1000);
  for (std::size_t i = 0; i < line.sent.size(); ++i) {
    EXPECT_EQ(line.sent[i].bytes, RequestBytes(kFirst));
    EXPECT_EQ(line.sent[i].at, kStart + static_cast<int>(i) * attempt);
  }
  ASSERT_EQ(line.failures.size(), 4U);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(line.failures[i].fault, Fault::kTimeout);
    EXPECT_EQ(line.failures[i].attempt, i + 1);
    EXPECT_FALSE(line.failures[i].final);
  }
  EXPECT_EQ(line.failures[3].fault, Fault::kGiveUp);
  EXPECT_TRUE(line.failures[3].final);
  EXPECT_EQ(line.failures[3].tag, 5U);

  const rtu::Counters& counters = line.master.Statistics().Line();
  EXPECT_EQ(counters.requests_sent, 3U);
  EXPECT_EQ(counters.replies_received, 0U);
  EXPECT_EQ(counters.Of(Fault::kTimeout), 3U);
  EXPECT_EQ(counters.Of(Fault::kGiveUp), 1U);
  EXPECT_DOUBLE_EQ(counters.LossPercent(), 100.0);
}

TEST(LineMaster, RetriesAfterAFailedAttempt) {
  const Bytes good = RegisterReply(1, ValuesAt(kFirst));
  const Bytes truncated(good.begin(), good.end() - 3);
  const struct {
    const char* name;
    Bytes first_reply;
    Fault fault;
    bool waits_for_timeout;
  } kCases[] = {
      {"bad crc", Corrupted(good, 3), Fault::kBadCrc, false},
      {"wrong byte count", RegisterReply(1, {1, 2}), Fault::kWrongByteCount, false},
      {"truncated", truncated, Fault::kTruncated, true},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    Line line;
    line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
    line.RunFor(milliseconds(10));
    line.Receive(test.first_reply);
    const TimePoint retry_at = test.waits_for_timeout
                                   ? kStart + kRequestTime9600 + milliseconds(1000)
                                   : line.now + kSilence9600;
    line.RunUntil(retry_at);
    ASSERT_EQ(line.sent.size(), 2U);
    EXPECT_EQ(line.sent[1].bytes, RequestBytes(kFirst));
    EXPECT_EQ(line.sent[1].at, retry_at);
    ASSERT_EQ(line.failures.size(), 1U);
    EXPECT_EQ(line.failures[0].fault, test.fault);
    EXPECT_FALSE(line.failures[0].final);

    line.Receive(good);
    ASSERT_EQ(line.replies.size(), 1U);
    EXPECT_EQ(line.replies[0].registers, ValuesAt(kFirst));
    EXPECT_DOUBLE_EQ(line.master.Statistics().Line().LossPercent(), 50.0);
  }
}

TEST(LineMaster, ExceptionIsAFinalAnswer) {
  Line line;
  line.master.Submit(3, 1, 0, 10);
  line.RunFor(milliseconds(10));
  line.Receive({0x01, 0x83, 0x02, 0xC0, 0xF1});
  line.RunFor(std::chrono::seconds(10));
  EXPECT_EQ(line.sent.size(), 1U) << "not retried";
  ASSERT_EQ(line.failures.size(), 1U);
  EXPECT_EQ(line.failures[0].fault, Fault::kException);
  EXPECT_EQ(line.failures[0].exception_code, rtu::exception::kIllegalDataAddress);
  EXPECT_TRUE(line.failures[0].final);
  EXPECT_EQ(line.failures[0].tag, 3U);
}

TEST(LineMaster, NoiseWhileWaitingIsReportedAndTheReplyStillCounts) {
  Line line;
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(milliseconds(10));
  line.Receive(RegisterReply(9, {1}));
  line.Receive(RegisterReply(1, ValuesAt(kFirst)));
  EXPECT_EQ(line.sent.size(), 1U);
  ASSERT_EQ(line.failures.size(), 1U);
  EXPECT_EQ(line.failures[0].fault, Fault::kWrongSlave);
  EXPECT_FALSE(line.failures[0].final);
  EXPECT_EQ(line.replies.size(), 1U);
  EXPECT_EQ(line.master.Statistics().Slave(1).Of(Fault::kWrongSlave), 1U);
}

TEST(LineMaster, EchoModeDiscardsTheEchoAndRetriesOnAMismatch) {
  rtu::LineSettings settings;
  settings.echo = true;
  Line line(settings);
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(milliseconds(10));
  line.Receive(Corrupted(RequestBytes(kFirst), 3));
  line.RunFor(milliseconds(10));
  ASSERT_EQ(line.failures.size(), 1U);
  EXPECT_EQ(line.failures[0].fault, Fault::kEchoMismatch);
  ASSERT_EQ(line.sent.size(), 2U);

  line.Receive(Concat({RequestBytes(kFirst), RegisterReply(1, ValuesAt(kFirst))}));
  ASSERT_EQ(line.replies.size(), 1U);
  EXPECT_EQ(line.replies[0].registers, ValuesAt(kFirst));
}

TEST(LineMaster, LeftoverBytesAfterTheReplyAreLineGarbage) {
  Line line;
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(milliseconds(10));
  line.Receive(Concat({RegisterReply(1, ValuesAt(kFirst)), {0x00, 0x01}}));
  EXPECT_EQ(line.replies.size(), 1U);
  EXPECT_EQ(line.master.Statistics().Line().Of(Fault::kGarbage), 1U);
  EXPECT_TRUE(line.failures.empty());
}

TEST(LineMaster, CancelForgetsQueuedRequestsAndSilencesTheOneOnTheLine) {
  Line line;
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.master.Submit(2, kSecond.slave, kSecond.start, kSecond.count);
  line.RunFor(milliseconds(10));
  line.master.Cancel(1);
  line.master.Cancel(2);
  line.Receive(RegisterReply(1, ValuesAt(kFirst)));
  line.RunFor(std::chrono::seconds(5));
  EXPECT_EQ(line.sent.size(), 1U);
  EXPECT_TRUE(line.replies.empty());
  EXPECT_TRUE(line.failures.empty());
  EXPECT_EQ(line.master.Statistics().Line().replies_received, 1U);
}

TEST(LineMaster, CancelledRequestIsNotRetried) {
  Line line;
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(milliseconds(10));
  line.master.Cancel(1);
  line.RunFor(std::chrono::seconds(5));
  EXPECT_EQ(line.sent.size(), 1U);
  EXPECT_TRUE(line.failures.empty());
}

TEST(LineMaster, SubmitRejectsOutOfRangeRequests) {
  Line line;
  EXPECT_FALSE(line.master.Submit(1, 0, 0, 1));
  EXPECT_FALSE(line.master.Submit(1, 1, 0, 126));
  EXPECT_FALSE(line.master.NextDeadline());
  EXPECT_TRUE(line.master.Submit(1, 247, 0xFFFF, 125));
}

// Slave 1 is dead and slave 2 answers; both owners poll again as soon as they are done.
class DeadSlaveTest : public testing::Test {
 protected:
  DeadSlaveTest() {
    line.repoll = true;
    line.answering = {kSecond.slave};
    line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
    line.master.Submit(2, kSecond.slave, kSecond.start, kSecond.count);
  }

  std::vector<TimePoint> SentTo(std::uint8_t slave) const {
    std::vector<TimePoint> times;
    for (const SentFrame& frame : line.sent) {
      if (frame.slave() == slave) {
        times.push_back(frame.at);
      }
    }
    return times;
  }

  Line line;
};

TEST_F(DeadSlaveTest, IsPolledWithGrowingDelaysWhileTheOtherKeepsItsRate) {
  line.RunFor(std::chrono::seconds(120));

  // Each round of slave 1 is three transmissions; a round starts after the back-off.
  const std::vector<TimePoint> first = SentTo(kFirst.slave);
  const nanoseconds attempt = kRequestTime9600 + milliseconds(1000);
  const milliseconds kDelays[] = {milliseconds(0),     milliseconds(0),    milliseconds(1000),
                                  milliseconds(2000),  milliseconds(4000), milliseconds(8000),
                                  milliseconds(16000), milliseconds(30000)};
  ASSERT_GE(first.size(), 3 * (std::size(kDelays) + 1));
  for (std::size_t round = 0; round < std::size(kDelays); ++round) {
    SCOPED_TRACE(round);
    const TimePoint gave_up = first[3 * round + 2] + attempt;
    const nanoseconds gap = first[3 * round + 3] - gave_up;
    EXPECT_GE(gap, kDelays[round]);
    EXPECT_LT(gap, kDelays[round] + milliseconds(100)) << "at most one other transaction";
  }

  // Slave 2 waits for no more than one round of slave 1's attempts.
  const std::vector<TimePoint> second = SentTo(kSecond.slave);
  ASSERT_GT(second.size(), 1000U);
  for (std::size_t i = 1; i < second.size(); ++i) {
    EXPECT_LT(second[i] - second[i - 1], 3 * attempt + milliseconds(100));
  }
  EXPECT_DOUBLE_EQ(line.master.Statistics().Slave(kSecond.slave).LossPercent(), 0.0);
  EXPECT_DOUBLE_EQ(line.master.Statistics().Slave(kFirst.slave).LossPercent(), 100.0);
}

TEST_F(DeadSlaveTest, AGoodReplyLiftsTheBackOff) {
  line.RunFor(std::chrono::seconds(60));
  line.answering.insert(kFirst.slave);
  line.RunFor(std::chrono::seconds(31));
  const std::uint64_t replies_from_first =
      line.master.Statistics().Slave(kFirst.slave).replies_received;
  ASSERT_GE(replies_from_first, 1U) << "polled again once the back-off ran out";
  line.RunFor(std::chrono::seconds(1));
  EXPECT_GT(line.master.Statistics().Slave(kFirst.slave).replies_received, replies_from_first + 10)
      << "back at the full rate";
}

}  // namespace
