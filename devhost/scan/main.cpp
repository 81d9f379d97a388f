/*
 * Runs the scan command on a serial port, from its arguments to its exit status. Main reads the
 * options and a profile, opens the port and builds the plan; RunScan then turns poll results into
 * OnBytes and OnTimer calls on a BusScan. The BusScan sends through PortLine and reports to
 * Reporter, whose stored answers feed the closing summary and decide the exit status. Answers go
 * to standard output, progress and errors to standard error.
 */
#include "main.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <system_error>

#include "bus_scan.h"
#include "io/stop_signals.h"
#include "options.h"
#include "profile/installed_paths.h"
#include "profile/profile_reader.h"
#include "report.h"
#include "serial/serial_port.h"
#include "serial/terminal.h"

namespace scan {
namespace {

using Clock = std::chrono::steady_clock;

// Given when at least one slave answered, even with an exception reply or in a scan that was
// stopped early.
constexpr int kExitFound = 0;
constexpr int kExitNothing = 1;
// Covers failures during the scan as well, such as a lost port, since they end in Fail too.
constexpr int kExitBadInput = 2;
constexpr auto kProgressEvery = std::chrono::seconds(1);

int Fail(const std::string& message) {
  std::fprintf(stderr, "devhost scan: %s\n", message.c_str());
  return kExitBadInput;
}

// The serial port the scan drives.
class PortLine : public ScanLine {
 public:
  explicit PortLine(serial::Port& port) : port_(port) {}
  void SetFormat(const serial::LineFormat& format) override {
    serial::ConfigureTerminal(port_.fd(), format, port_.Path());
  }
  void Write(const std::uint8_t* data, std::size_t length) override { port_.Write(data, length); }

 private:
  serial::Port& port_;
};

// Answers as they come on standard output, progress on standard error: one
// line rewritten on a terminal, a line now and then otherwise.
class Reporter : public ScanListener {
 public:
  Reporter(const ScanPlan& plan, const profile::SummaryItem* engine)
      : plan_(plan), engine_(engine), live_(isatty(STDERR_FILENO) == 1) {}

  void OnAnswer(const Answer& answer) override {
    // Both streams may share one terminal, so the progress line is erased before the answer is
    // printed over it.
    ClearProgress();
    answers_.push_back(answer);
    std::printf("%s\n", AnswerText(answer, engine_).c_str());
    std::fflush(stdout);
  }
  void OnProbeDone(std::size_t index) override {
    const Clock::time_point now = Clock::now();
    // The last probe prints no progress, since the summary follows it.
    if (index + 1 < plan_.Size() && now >= next_progress_) {
      // One second apart on a terminal, ten seconds apart in a log.
      next_progress_ = now + (live_ ? kProgressEvery : 10 * kProgressEvery);
      // The escape sequence erases to the end of the line, so a shorter text leaves no tail of a
      // longer one.
      std::fprintf(stderr, live_ ? "\rdevhost scan: %s\033[K" : "devhost scan: %s\n",
                   ProgressText(plan_, index + 1).c_str());
      shown_ = live_;
    }
  }
  void ClearProgress() {
    if (shown_) {
      std::fputs("\r\033[K", stderr);
      shown_ = false;
    }
  }
  const std::vector<Answer>& Answers() const { return answers_; }

 private:
  const ScanPlan& plan_;
  const profile::SummaryItem* engine_;
  bool live_;           // standard error is a terminal
  bool shown_ = false;  // a progress line stands on it
  Clock::time_point next_progress_ = Clock::now() + kProgressEvery;
  std::vector<Answer> answers_;
};

// Runs the scan until it is done or a stop signal comes; false when stopped.
bool RunScan(BusScan& scan, serial::Port& port, int stop_fd) {
  std::uint8_t buffer[256];
  while (!scan.Done()) {
    int wait_ms = -1;
    if (const std::optional<Clock::time_point> deadline = scan.NextDeadline()) {
      const Clock::time_point now = Clock::now();
      // Before the first probe the deadline is TimePoint::min(), so the wait is 0 and OnTimer
      // sends at once; comparing first also keeps that value out of the subtraction, which would
      // overflow. The rest is rounded up: 0.4 ms left waits 1 ms, where rounding down would spin
      // on 0 until the deadline.
      wait_ms = *deadline <= now
                    ? 0
                    : static_cast<int>(
                          std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count());
    }
    pollfd entries[] = {{port.fd(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
    // An interrupted poll is no failure: revents is still zero, so the pass goes on to OnTimer and
    // polls again.
    if (poll(entries, 2, wait_ms) < 0 && errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if (entries[1].revents != 0) {
      return false;
    }
    // poll reports these two even though only POLLIN was asked for.
    if (entries[0].revents & (POLLERR | POLLHUP)) {
      throw std::runtime_error("lost " + port.Path());
    }
    if (entries[0].revents != 0) {
      // Reads until the port has nothing more, so 600 waiting bytes may come as 256, 256 and 88.
      for (std::size_t got; (got = port.Read(buffer, sizeof buffer)) > 0;) {
        scan.OnBytes(Clock::now(), buffer, got);
      }
    }
    // Called on every pass, not just after a timeout, because OnBytes can end a probe but does not
    // send the next. It comes after the reading, so a reply already waiting at the deadline still
    // counts.
    scan.OnTimer(Clock::now());
  }
  return true;
}

}  // namespace

int Main(const std::vector<std::string>& args) {
  ScanOptions options;
  try {
    options = ParseScanOptions(args);
  } catch (const UsageError& error) {
    return Fail(std::string(error.what()) + " (see devhost scan --help)");
  }
  if (options.help) {
    std::fputs(ScanUsage().c_str(), stdout);
    return 0;
  }
  std::optional<profile::DeviceProfile> device_profile;
  try {
    // A profile named in the options has to load; the one beside the plug-in is used only if the
    // file exists, but once found it has to load too.
    if (!options.profile.empty()) {
      device_profile = profile::LoadProfile(options.profile);
    } else if (const std::string beside =
                   profile::ProfilePathBeside(profile::DefaultPluginPath(), "igntc");
               access(beside.c_str(), F_OK) == 0) {
      device_profile = profile::LoadProfile(beside);
    }
  } catch (const profile::ProfileError& error) {
    return Fail(error.what());
  }

  try {
    std::vector<serial::LineFormat> formats = LineFormats(options);
    const serial::FileDescriptor stop =
        serial::WatchStopSignals({SIGINT, SIGTERM, SIGHUP, SIGQUIT});
    serial::Port port(options.port, formats.front());
    if (serial::IsPseudoTerminal(port.fd())) {
      // The temporary string behind c_str() lives until the whole printf call is over.
      std::printf("devhost scan: %s is a pseudo-terminal: line settings do not matter there%s\n",
                  options.port.c_str(),
                  formats.size() > 1
                      ? (", so only " + FormatName(formats.front()) + " is tried").c_str()
                      : "");
      // Has to come before the plan is built from the formats.
      formats.resize(1);
    }
    const ScanPlan plan(formats, options.slaves, options.timeout);
    std::printf("devhost scan: %s\n", PlanText(plan).c_str());
    std::fflush(stdout);

    // Without a profile the engine item is null, and the reporter hands that on to AnswerText.
    Reporter reporter(plan, device_profile ? EngineItem(*device_profile) : nullptr);
    PortLine line(port);
    // Holds references to the plan, the line and the reporter, so it is declared after them and
    // destroyed first.
    BusScan scan(plan, line, reporter, options.echo);
    const Clock::time_point start = Clock::now();
    const bool finished = RunScan(scan, port, stop.get());
    reporter.ClearProgress();
    std::printf("devhost scan: %s%s\n", finished ? "" : "stopped; ",
                SummaryText(plan, reporter.Answers(), scan.ProbesDone(), scan.GarbledProbes(),
                            Clock::now() - start)
                    .c_str());
    return reporter.Answers().empty() ? kExitNothing : kExitFound;
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}

}  // namespace scan
