// The fault and pacing relay between the master's line and libmodbus.
//
// libmodbus does all RTU framing: its server context runs on the terminal end
// of an internal pseudo-terminal and writes each reply straight to that
// descriptor. The relay owns the other end:
//
//   master <-> outward port <-> relay <-> internal pty <-> libmodbus RTU server
//
// - The pump (calling thread) copies every byte from the outward port into the
//   internal pty unchanged, so libmodbus sees the request as the master sent it.
// - The server thread takes each request from modbus_receive, asks the
//   FaultInjector what to do, fills the block mapping from the scenario and
//   calls modbus_reply. modbus_reply returns the reply's length, so the relay
//   reads exactly that many bytes back from the internal pty: the whole reply,
//   with no framing of its own. It then flips a CRC byte (corrupt), holds the
//   reply (delay, line rate), sends garbage and an inter-frame gap ahead of it
//   (noise) and writes it to the outward port. A dropped or silenced request is
//   simply never answered.
//
// Only the server thread writes to the outward port and reads the internal
// pty; only the pump reads the outward port and writes the internal pty.
#include "relay.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "fault_injector.h"
#include "file_descriptor.h"
#include "line_timing.h"
#include "modbus_slave.h"
#include "pseudo_terminal.h"
#include "serve_log.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReceiveWaitMs = 200;  // how often the server thread looks at the stop flag
constexpr int kLineWaitMs = 1000;    // longest wait for a line to take or give bytes
constexpr std::uint8_t kReadHoldingRegisters = 0x03;

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// A stop request that wakes timed waits at once.
class StopFlag {
 public:
  void Set() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  bool IsSet() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
  }
  // False if stopped before `deadline`.
  bool WaitUntil(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !changed_.wait_until(lock, deadline, [this] { return stopped_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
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

// From the moment a request arrives until its reply is through on a real line:
// the request's transfer, the silence that ends it and the reply's transfer.
std::chrono::nanoseconds ReplyHold(const serial::LineFormat& line, std::size_t request_bytes,
                                   std::size_t reply_bytes) {
  return serial::TransferTime(line, request_bytes + reply_bytes) + serial::InterFrameSilence(line);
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

class Relay {
 public:
  Relay(const SimOptions& options, std::uint32_t seed, int outward, ScenarioPlayer& player)
      : options_(options),
        outward_(outward),
        player_(player),
        internal_(serial::OpenPseudoTerminal(options.line)),
        slave_(internal_.terminal_path, options.line, options.slave),
        faults_(options.faults, seed),
        serve_log_(options.serve_log),
        server_exit_(eventfd(0, EFD_CLOEXEC)) {
    if (server_exit_.get() < 0) {
      ThrowErrno("eventfd");
    }
    serial::SetNonBlocking(internal_.controller.get());
    serial::SetNonBlocking(outward_);
  }

  void Run(int stop_fd) {
    std::thread server([this] { ServeGuarded(); });
    try {
      Pump(stop_fd);
    } catch (...) {
      stop_.Set();
      server.join();
      throw;
    }
    stop_.Set();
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
      if (poll(entries, 3, -1) < 0) {
        if (errno == EINTR) continue;
        ThrowErrno("poll");
      }
      if (entries[1].revents != 0 || entries[2].revents != 0) {
        return;
      }
      if (entries[0].revents == 0) {
        continue;
      }
      const ssize_t n = read(outward_, bytes.data(), bytes.size());
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        continue;
      }
      if (n <= 0) {
        throw std::runtime_error("the serial line closed");
      }
      const std::vector<std::uint8_t> request(bytes.begin(), bytes.begin() + n);
      if (!WriteAll(internal_.controller.get(), request)) {
        std::fprintf(stderr, "igntc-sim: server busy, %zd request bytes lost\n", n);
      }
    }
  }

  void ServeGuarded() {
    try {
      while (!stop_.IsSet()) {
        ServeOne();
      }
    } catch (...) {
      server_error_ = std::current_exception();
      const std::uint64_t one = 1;
      if (write(server_exit_.get(), &one, sizeof one) < 0) {
        std::perror("igntc-sim: eventfd");
      }
    }
  }

  void ServeOne() {
    const std::optional<SlaveRequest> request = slave_.Receive(kReceiveWaitMs);
    if (!request) {
      return;
    }
    const Clock::time_point arrived = Clock::now();
    const ReplyPlan plan = faults_.PlanReply(arrived);
    if (!plan.send) {
      return;
    }
    const int length = slave_.Reply(*request, player_.At(arrived));
    if (length <= 0) {
      return;
    }
    std::vector<std::uint8_t> reply =
        ReadExactly(internal_.controller.get(), static_cast<std::size_t>(length));
    if (reply.size() != static_cast<std::size_t>(length)) {
      std::fprintf(stderr, "igntc-sim: reply lost on the internal line\n");
      return;
    }
    if (plan.corrupt) {
      reply.back() ^= 0xFF;
    }
    Clock::time_point release = arrived + std::chrono::milliseconds(options_.faults.delay_ms);
    if (options_.faults.line_rate) {
      release += ReplyHold(options_.line, static_cast<std::size_t>(request->length), reply.size());
    }
    if (!stop_.WaitUntil(release)) {
      return;
    }
    if (!plan.noise.empty()) {
      WriteAll(outward_, plan.noise);
      if (!stop_.WaitUntil(Clock::now() + serial::InterFrameSilence(options_.line))) {
        return;
      }
    }
    if (!WriteAll(outward_, reply)) {
      std::fprintf(stderr, "igntc-sim: the master does not read; reply dropped\n");
      return;
    }
    faults_.ReplySent();
    const auto values = ReplyValues(reply);
    if (!plan.corrupt && values) {
      serve_log_.Record(request->start, *values);
    }
  }

  const SimOptions& options_;
  int outward_;
  ScenarioPlayer& player_;
  serial::PseudoTerminal internal_;
  ModbusSlave slave_;
  FaultInjector faults_;
  ServeLog serve_log_;
  serial::FileDescriptor server_exit_;
  StopFlag stop_;
  std::exception_ptr server_error_;
};

}  // namespace

void RunRelay(const SimOptions& options, std::uint32_t seed, int outward, ScenarioPlayer& player,
              int stop_fd) {
  Relay(options, seed, outward, player).Run(stop_fd);
}

}  // namespace sim
