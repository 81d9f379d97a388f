#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "frames.h"
#include "rtu/line_master.h"
#include "serial/line_timing.h"

// An RTU bus on a fake clock: the master, slaves that answer one request after another at the
// line's pace, and devices that read the controller's nine blocks in cycles as the plug-in does.
namespace bus {

using TimePoint = rtu::LineMaster::TimePoint;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Registers = std::vector<std::uint16_t>;

const TimePoint kStart = TimePoint{} + std::chrono::hours(1);

struct Block {
  std::uint16_t start;
  std::uint16_t count;
};

// The controller's read blocks in cycle order; 12/6 and 5750/6, 162/2 and 5862/2 look alike.
inline constexpr Block kCycle[] = {{12, 6},   {162, 2},   {167, 1},   {248, 67}, {5750, 6},
                                   {5862, 2}, {5951, 49}, {6200, 25}, {6247, 4}};
inline constexpr std::size_t kBlocks = std::size(kCycle);

// What a slave serves: a value for every slave and register, so a misplaced reply shows.
inline Registers Served(std::uint8_t slave, std::uint16_t start, std::uint16_t count) {
  Registers values;
  for (std::uint16_t i = 0; i < count; ++i) {
    values.push_back(static_cast<std::uint16_t>(slave * 7919U + start + i));
  }
  return values;
}

// A slave that answers each request in turn. extra_delay, if set, holds a reply that would
// start at the given time, to play a slave that is late or stopped for a while.
struct Slave {
  std::uint8_t address = 1;
  bool answers = true;
  nanoseconds turnaround = milliseconds(5);  // from the end of a request to its reply
  bool paced = true;  // false: each reply arrives whole at once, as on a pseudo-terminal
  std::function<nanoseconds(const rtu::ReadRequest&, TimePoint)> extra_delay;
  TimePoint free_at = TimePoint::min();  // the slave has sent what it owes by then
};

// A device polling one slave: a cycle of the nine blocks at its interval, one request after
// another; a final failure abandons the cycle, and a record is the nine blocks of one cycle.
struct Device {
  rtu::Tag tag = 0;
  std::uint8_t slave = 1;
  nanoseconds interval = std::chrono::seconds(1);
  TimePoint next_start = TimePoint::min();
  bool waiting = false;
  std::vector<Registers> blocks;                // read in the cycle under way
  std::vector<std::vector<Registers>> records;  // the records published
  std::vector<TimePoint> published;             // when each was
  std::map<rtu::Fault, unsigned> final_faults;  // abandoned cycles by their fault
};

class Bus : public rtu::LineWriter, public rtu::ReplySink {
  rtu::LineSettings settings_;  // first: the master is built from it

 public:
  explicit Bus(const rtu::LineSettings& settings = {}) : settings_(settings) {}

  Slave& AddSlave(std::uint8_t address) {
    slaves_.push_back(std::make_unique<Slave>());
    slaves_.back()->address = address;
    return *slaves_.back();
  }
  Device& AddDevice(std::uint8_t slave) {
    devices_.push_back(std::make_unique<Device>());
    devices_.back()->tag = static_cast<rtu::Tag>(devices_.size());
    devices_.back()->slave = slave;
    return *devices_.back();
  }

  // Runs devices, master and slaves in time order up to until.
  void RunUntil(TimePoint until) {
    for (;;) {
      for (const auto& device : devices_) {
        StartCycleIfDue(*device);
      }
      const std::optional<TimePoint> next = NextEvent();
      if (!next || *next > until) {
        now = until;
        return;
      }
      now = std::max(now, *next);
      if (!wire_.empty() && wire_.begin()->first <= now) {
        const Bytes bytes = wire_.begin()->second;
        wire_.erase(wire_.begin());
        master.OnBytes(now, bytes.data(), bytes.size());
      } else {
        master.OnTimer(now);
      }
    }
  }

  // Every transmission of the master: when it began and what it asked.
  struct Sent {
    TimePoint at;
    rtu::ReadRequest request;
  };

  TimePoint now = kStart;
  std::vector<Sent> sent;
  rtu::LineMaster master{settings_, *this, *this};

 private:
  void Write(TimePoint at, const std::uint8_t* data, std::size_t length) override {
    const rtu::ReadRequest request = {data[0], static_cast<std::uint16_t>(data[2] << 8 | data[3]),
                                      static_cast<std::uint16_t>(data[4] << 8 | data[5])};
    sent.push_back({at, request});
    const nanoseconds character = serial::CharacterTime(settings_.format);
    const TimePoint received = at + serial::TransferTime(settings_.format, length);
    for (const auto& slave : slaves_) {
      if (slave->address == request.slave && slave->answers) {
        Answer(*slave, request, received, character);
      }
    }
  }

  // The reply reaches the master in pieces of 16 bytes at the line's pace, or whole.
  void Answer(Slave& slave, const rtu::ReadRequest& request, TimePoint received,
              nanoseconds character) {
    TimePoint begins = std::max(received, slave.free_at) + slave.turnaround;
    if (slave.extra_delay) {
      begins += slave.extra_delay(request, begins);
    }
    const Bytes reply =
        RegisterReply(slave.address, Served(slave.address, request.start, request.count));
    const std::size_t piece = slave.paced ? 16 : reply.size();
    for (std::size_t offset = 0; offset < reply.size(); offset += piece) {
      const std::size_t end = std::min(reply.size(), offset + piece);
      wire_.emplace(slave.paced ? begins + character * static_cast<int>(end) : begins,
                    Bytes(reply.begin() + static_cast<std::ptrdiff_t>(offset),
                          reply.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    slave.free_at = slave.paced ? begins + character * static_cast<int>(reply.size()) : begins;
  }

  void OnReply(const rtu::Reply& reply) override {
    Device& device = *devices_.at(reply.tag - 1);
    device.blocks.emplace_back(reply.registers, reply.registers + reply.request.count);
    if (device.blocks.size() == kBlocks) {
      device.records.push_back(device.blocks);
      device.published.push_back(now);
      device.waiting = false;
      return;
    }
    Ask(device, kCycle[device.blocks.size()]);
  }

  void OnFailure(const rtu::Failure& failure) override {
    if (failure.final) {
      Device& device = *devices_.at(failure.tag - 1);
      ++device.final_faults[failure.fault];
      device.waiting = false;
    }
  }

  void StartCycleIfDue(Device& device) {
    if (device.waiting || now < device.next_start) {
      return;
    }
    device.next_start = now + device.interval;
    device.waiting = true;
    device.blocks.clear();
    Ask(device, kCycle[0]);
  }

  void Ask(const Device& device, const Block& block) {
    master.Submit(device.tag, device.slave, block.start, block.count);
  }

  std::optional<TimePoint> NextEvent() const {
    std::optional<TimePoint> next = master.NextDeadline();
    const auto consider = [&next](TimePoint at) {
      if (!next || at < *next) {
        next = at;
      }
    };
    if (!wire_.empty()) {
      consider(wire_.begin()->first);
    }
    for (const auto& device : devices_) {
      if (!device->waiting) {
        consider(device->next_start);
      }
    }
    return next;
  }

  std::vector<std::unique_ptr<Slave>> slaves_;
  std::vector<std::unique_ptr<Device>> devices_;
  std::multimap<TimePoint, Bytes> wire_;  // bytes on their way to the master
};

}  // namespace bus
