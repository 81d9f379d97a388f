// The scan loop against a scripted bus, with a fake clock.
#include "scan/bus_scan.h"

#include <gtest/gtest.h>

#include <map>

#include "frames.h"
#include "serial/line_timing.h"

namespace {

using scan::Answer;
using scan::BusScan;
using scan::ScanPlan;
using serial::LineFormat;
using serial::Parity;
using std::chrono::milliseconds;
using TimePoint = BusScan::TimePoint;

const LineFormat k9600{9600, Parity::kNone, 1};
const LineFormat k19200Even{19200, Parity::kEven, 1};
constexpr milliseconds kTimeout{100};
constexpr milliseconds kTurnaround{5};  // a slave's pause before it answers

// What a slave on the scripted bus does with a probe at a line setting.
struct Behaviour {
  enum class Kind { kSilent, kValue, kException, kGarbage, kLate } kind = Kind::kSilent;
  // The register value in the reply, used by kValue and kLate.
  std::uint16_t value = 0;
};

// Stands at both ends of the scan: as the line it records settings and requests, as the listener
// it records answers and finished probes. Run moves the clock and feeds the scripted replies back
// in.
class ScriptedBus : public scan::ScanLine, public scan::ScanListener {
 public:
  void SetFormat(const LineFormat& format) override {
    // Kept so that Respond can look up the script by the speed in force when the request was sent.
    format_ = format;
    formats_set.push_back(format);
  }
  void Write(const std::uint8_t* data, std::size_t length) override {
    // Only records the request. Run notices the new entry after OnTimer returns and schedules the
    // reply, so the scan is not called back from inside its own write.
    written.emplace_back(data, data + length);
  }
  void OnAnswer(const Answer& answer) override { answers.push_back(answer); }
  void OnProbeDone(std::size_t index) override { done.push_back(index); }

  // Runs the scan to its end, following its deadlines; the time it took.
  std::chrono::nanoseconds Run(BusScan& bus_scan, bool echo = false) {
    const TimePoint start{std::chrono::seconds(1000)};
    TimePoint now = start;
    std::vector<std::pair<TimePoint, Bytes>> pending;  // bytes due on the line
    while (!bus_scan.Done()) {
      TimePoint next = bus_scan.NextDeadline().value();
      // A deadline already past is served at once, and the clock never runs backwards.
      next = std::max(next, now);
      // Bytes due at the same moment as the deadline are delivered first. The front is the
      // earliest only because replies are queued in the order they fall due, so a script must keep
      // to that.
      if (!pending.empty() && pending.front().first <= next) {
        now = pending.front().first;
        bus_scan.OnBytes(now, pending.front().second.data(), pending.front().second.size());
        pending.erase(pending.begin());
        continue;
      }
      now = next;
      // OnTimer may also run without sending, and only a new request gets a response.
      const std::size_t sent = written.size();
      bus_scan.OnTimer(now);
      if (written.size() > sent) {
        Respond(written.back(), now, echo, pending);
      }
    }
    return now - start;
  }

  // A pair with no entry stays silent. Parity and stop bits are not part of the key, so two
  // settings of the same speed would share their entries.
  std::map<std::pair<unsigned, std::uint8_t>, Behaviour> script;  // by baud and slave
  std::vector<LineFormat> formats_set;
  std::vector<Bytes> written;
  std::vector<Answer> answers;
  std::vector<std::size_t> done;

 private:
  void Respond(const Bytes& request, TimePoint now, bool echo,
               std::vector<std::pair<TimePoint, Bytes>>& pending) {
    // The echo falls due at the moment of sending, 5 ms before a normal reply.
    if (echo) {
      pending.emplace_back(now, request);
    }
    const auto found = script.find({format_.baud, request[0]});
    const Behaviour behaviour = found == script.end() ? Behaviour{} : found->second;
    const TimePoint at = now + kTurnaround;
    switch (behaviour.kind) {
      case Behaviour::Kind::kSilent:
        break;
      case Behaviour::Kind::kValue:
        pending.emplace_back(at, RegisterReply(request[0], {behaviour.value}));
        break;
      case Behaviour::Kind::kException:
        // 0x83 is the read function 0x03 with its error bit set, followed by exception code 2.
        pending.emplace_back(at, WithCrc({request[0], 0x83, 0x02}));
        break;
      case Behaviour::Kind::kGarbage:
        pending.emplace_back(at, Bytes{0x55, 0xF0, 0x0F});
        break;
      case Behaviour::Kind::kLate:
        // Past its own time-out, while the next slave is asked.
        pending.emplace_back(now + kTimeout + milliseconds(30),
                             RegisterReply(request[0], {behaviour.value}));
        break;
    }
  }

  LineFormat format_;
};

TEST(BusScan, FindsExactlyTheSlavesThatAnswerAndOnlyReads) {
  const ScanPlan plan({k9600, k19200Even}, {1, 2, 3, 4, 5}, kTimeout);
  ScriptedBus bus;
  bus.script[{9600, 2}] = {Behaviour::Kind::kValue, 7};
  bus.script[{9600, 4}] = {Behaviour::Kind::kException};
  bus.script[{19200, 4}] = {Behaviour::Kind::kException};
  bus.script[{19200, 5}] = {Behaviour::Kind::kGarbage};
  // The same object is passed as line and as listener, and the last argument says that no echo is
  // expected.
  BusScan bus_scan(plan, bus, bus, false);
  bus.Run(bus_scan);

  ASSERT_EQ(bus.answers.size(), 3U);
  EXPECT_EQ(bus.answers[0].probe.slave, 2);
  EXPECT_EQ(bus.answers[0].probe.format, k9600);
  EXPECT_FALSE(bus.answers[0].refused);
  EXPECT_EQ(bus.answers[0].value, 7);
  EXPECT_EQ(bus.answers[1].probe.slave, 4);
  EXPECT_TRUE(bus.answers[1].refused);
  EXPECT_EQ(bus.answers[1].exception_code, 2);
  // Slave 4 answers at both speeds and is reported once for each. The garbage from slave 5 counts
  // as garbled and not as an answer.
  EXPECT_EQ(bus.answers[2].probe.format, k19200Even);
  EXPECT_EQ(bus_scan.GarbledProbes(), 1U);

  EXPECT_EQ(bus.formats_set, (std::vector<LineFormat>{k9600, k19200Even})) << "set once each";
  // Silent and garbled probes are reported as done too, in plan order: five slaves at the first
  // setting, then five at the second.
  EXPECT_EQ(bus.done, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  ASSERT_EQ(bus.written.size(), 10U);
  for (std::size_t i = 0; i < bus.written.size(); ++i) {
    EXPECT_EQ(bus.written[i], RequestBytes({plan.At(i).slave, scan::kProbeRegister, 1}))
        << "probe " << i << " is a read of one register";
  }
}

// Probes that all time out take exactly the longest time the plan names, so
// the estimate shown before a scan holds.
TEST(BusScan, ASilentBusTakesTheEstimate) {
  const ScanPlan plan({k9600, k19200Even}, {1, 2, 3}, kTimeout);
  ScriptedBus bus;
  BusScan bus_scan(plan, bus, bus, false);
  // The clock is fake, so the times can be compared exactly.
  EXPECT_EQ(bus.Run(bus_scan), plan.LongestFrom(0));
  EXPECT_TRUE(bus.answers.empty());
  EXPECT_EQ(bus_scan.ProbesDone(), 6U);
  EXPECT_FALSE(bus_scan.NextDeadline());
}

TEST(BusScan, ALateReplyIsNotTakenForTheNextSlave) {
  const ScanPlan plan({k9600}, {1, 2}, kTimeout);
  ScriptedBus bus;
  // The reply comes 130 ms after the request, but the wait at 9600 baud is over after 15.625 ms
  // for 15 characters plus the 100 ms time-out.
  bus.script[{9600, 1}] = {Behaviour::Kind::kLate, 7};
  BusScan bus_scan(plan, bus, bus, false);
  bus.Run(bus_scan);
  EXPECT_TRUE(bus.answers.empty());
  EXPECT_EQ(bus_scan.GarbledProbes(), 1U) << "slave 1's reply came while slave 2 was asked";
}

TEST(BusScan, SkipsTheAdaptersEcho) {
  const ScanPlan plan({k9600}, {3}, kTimeout);
  ScriptedBus bus;
  bus.script[{9600, 3}] = {Behaviour::Kind::kValue, 1};
  // The scan is told to expect an echo here, and the bus is told to produce one in the next line.
  // The two settings must agree.
  BusScan bus_scan(plan, bus, bus, true);
  bus.Run(bus_scan, true);
  ASSERT_EQ(bus.answers.size(), 1U);
  EXPECT_EQ(bus.answers[0].value, 1);
  EXPECT_EQ(bus_scan.GarbledProbes(), 0U);
}

TEST(ScanPlan, WaitsForRequestReplyAndTimeOut) {
  const ScanPlan plan({k9600, k19200Even}, {1, 9}, kTimeout);
  EXPECT_EQ(plan.Size(), 4U);
  // Slaves run fastest: indexes 0 and 1 are slaves 1 and 9 at the first setting, 2 and 3 the same
  // slaves at the second.
  EXPECT_EQ(plan.At(1).slave, 9);
  EXPECT_EQ(plan.At(1).format, k9600);
  EXPECT_EQ(plan.At(2).slave, 1);
  EXPECT_EQ(plan.At(2).format, k19200Even);
  // 8 request and 7 reply characters of 10 bits at 9600 bit/s.
  EXPECT_EQ(plan.Wait(k9600), serial::TransferTime(k9600, 15) + kTimeout);
  // The last probe costs its wait alone. A silence is counted between two probes, so the last two
  // cost two waits and one silence.
  EXPECT_EQ(plan.LongestFrom(3), plan.Wait(k19200Even));
  EXPECT_EQ(plan.LongestFrom(2), 2 * plan.Wait(k19200Even) + serial::InterFrameSilence(k19200Even));
  EXPECT_THROW(ScanPlan({}, {1}, kTimeout), std::invalid_argument);
  EXPECT_THROW(ScanPlan({k9600}, {}, kTimeout), std::invalid_argument);
}

}  // namespace
