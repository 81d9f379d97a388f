// The bus relay between the master's line and one libmodbus server per slave.
//
// libmodbus does the RTU framing of every answered request: each served
// slave's server context runs on the terminal end of its own internal
// pseudo-terminal and writes each reply straight to that descriptor. The
// relay owns the other ends:
//
//   master <-> outward port <-> relay <-> internal pty N <-> libmodbus server, slave N
//
// - The pump (calling thread) finds each request frame in the master's bytes
//   (RequestFramer) and copies it unchanged into the internal pty of the slave
//   it names; a request for an address not served goes nowhere, as on a bus
//   where nobody has that address. Each context so sees only its own requests,
//   never another slave's, and libmodbus never waits for another slave's reply.
// - The server thread takes each request from modbus_receive, asks that
//   slave's FaultInjector what to do, fills the block mapping from its scenario
//   and calls modbus_reply. modbus_reply returns the reply's length, so the
//   relay reads exactly that many bytes back: the whole reply, with no framing
//   of its own. It flips a CRC byte (corrupt) and holds the reply until its
//   release time (delay, line rate) while it serves the other slaves, then sends
//   garbage and an inter-frame gap ahead of it (noise) and writes it to the
//   outward port. At line rate the first byte leaves when a real line would
//   carry it (after the request's transfer, the silence and the delay) and
//   each further byte one character time later, as a wire delivers them.
//   A dropped or silenced request is simply never answered.
//
// Only the server thread writes to the outward port and reads the internal
// ptys; only the pump reads the outward port and writes the internal ptys.
#include "relay.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "fault_injector.h"
#include "io/file_descriptor.h"
#include "modbus_slave.h"
#include "request_framer.h"
#include "serial/line_timing.h"
#include "serial/pseudo_terminal.h"
#include "serve_log.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kServerWait = std::chrono::milliseconds(200);  // longest sleep of the server thread
constexpr int kReceiveWaitMs = 200;  // a routed request is already waiting; this is a safety net
constexpr int kLineWaitMs = 1000;    // longest wait for a line to take or give bytes
constexpr std::uint8_t kReadHoldingRegisters = 0x03;

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// A request the pump routed to a slave.
struct Routed {
  int address;
  Clock::time_point arrived;  // when its last byte came
};

// Routed requests on their way from the pump to the server thread, and the
// stop request, which wakes the server thread at once.
class Mailbox {
 public:
  void Post(const Routed& routed) {
    const std::lock_guard<std::mutex> lock(mutex_);
    routed_.push_back(routed);
    changed_.notify_all();
  }
  void Stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  bool Stopped() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
  }
  // The oldest routed request; nothing once stopped or at `deadline`.
  std::optional<Routed> Wait(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_until(lock, deadline, [this] { return stopped_ || !routed_.empty(); }) ||
        stopped_) {
      return std::nullopt;
    }
    const Routed routed = routed_.front();
    routed_.pop_front();
    return routed;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Routed> routed_;
  bool stopped_ = false;
};

bool WaitFor(int fd, short events) {
  pollfd entry{fd, events, 0};
  const int ready = poll(&entry, 1, kLineWaitMs);
  if (ready < 0 && errno != EINTR) {
    ThrowErrno("poll");
  }
  return ready > 0;
}

// Writes all of `bytes` to a non-blocking descriptor; false if the line stalls.
bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      ThrowErrno("write");
    } else if (!WaitFor(fd, POLLOUT)) {
      return false;
    }
  }
  return true;
}

// Reads exactly `length` bytes; fewer if the line stays quiet.
std::vector<std::uint8_t> ReadExactly(int fd, std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = read(fd, bytes.data() + done, length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      ThrowErrno("read");
    } else if (!WaitFor(fd, POLLIN)) {
      break;
    }
  }
  bytes.resize(done);
  return bytes;
}

// From the moment a request arrives until a real line would carry the reply's
// first byte: the request's transfer and the silence that ends it.
std::chrono::nanoseconds FirstByteDelay(const serial::LineFormat& line, std::size_t request_bytes) {
  return serial::TransferTime(line, request_bytes) + serial::InterFrameSilence(line);
}

// The registers of a normal read-holding-registers reply (slave, function, byte count, data, CRC).
std::optional<std::vector<std::uint16_t>> ReplyValues(const std::vector<std::uint8_t>& reply) {
  if (reply.size() < 5 || reply[1] != kReadHoldingRegisters || reply[2] + 5u != reply.size()) {
    return std::nullopt;
  }
  std::vector<std::uint16_t> values(reply[2] / 2u);
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<std::uint16_t>(reply[3 + 2 * i] << 8 | reply[4 + 2 * i]);
  }
  return values;
}

// One controller on the line: its libmodbus server, faults and values.
struct SlaveUnit {
  SlaveUnit(int slave_address, const SlaveSettings& slave_settings, const serial::LineFormat& line,
            std::uint32_t seed, ScenarioPlayer& slave_player)
      : address(slave_address),
        settings(slave_settings),
        internal(serial::OpenPseudoTerminal(line)),
        modbus(internal.terminal_path, line, slave_address),
        faults(slave_settings.faults, seed + static_cast<std::uint32_t>(slave_address - 1)),
        player(slave_player) {
    serial::SetNonBlocking(internal.controller.get());
  }

  int address;
  const SlaveSettings& settings;
  serial::PseudoTerminal internal;  // the pump writes requests, the server reads replies
  ModbusSlave modbus;
  FaultInjector faults;
  ScenarioPlayer& player;
};

// A reply waiting for its release time, or part sent at line rate.
struct HeldReply {
  SlaveUnit* unit;
  std::uint16_t start;              // first register asked for
  std::vector<std::uint8_t> noise;  // sent ahead of it
  std::vector<std::uint8_t> reply;
  bool intact;                  // sent as libmodbus made it
  Clock::time_point release{};  // when its first byte is due
  std::size_t sent = 0;         // bytes of noise and reply already on the line
};

// When byte `index` of noise-then-reply is due on a line that sends one
// character after another, with an inter-frame silence between noise and reply.
Clock::time_point ByteDue(const HeldReply& held, const serial::LineFormat& line,
                          std::size_t index) {
  const auto character = serial::CharacterTime(line);
  if (index < held.noise.size()) {
    return held.release + std::chrono::duration_cast<Clock::duration>(
                              character * static_cast<std::int64_t>(index));
  }
  auto due = std::chrono::nanoseconds(0);
  if (!held.noise.empty()) {
    due +=
        character * static_cast<std::int64_t>(held.noise.size()) + serial::InterFrameSilence(line);
  }
  due += character * static_cast<std::int64_t>(index - held.noise.size());
  return held.release + std::chrono::duration_cast<Clock::duration>(due);
}

class Relay {
 public:
  Relay(const SimOptions& options, std::uint32_t seed, int outward,
        std::map<int, ScenarioPlayer>& players)
      : options_(options),
        outward_(outward),
        framer_(serial::InterFrameSilence(options.line)),
        serve_log_(options.serve_log),
        server_exit_(eventfd(0, EFD_CLOEXEC)) {
    if (server_exit_.get() < 0) {
      ThrowErrno("eventfd");
    }
    for (const auto& [address, settings] : options.slaves) {
      units_.emplace(address, std::make_unique<SlaveUnit>(address, settings, options.line, seed,
                                                          players.at(address)));
    }
    serial::SetNonBlocking(outward_);
  }

  void Run(int stop_fd) {
    std::thread server([this] { ServeGuarded(); });
    try {
      Pump(stop_fd);
    } catch (...) {
      mailbox_.Stop();
      server.join();
      throw;
    }
    mailbox_.Stop();
    server.join();
    if (server_error_) {
      std::rethrow_exception(server_error_);
    }
  }

 private:
  void Pump(int stop_fd) {
    pollfd entries[] = {
        {outward_, POLLIN, 0}, {stop_fd, POLLIN, 0}, {server_exit_.get(), POLLIN, 0}};
    std::vector<std::uint8_t> bytes(512);
    for (;;) {
      int wait_ms = -1;
      if (const std::optional<Clock::time_point> deadline = framer_.Deadline()) {
        wait_ms = static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count());
        wait_ms = std::max(wait_ms, 0);
      }
      if (poll(entries, 3, wait_ms) < 0) {
        if (errno == EINTR) continue;
        ThrowErrno("poll");
      }
      if (entries[1].revents != 0 || entries[2].revents != 0) {
        return;
      }
      if (entries[0].revents != 0) {
        const ssize_t n = read(outward_, bytes.data(), bytes.size());
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
          continue;
        }
        if (n <= 0) {
          throw std::runtime_error("the serial line closed");
        }
        framer_.Push(Clock::now(), bytes.data(), static_cast<std::size_t>(n));
      }
      if (std::optional<RequestFrame> frame = framer_.Take(Clock::now())) {
        Route(*frame);
      }
    }
  }

  void Route(const RequestFrame& frame) {
    const auto unit = units_.find(frame.bytes[0]);
    if (unit == units_.end()) {
      return;  // nobody on the line has that address
    }
    if (!WriteAll(unit->second->internal.controller.get(), frame.bytes)) {
      std::fprintf(stderr, "igntc-sim: slave %d busy, a request lost\n", unit->first);
      return;
    }
    mailbox_.Post({unit->first, frame.arrived});
  }

  void ServeGuarded() {
    try {
      while (!mailbox_.Stopped()) {
        const Clock::time_point wake =
            held_.empty() ? Clock::now() + kServerWait : held_.begin()->first;
        if (const std::optional<Routed> routed = mailbox_.Wait(wake)) {
          Serve(*routed);
        }
        SendDue(Clock::now());
      }
    } catch (...) {
      server_error_ = std::current_exception();
      const std::uint64_t one = 1;
      if (write(server_exit_.get(), &one, sizeof one) < 0) {
        std::perror("igntc-sim: eventfd");
      }
    }
  }

  void Serve(const Routed& routed) {
    SlaveUnit& unit = *units_.at(routed.address);
    const std::optional<SlaveRequest> request = unit.modbus.Receive(kReceiveWaitMs);
    if (!request) {
      return;
    }
    const ReplyPlan plan = unit.faults.PlanReply(routed.arrived);
    if (!plan.send) {
      return;
    }
    const int length = unit.modbus.Reply(*request, unit.player.At(routed.arrived));
    if (length <= 0) {
      return;
    }
    HeldReply held{&unit, request->start, plan.noise,
                   ReadExactly(unit.internal.controller.get(), static_cast<std::size_t>(length)),
                   !plan.corrupt};
    if (held.reply.size() != static_cast<std::size_t>(length)) {
      std::fprintf(stderr, "igntc-sim: reply lost on the internal line\n");
      return;
    }
    if (plan.corrupt) {
      held.reply.back() ^= 0xFF;
    }
    held.release = routed.arrived + std::chrono::milliseconds(unit.settings.faults.delay_ms);
    if (options_.line_rate) {
      held.release += std::chrono::duration_cast<Clock::duration>(
          FirstByteDelay(options_.line, static_cast<std::size_t>(request->length)));
    }
    held_.emplace(held.release, std::move(held));
  }

  // Sends the held replies whose time has come, in the order of their release;
  // at line rate a reply goes out byte by byte and waits again for its next byte.
  void SendDue(Clock::time_point now) {
    while (!held_.empty() && held_.begin()->first <= now) {
      HeldReply held = std::move(held_.begin()->second);
      held_.erase(held_.begin());
      if (!options_.line_rate) {
        SendWhole(held);
      } else if (SendPaced(held, now) && held.sent < held.noise.size() + held.reply.size()) {
        const Clock::time_point next = ByteDue(held, options_.line, held.sent);
        held_.emplace(next, std::move(held));
      }
    }
  }

  void SendWhole(const HeldReply& held) {
    if (!held.noise.empty()) {
      WriteAll(outward_, held.noise);
      std::this_thread::sleep_for(serial::InterFrameSilence(options_.line));
    }
    if (WriteReply(held.reply)) {
      Sent(held);
    }
  }

  // Writes the bytes due by `now`; false once the reply is dropped.
  bool SendPaced(HeldReply& held, Clock::time_point now) {
    const std::size_t total = held.noise.size() + held.reply.size();
    std::vector<std::uint8_t> due;
    while (held.sent + due.size() < total &&
           ByteDue(held, options_.line, held.sent + due.size()) <= now) {
      const std::size_t index = held.sent + due.size();
      due.push_back(index < held.noise.size() ? held.noise[index]
                                              : held.reply[index - held.noise.size()]);
    }
    if (!WriteReply(due)) {
      return false;
    }
    held.sent += due.size();
    if (held.sent == total) {
      Sent(held);
    }
    return true;
  }

  bool WriteReply(const std::vector<std::uint8_t>& bytes) {
    if (!WriteAll(outward_, bytes)) {
      std::fprintf(stderr, "igntc-sim: the master does not read; reply dropped\n");
      return false;
    }
    return true;
  }

  void Sent(const HeldReply& held) {
    held.unit->faults.ReplySent();
    const auto values = ReplyValues(held.reply);
    if (held.intact && values) {
      serve_log_.Record(held.unit->address, held.start, *values);
    }
  }

  const SimOptions& options_;
  int outward_;
  RequestFramer framer_;  // used by the pump only
  std::map<int, std::unique_ptr<SlaveUnit>> units_;
  ServeLog serve_log_;
  serial::FileDescriptor server_exit_;
  Mailbox mailbox_;
  std::multimap<Clock::time_point, HeldReply> held_;  // by release; used by the server only
  std::exception_ptr server_error_;
};

}  // namespace

void RunRelay(const SimOptions& options, std::uint32_t seed, int outward,
              std::map<int, ScenarioPlayer>& players, int stop_fd) {
  Relay(options, seed, outward, players).Run(stop_fd);
}

}  // namespace sim
