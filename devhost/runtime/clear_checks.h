#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

// Which boolean checks with a false condition must reach a device's services:
// those of points that may be in alarm, or all of them while the services
// report every check. The services keep it; the runtime asks it before it
// forwards a check, so the hundreds of clear points of a round cost a few
// instructions each. A flag a slot, by a hash of the point's id: a point in
// alarm always passes; a clear one may too, which only costs the call.
class ClearChecks {
 public:
  // Whether a check of id with a false condition must be forwarded. An id
  // shorter than eight bytes always is (a device has few).
  bool Forwarded(const std::string& id) const {
    if (forward_all_ || id.size() < 8) {
      return true;
    }
    return in_alarm_[Slot(id)];
  }

  // Forwards every check, for services that answer each one themselves.
  static const ClearChecks& ForwardingAll() {
    static const ClearChecks all;
    return all;
  }

  // While set, every check is forwarded (the services report each one).
  void ForwardAll(bool all) { forward_all_ = all; }

  // The point id may be in alarm from now on.
  void Add(const std::string& id) {
    if (id.size() < 8) {
      return;
    }
    in_alarm_[Slot(id)] = true;
  }

  // No point is in alarm; add those that still are.
  void Clear() { in_alarm_ = {}; }

 private:
  // From the last eight bytes of an id of eight or more, where ids of one
  // device differ most; the same text always gives the same slot.
  static unsigned Slot(const std::string& id) {
    std::uint64_t last = 0;
    std::memcpy(&last, id.data() + id.size() - 8, 8);
    return static_cast<unsigned>((last * 0x9E3779B97F4A7C15ULL) >> 56U);
  }

  std::array<bool, 256> in_alarm_{};  // by Slot: a point there may be in alarm
  bool forward_all_ = true;
};
