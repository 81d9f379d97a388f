/*
 * Runs the line master against a fake clock, so that time-outs, silences and back-offs of seconds
 * or minutes can be checked exactly without waiting for them. A test submits read requests under a
 * tag, moves the clock with RunFor or RunUntil, which fire the master's own deadlines, and hands
 * it bytes with Receive. What the master writes, delivers and reports comes back through the
 * writer and sink interfaces and is recorded with its time. Receive stamps bytes with the fake
 * line's `now`, so a test must move the clock before it delivers bytes that are meant to come
 * later.
 */
#include "rtu/line_master.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include "frames.h"
#include "serial/line_timing.h"

namespace {

using rtu::Fault;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using TimePoint = rtu::LineMaster::TimePoint;

// An hour past the clock's zero, so that a time left at its default value cannot pass for the
// start of a test.
const TimePoint kStart = TimePoint{} + std::chrono::hours(1);
const milliseconds kTurnaround(20);  // how long an answering slave takes to reply

struct SentFrame {
  TimePoint at;
  Bytes bytes;
  // The address is the first byte of a frame; at() throws on an empty frame instead of reading
  // past its end.
  std::uint8_t slave() const { return bytes.at(0); }
};

// A reply kept beyond its callback: the registers are a copy, since rtu::Reply hands them over as
// a pointer.
struct Delivered {
  rtu::Tag tag;
  std::vector<std::uint16_t> registers;
  TimePoint at;
};

// Register values an answering slave returns: the register's address.
std::vector<std::uint16_t> ValuesAt(const rtu::ReadRequest& request) {
  std::vector<std::uint16_t> values;
  for (std::uint16_t i = 0; i < request.count; ++i) {
    // The cast wraps at 16 bits: start 0xFFFF with count 2 gives 0xFFFF and 0.
    values.push_back(static_cast<std::uint16_t>(request.start + i));
  }
  return values;
}

// A line with a fake clock: records what the master writes and delivers, plays the event loop
// and, for the slaves in `answering`, the slaves.
struct FakeLine : rtu::LineWriter, rtu::ReplySink {
  explicit FakeLine(const rtu::LineSettings& settings = {}) : master(settings, *this, *this) {}

  void Write(TimePoint at, const std::uint8_t* data, std::size_t length) override {
    sent.push_back({at, Bytes(data, data + length)});
  }
  void OnReply(const rtu::Reply& reply) override {
    replies.push_back(
        {reply.tag, {reply.registers, reply.registers + reply.request.count}, reply.at});
    // Runs inside the master's callback, so with `repoll` set Submit is called while the master is
    // still delivering, and the master has to bear that.
    Repoll(reply.tag, reply.request);
  }
  void OnFailure(const rtu::Failure& failure) override {
    failures.push_back(failure);
    // A failure that is not final leaves the request with the master, so a repoll here would queue
    // a second copy of it.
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
    // The step limit turns a master whose deadline never moves on into a test failure instead of
    // an endless loop.
    for (int step = 0; step < 100000; ++step) {
      const std::optional<TimePoint> deadline = master.NextDeadline();
      // A deadline equal to `until` still fires, so RunFor(0) sends a request that is due now and
      // RunFor(kSilence9600) reaches the very end of the silence.
      if (!deadline || *deadline > until) {
        now = until;
        return;
      }
      // A deadline that already lies behind the clock fires at the present time, not in the past.
      now = std::max(now, *deadline);
      const std::size_t before = sent.size();
      master.OnTimer(now);
      // Only a write made by this timer call is answered; without the size check a timer call that
      // sends nothing would answer the previous frame again.
      if (sent.size() > before && answering.count(sent.back().slave()) != 0) {
        const Bytes& frame = sent.back().bytes;
        const std::optional<rtu::ReadRequest> request = DecodeRequest(frame.data(), frame.size());
        if (!request) {
          ADD_FAILURE() << "the master sent no read request";
          return;
        }
        // Counts from the moment of the write, so the 20 ms take in the 8.33 ms the request itself
        // needs at 9600 baud. The reply then arrives whole at one instant, with no wire time of
        // its own.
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
  // Declared last, so that the records above exist before the master is built with *this as writer
  // and sink, and are still there when it is destroyed.
  rtu::LineMaster master;
};

const rtu::ReadRequest kFirst = {1, 100, 4};
const rtu::ReadRequest kSecond = {2, 200, 2};
// Both times are for the default format of ten bits a character: the silence of 3.5 characters is
// 3.65 ms, the eight bytes of a request take 8.33 ms.
const nanoseconds kSilence9600 = serial::InterFrameSilence({});
const nanoseconds kRequestTime9600 = serial::TransferTime({}, 8);

// The 500 ms stay below the response time-out of 1000 ms, so the first request is not retried
// while the second waits behind it.
TEST(LineMaster, SerialisesSlavesAndDeliversByTag) {
  FakeLine line;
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
  line.RunFor(kSilence9600);
  ASSERT_EQ(line.replies.size(), 2U);
  EXPECT_EQ(line.replies[0].tag, 10U);
  EXPECT_EQ(line.replies[0].registers, (std::vector<std::uint16_t>{7, 8, 9, 0xFFFF}));
  EXPECT_EQ(line.replies[0].at, replied + kSilence9600)
      << "taken by the fake clock once the line fell silent after its bytes";
  EXPECT_EQ(line.replies[1].tag, 20U);
  EXPECT_EQ(line.replies[1].registers, (std::vector<std::uint16_t>{0x1234, 0x5678}));
  EXPECT_TRUE(line.failures.empty());
  EXPECT_FALSE(line.master.NextDeadline()) << "no work left";
}

// At 9600 baud the silence is 3.5 characters: 3.5 x 10 bits / 9600 gives 3.645834 ms, rounded up,
// and 11 bits with parity give 4.010417 ms. At 38400 baud the same sum would be 0.91 ms, but the
// two fast rates are expected to keep a fixed 1.75 ms.
TEST(LineMaster, WaitsTheSilentIntervalOfTheLineFormat) {
  using serial::Parity;
  const struct {
    serial::LineFormat format;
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
    FakeLine line(settings);
    line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
    // The same request under the same tag is not merged with the first: it is queued and goes out
    // as a second frame.
    line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
    line.RunFor(milliseconds(10));
    line.Receive(RegisterReply(1, ValuesAt(kFirst)));
    const TimePoint quiet = line.now + test.silence;
    EXPECT_EQ(line.master.NextDeadline(), quiet);
    // A timer call ahead of the deadline, here by one nanosecond, must not send anything.
    line.master.OnTimer(quiet - nanoseconds(1));
    EXPECT_EQ(line.sent.size(), 1U) << "too early";
    line.master.OnTimer(quiet);
    EXPECT_EQ(line.sent.size(), 2U);
  }
}

// With a time-out of 1 ms the attempt fails 9.33 ms after its start, but the line counts as quiet
// only at 8.33 + 3.65 = 11.98 ms. The retry has to wait for the later of the two.
TEST(LineMaster, SilenceCountsFromTheEndOfItsOwnRequest) {
  rtu::LineSettings settings;
  settings.response_timeout = milliseconds(1);
  FakeLine line(settings);
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(milliseconds(100));
  ASSERT_GE(line.sent.size(), 2U);
  EXPECT_EQ(line.sent[1].at - line.sent[0].at, kRequestTime9600 + kSilence9600);
}

// Bytes that come while nothing is asked belong to no slave, so they are counted for the line
// alone. They still start a silence: the request submitted at the same instant goes out 3.65 ms
// later.
TEST(LineMaster, StrayBytesDelayTheNextRequestAndCountForTheLineOnly) {
  FakeLine line;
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
  FakeLine line;
  line.master.Submit(5, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(std::chrono::seconds(10));

  ASSERT_EQ(line.sent.size(), 3U) << "one request and two retries";
  // An attempt is the request's 8.33 ms on the wire and the time-out of 1000 ms, so the sends fall
  // at 0, 1008.33 and 2016.67 ms. The silence after the request is over long before, and adds
  // nothing.
  const nanoseconds attempt = kRequestTime9600 + milliseconds(1000);
  for (std::size_t i = 0; i < line.sent.size(); ++i) {
    EXPECT_EQ(line.sent[i].bytes, RequestBytes(kFirst));
    EXPECT_EQ(line.sent[i].at, kStart + static_cast<int>(i) * attempt);
  }
  // Three time-outs, none of them final, then the giving-up as a failure of its own at the same
  // instant as the third. An owner that acts on `final` thus hears once that its request is over.
  ASSERT_EQ(line.failures.size(), 4U);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(line.failures[i].fault, Fault::kTimeout);
    EXPECT_EQ(line.failures[i].attempt, i + 1);
    EXPECT_FALSE(line.failures[i].final);
    EXPECT_EQ(line.failures[i].at, kStart + static_cast<int>(i + 1) * attempt)
        << "a time-out is found at its deadline";
  }
  EXPECT_EQ(line.failures[3].fault, Fault::kGiveUp);
  EXPECT_TRUE(line.failures[3].final);
  EXPECT_EQ(line.failures[3].tag, 5U);
  EXPECT_EQ(line.failures[3].at, line.failures[2].at);

  const rtu::Counters& counters = line.master.Statistics().Line();
  EXPECT_EQ(counters.requests_sent, 3U);
  EXPECT_EQ(counters.replies_received, 0U);
  EXPECT_EQ(counters.Of(Fault::kTimeout), 3U);
  EXPECT_EQ(counters.Of(Fault::kGiveUp), 1U);
  EXPECT_DOUBLE_EQ(counters.LossPercent(), 100.0);
}

TEST(LineMaster, RetriesAfterAFailedAttempt) {
  const Bytes good = RegisterReply(1, ValuesAt(kFirst));
  // Ten of the thirteen bytes: the header is there and promises more, so the reply is unfinished
  // rather than wrong.
  const Bytes truncated(good.begin(), good.end() - 3);
  const struct {
    const char* name;
    Bytes first_reply;
    Fault fault;
    bool waits_for_timeout;
  } kCases[] = {
      {"bad crc", Corrupted(good, 3), Fault::kBadCrc, false},
      {"truncated", truncated, Fault::kTruncated, true},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    FakeLine line;
    line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
    line.RunFor(milliseconds(10));
    line.Receive(test.first_reply);
    // A bad CRC is settled once the line is quiet, so the retry follows the silence. A truncated
    // reply might still go on and is held until the response time-out at 1008.33 ms. The allowance
    // for a reply under way, 13.54 ms and 500 ms from its arrival at 10 ms, would end at about 524
    // ms and does not shorten that wait.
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
    line.RunFor(milliseconds(20));
    ASSERT_EQ(line.replies.size(), 1U);
    EXPECT_EQ(line.replies[0].registers, ValuesAt(kFirst));
    // Two requests sent and one reply received make a loss of 50 percent.
    EXPECT_DOUBLE_EQ(line.master.Statistics().Line().LossPercent(), 50.0);
  }
}

// An exception is the slave's answer, so the failure is final at the first attempt. The ten
// seconds leave room for retries to show if there were any.
TEST(LineMaster, ExceptionIsAFinalAnswer) {
  FakeLine line;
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

// The reply of slave 9 is reported against the request in progress: the fault counts for slave 1,
// whose reply was awaited, and the request stays open for the real one.
TEST(LineMaster, NoiseWhileWaitingIsReportedAndTheReplyStillCounts) {
  FakeLine line;
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(milliseconds(10));
  line.Receive(RegisterReply(9, {1}));
  line.Receive(RegisterReply(1, ValuesAt(kFirst)));
  line.RunFor(kSilence9600);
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
  FakeLine line(settings);
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(milliseconds(10));
  // A damaged echo fails the attempt without waiting for the time-out: the second request is out
  // within the 10 ms run that follows.
  line.Receive(Corrupted(RequestBytes(kFirst), 3));
  line.RunFor(milliseconds(10));
  ASSERT_EQ(line.failures.size(), 1U);
  EXPECT_EQ(line.failures[0].fault, Fault::kEchoMismatch);
  ASSERT_EQ(line.sent.size(), 2U);

  // Echo and reply come in one delivery, so the master has to take the first eight bytes as the
  // echo before it looks for the reply.
  line.Receive(Concat({RequestBytes(kFirst), RegisterReply(1, ValuesAt(kFirst))}));
  line.RunFor(milliseconds(20));
  ASSERT_EQ(line.replies.size(), 1U);
  EXPECT_EQ(line.replies[0].registers, ValuesAt(kFirst));
}

// The two stray bytes share a delivery with a complete reply, which still counts. The noise goes
// into the line's statistics and no owner is told.
TEST(LineMaster, NoiseAfterTheReplyIsLineGarbage) {
  FakeLine line;
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(milliseconds(10));
  line.Receive(Concat({RegisterReply(1, ValuesAt(kFirst)), {0x00, 0x01}}));
  line.RunFor(kSilence9600);
  EXPECT_EQ(line.replies.size(), 1U);
  EXPECT_EQ(line.master.Statistics().Line().Of(Fault::kGarbage), 1U);
  EXPECT_TRUE(line.failures.empty());
}

// Tag 2's request is still queued and is never sent. Tag 1's is already on the wire, so its reply
// is still received and counted, but the owner gets no callback.
TEST(LineMaster, CancelForgetsQueuedRequestsAndSilencesTheOneOnTheLine) {
  FakeLine line;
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

// Five seconds would hold all three attempts of a live request, about 3.03 s; after Cancel the
// time-out passes with neither a retry nor a callback.
TEST(LineMaster, CancelledRequestIsNotRetried) {
  FakeLine line;
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(milliseconds(10));
  line.master.Cancel(1);
  line.RunFor(std::chrono::seconds(5));
  EXPECT_EQ(line.sent.size(), 1U);
  EXPECT_TRUE(line.failures.empty());
}

// Slave 0 and a count of 126 are refused and leave no work behind, hence no deadline. Start and
// count are not checked against each other: 125 registers from 0xFFFF on are accepted.
TEST(LineMaster, SubmitRejectsOutOfRangeRequests) {
  FakeLine line;
  EXPECT_FALSE(line.master.Submit(1, 0, 0, 1));
  EXPECT_FALSE(line.master.Submit(1, 1, 0, 126));
  EXPECT_FALSE(line.master.NextDeadline());
  EXPECT_TRUE(line.master.Submit(1, 247, 0xFFFF, 125));
}

// A complete reply is held back until the silence has passed, because bytes that follow it sooner
// can still show that the line is out of step.
TEST(LineMaster, AnAnswerIsTakenOnlyOnceTheLineFallsSilent) {
  FakeLine line;
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(milliseconds(10));
  line.Receive(RegisterReply(1, ValuesAt(kFirst)));
  const TimePoint quiet = line.now + kSilence9600;
  EXPECT_EQ(line.master.NextDeadline(), quiet);
  line.master.OnTimer(quiet - nanoseconds(1));
  EXPECT_TRUE(line.replies.empty());
  line.master.OnTimer(quiet);
  EXPECT_EQ(line.replies.size(), 1U);
}

// What comes after the request decides whether the line is still in step. Tag 1 has a
// second request queued behind the first, tag 2 one of its own.
TEST(LineMaster, AnswersThatDoNotPairWithTheRequestAbandonTheOwnersRequests) {
  const Bytes fit = RegisterReply(1, ValuesAt(kFirst));
  const Bytes exception = {0x01, 0x83, 0x02, 0xC0, 0xF1};
  const struct {
    const char* name;
    Bytes received;
    // Set where the slave that was asked sends a further or an unfitting frame; plain noise and
    // other slaves' frames say nothing about its answers.
    bool out_of_step;
  } kCases[] = {
      {"a second answer before the silence", Concat({fit, fit}), true},
      {"an exception after the answer", Concat({fit, exception}), true},
      {"a corrupted second answer", Concat({fit, Corrupted(fit, 4)}), true},
      {"a frame of the slave that does not fit", RegisterReply(1, {1, 2}), true},
      {"a reply of the slave to another function",
       RegisterReply(1, ValuesAt(kFirst), rtu::function::kReadInputRegisters), true},
      {"noise after the answer", Concat({fit, {0x00}}), false},
      {"another slave's reply after the answer", Concat({fit, RegisterReply(2, {5})}), false},
  };
  const rtu::ReadRequest queued = {1, 300, 2};
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    FakeLine line;
    line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
    line.master.Submit(1, queued.slave, queued.start, queued.count);
    line.master.Submit(2, kSecond.slave, kSecond.start, kSecond.count);
    line.RunFor(milliseconds(10));
    line.Receive(test.received);
    const TimePoint received = line.now;
    line.RunFor(milliseconds(500));
    // In step, tag 1's second request goes out after the plain silence and ahead of tag 2's.
    // Nobody answers it, but its time-out lies beyond the 500 ms run.
    if (!test.out_of_step) {
      ASSERT_EQ(line.replies.size(), 1U);
      EXPECT_EQ(line.replies[0].registers, ValuesAt(kFirst));
      ASSERT_GE(line.sent.size(), 2U);
      EXPECT_EQ(line.sent[1].bytes, RequestBytes(queued));
      EXPECT_EQ(line.sent[1].at, received + kSilence9600);
      continue;
    }
    // Even an answer that fits is withheld: once a surplus frame has followed it, nobody can tell
    // which request it belongs to.
    EXPECT_TRUE(line.replies.empty());
    std::vector<rtu::ReadRequest> abandoned;
    for (const rtu::Failure& failure : line.failures) {
      // Failures that are not final may come along with the abandonment and are left out of the
      // count.
      if (failure.final) {
        EXPECT_EQ(failure.fault, Fault::kOutOfStep);
        EXPECT_EQ(failure.tag, 1U);
        abandoned.push_back(failure.request);
      }
    }
    ASSERT_EQ(abandoned.size(), 2U) << "the request on the line and the one queued";
    EXPECT_EQ(abandoned[1].start, queued.start);

    // The line is drained for a response time-out: a late frame meanwhile is thrown away.
    const std::size_t failures = line.failures.size();
    line.Receive(fit);
    // The late frame comes 500 ms into the drain and does not start it anew: the next request
    // still goes exactly 1000 ms after the first bytes.
    line.RunUntil(received + milliseconds(1000) - nanoseconds(1));
    EXPECT_EQ(line.sent.size(), 1U);
    line.RunFor(milliseconds(100));
    ASSERT_EQ(line.sent.size(), 2U);
    EXPECT_EQ(line.sent[1].bytes, RequestBytes(kSecond));
    EXPECT_EQ(line.sent[1].at, received + milliseconds(1000));
    EXPECT_EQ(line.failures.size(), failures);
    // Two requests were abandoned, but the line fell out of step once, and the counter tells the
    // events, not the requests.
    EXPECT_EQ(line.master.Statistics().Slave(1).Of(Fault::kOutOfStep), 1U);
  }
}

// The surplus answer comes with no request open, so it is counted for the line, and the next
// request waits 1000 ms from it. The run ends 2000 ms after the stray bytes, just before that
// request would time out at 2008.33 ms and be sent a third time.
TEST(LineMaster, BytesAfterAnAnswerWhileNothingIsAskedDrainTheLine) {
  FakeLine line;
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(milliseconds(10));
  line.Receive(RegisterReply(1, ValuesAt(kFirst)));
  line.RunFor(kSilence9600);
  ASSERT_EQ(line.replies.size(), 1U);
  line.Receive(RegisterReply(1, ValuesAt(kFirst)));  // one more than was asked for
  const TimePoint stray = line.now;
  line.master.Submit(2, kSecond.slave, kSecond.start, kSecond.count);
  line.RunFor(std::chrono::seconds(2));
  ASSERT_EQ(line.sent.size(), 2U);
  EXPECT_EQ(line.sent[1].at, stray + milliseconds(1000));
  EXPECT_EQ(line.master.Statistics().Line().Of(Fault::kOutOfStep), 1U);
}

// The first back-off of 10 ms is shorter than the response time-out and is raised to it. The next
// request follows 8.33 ms and 1000 ms for the failed attempt and another 1000 ms of rest after the
// first.
TEST(LineMaster, ASlaveThatGaveUpIsLeftAloneForAResponseTimeout) {
  rtu::LineSettings settings;
  settings.retries = 0;
  settings.backoff.first_delay = milliseconds(10);
  FakeLine line(settings);
  line.repoll = true;
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(std::chrono::seconds(3));
  ASSERT_GE(line.sent.size(), 2U);
  EXPECT_EQ(line.sent[1].at - line.sent[0].at, kRequestTime9600 + milliseconds(2000));
}

// At 1200 baud the 67-register reply (139 bytes) takes 1.16 s on the wire, longer than the
// response time-out: the time-out is for its first byte, the rest gets its transfer time.
TEST(LineMaster, AReplyUnderWayGetsItsTimeOnTheWire) {
  rtu::LineSettings settings;
  settings.format.baud = 1200;
  settings.retries = 0;
  const nanoseconds character = serial::CharacterTime(settings.format);
  const rtu::ReadRequest generator = {1, 248, 67};
  const Bytes reply = RegisterReply(1, ValuesAt(generator));
  ASSERT_EQ(reply.size(), 139U);
  const struct {
    const char* name;
    milliseconds first_byte;  // from the end of the request
    std::size_t bytes;        // sent of the reply
    bool answered;
    // The first failure expected when no answer is delivered; in the rows with an answer the value
    // is a filler that is not checked.
    Fault fault;
  } kCases[] = {
      {"begins at once", milliseconds(50), reply.size(), true, Fault::kTimeout},
      {"begins just inside the time-out", milliseconds(990), reply.size(), true, Fault::kTimeout},
      {"begins after the time-out", milliseconds(1010), reply.size(), false, Fault::kTimeout},
      {"stops half-way", milliseconds(50), 70, false, Fault::kTruncated},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    FakeLine line(settings);
    line.master.Submit(1, generator.slave, generator.start, generator.count);
    line.RunFor(nanoseconds(0));
    const TimePoint request_end = kStart + serial::TransferTime(settings.format, 8);
    std::optional<TimePoint> deadline;  // for the whole reply, once its first byte is in
    for (std::size_t i = 0; i < test.bytes; ++i) {
      // A byte arrives when its last bit is in, one character time after it began: at 1200 baud
      // the byte that begins at 990 ms is there at 998.33 ms, still inside the 1000 ms.
      line.RunUntil(request_end + test.first_byte + static_cast<int>(i + 1) * character);
      line.Receive({reply[i]});
      // In the late row the request has already failed when the first byte comes, so there is no
      // reply deadline to take.
      if (i == 0 && line.failures.empty()) {
        // Counted from the arrival of the first byte: 139 characters, 1158.33 ms, and an allowance
        // of 500 ms.
        deadline =
            line.now + serial::TransferTime(settings.format, reply.size()) + milliseconds(500);
        EXPECT_EQ(line.master.NextDeadline(), deadline);
      }
    }
    if (test.fault == Fault::kTruncated) {
      ASSERT_TRUE(deadline);
      // The bytes stop after 70, yet the failure has to fall exactly on the deadline, not at the
      // moment the line goes quiet.
      line.RunUntil(*deadline - nanoseconds(1));
      EXPECT_TRUE(line.failures.empty());
      line.RunUntil(*deadline);
      EXPECT_FALSE(line.failures.empty());
    }
    line.RunFor(std::chrono::seconds(3));
    if (test.answered) {
      ASSERT_EQ(line.replies.size(), 1U);
      EXPECT_EQ(line.replies[0].registers, ValuesAt(generator));
      EXPECT_TRUE(line.failures.empty());
    } else {
      EXPECT_TRUE(line.replies.empty());
      ASSERT_FALSE(line.failures.empty());
      EXPECT_EQ(line.failures[0].fault, test.fault);
    }
  }
}

// Once a reply has begun, the rest is read when it can all have come: that of
// the shortest answer, then that of the length its header names; never
// after the reply's deadline. Byte by byte at 9600 baud, as a paced line
// delivers it.
TEST(LineMaster, TheRestOfAReplyIsReadWhenItCanAllHaveCome) {
  const nanoseconds character = serial::CharacterTime({});
  const Bytes reply = RegisterReply(kFirst.slave, ValuesAt(kFirst));  // 13 bytes
  FakeLine line;
  // TimePoint::min() stands for no wait at all: bytes are to be read as they come.
  EXPECT_EQ(line.master.NextRead(), TimePoint::min()) << "nothing asked";
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(nanoseconds(0));
  EXPECT_EQ(line.master.NextRead(), TimePoint::min()) << "nothing heard";
  line.now += kRequestTime9600 + kTurnaround;
  const TimePoint first = line.now;
  // The lambda hands over the first byte and takes the deadline right after it, to be compared
  // again once the header is in.
  const std::optional<TimePoint> deadline = [&] {
    line.Receive({reply[0]});
    return line.master.NextDeadline();
  }();
  EXPECT_EQ(line.master.NextRead(), line.now + serial::TransferTime({}, 4))
      << "an answer has at least five bytes";
  for (std::size_t i = 1; i < 3; ++i) {
    line.now = first + static_cast<int>(i) * character;
    line.Receive({reply[i]});
  }
  // The header names 8 data bytes, so the reply has 3 + 8 + 2 = 13 bytes and ten are still to
  // come.
  EXPECT_EQ(line.master.NextRead(), line.now + serial::TransferTime({}, 10));
  EXPECT_EQ(line.master.NextDeadline(), deadline) << "the time-out is as it was";
  line.now += serial::TransferTime({}, 9);
  line.Receive(Bytes(reply.begin() + 3, reply.end() - 1));
  EXPECT_EQ(line.master.NextRead(), TimePoint::min()) << "one byte more is read as it comes";
  line.now += character;
  line.Receive({reply.back()});
  EXPECT_EQ(line.master.NextRead(), TimePoint::min()) << "an answer held for the silence";
  line.RunFor(std::chrono::seconds(1));
  ASSERT_EQ(line.replies.size(), 1U);
  EXPECT_EQ(line.replies[0].registers, ValuesAt(kFirst));

  // A header that comes long after the first byte waits no later than the reply's deadline.
  line.master.Submit(1, kFirst.slave, kFirst.start, kFirst.count);
  line.RunFor(nanoseconds(0));
  line.now += kRequestTime9600 + kTurnaround;
  line.Receive({reply[0]});
  const std::optional<TimePoint> late_deadline = line.master.NextDeadline();
  ASSERT_TRUE(late_deadline);
  // The header leaves ten characters to come while the deadline is one character away, so the
  // deadline sets the limit.
  line.now = *late_deadline - character;
  line.Receive({reply[1], reply[2]});
  EXPECT_EQ(line.master.NextRead(), *late_deadline);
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

  FakeLine line;
};

TEST_F(DeadSlaveTest, IsProbedOnceAtGrowingDelaysWhileTheOtherKeepsTheLine) {
  // Two minutes cover the delays, 61 s in all, nine attempts of about a second and up to 1.1 s of
  // waiting before each probe: some 77 s.
  line.RunFor(std::chrono::seconds(120));

  // Three attempts, then a single request after each back-off.
  const std::vector<TimePoint> first = SentTo(kFirst.slave);
  const nanoseconds attempt = kRequestTime9600 + milliseconds(1000);
  // The delay doubles from one second and is held at 30 s where doubling would give 32 s.
  const milliseconds kDelays[] = {milliseconds(1000), milliseconds(2000),  milliseconds(4000),
                                  milliseconds(8000), milliseconds(16000), milliseconds(30000)};
  ASSERT_GE(first.size(), 3 + std::size(kDelays));
  for (std::size_t probe = 0; probe < std::size(kDelays); ++probe) {
    SCOPED_TRACE(probe);
    // first[2] is the last of the three attempts, so probe 0 measures from its time-out to
    // first[3]; later probes measure from the time-out of the single request before them.
    const TimePoint gave_up = first[2 + probe] + attempt;
    const nanoseconds gap = first[3 + probe] - gave_up;
    EXPECT_GE(gap, kDelays[probe]);
    // The other slave always has a request ready; it keeps the line for at most a response
    // time-out of answered requests before the probe goes.
    EXPECT_LT(gap, kDelays[probe] + milliseconds(1100));
  }

  // Slave 2 waits for no more than one attempt of slave 1.
  const std::vector<TimePoint> second = SentTo(kSecond.slave);
  // An answered poll takes 20 ms and 3.65 ms of silence, about 42 a second, so a thousand polls
  // need some 24 s of the 120 s.
  ASSERT_GT(second.size(), 1000U);
  for (std::size_t i = 1; i < second.size(); ++i) {
    EXPECT_LT(second[i] - second[i - 1], attempt + milliseconds(100));
  }
  // Every request of slave 2 answered, but perhaps the last, still waiting for the silence.
  const rtu::Counters second_counters = line.master.Statistics().Slave(kSecond.slave);
  EXPECT_LE(second_counters.requests_sent - second_counters.replies_received, 1U);
  EXPECT_DOUBLE_EQ(line.master.Statistics().Slave(kFirst.slave).LossPercent(), 100.0);
}

// After 60 s slave 1 is in its sixth back-off, the one of 30 s, begun some 39 to 45 s into the
// run. The 31 s that follow therefore take in the next probe, which is answered now.
TEST_F(DeadSlaveTest, AGoodReplyLiftsTheBackOff) {
  line.RunFor(std::chrono::seconds(60));
  line.answering.insert(kFirst.slave);
  line.RunFor(std::chrono::seconds(31));
  const std::uint64_t replies_from_first =
      line.master.Statistics().Slave(kFirst.slave).replies_received;
  ASSERT_GE(replies_from_first, 1U) << "polled again once the back-off ran out";
  // A second has room for about 42 answered polls between the two slaves, whereas a slave still
  // backed off would get one at most.
  line.RunFor(std::chrono::seconds(1));
  EXPECT_GT(line.master.Statistics().Slave(kFirst.slave).replies_received, replies_from_first + 10)
      << "back at the full rate";
}

}  // namespace
