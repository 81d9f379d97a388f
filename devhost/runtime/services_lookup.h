#pragma once

#include <atomic>
#include <cstdint>

#include "line_services.h"
#include "round_services.h"

// How the host framework's operations find a device's services; the table
// itself is device_services.cpp's. A round calls the host for one device
// hundreds of times in a row, so each thread keeps the binding it found last,
// inline here. Every change to the table moves its version on, which makes
// every thread's kept binding stale.
namespace services_lookup {

struct Binding {
  RoundServices* round;
  LineServices* line;
  const ClearChecks* clear_checks;  // round's
  std::uint64_t id;                 // tells a later binding of a reused address from this one
};

struct KeptBinding {
  const SMDVDevice* device = nullptr;
  std::uint64_t version = 0;  // stale against the table's, which starts at 1
  Binding binding{};
};

// This thread's kept binding. The runtime is loaded with the program, never
// later, so its few bytes can sit in the static block.
inline KeptBinding& Kept() {
  __attribute__((tls_model("initial-exec"))) static thread_local KeptBinding kept;
  return kept;
}

inline std::atomic<std::uint64_t> table_version{1};

// Looks device up in the table and keeps what it found for this thread;
// std::logic_error when device has none.
const Binding& FindAndKeep(const SMDVDevice& device);

// This thread's kept binding of device, or null when it keeps none.
inline const Binding* Kept(const SMDVDevice& device) {
  const KeptBinding& kept = Kept();
  if (__builtin_expect(
          kept.device == &device && kept.version == table_version.load(std::memory_order_acquire),
          1)) {
    return &kept.binding;
  }
  return nullptr;
}

inline const Binding& Find(const SMDVDevice& device) {
  const Binding* kept = Kept(device);
  return kept != nullptr ? *kept : FindAndKeep(device);
}

}  // namespace services_lookup

// The services bound to device; std::logic_error when it has none.
inline RoundServices& RoundServicesOf(const SMDVDevice& device) {
  return *services_lookup::Find(device).round;
}
inline LineServices& LineServicesOf(const SMDVDevice& device) {
  return *services_lookup::Find(device).line;
}
