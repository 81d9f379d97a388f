#pragma once

#include <cstdint>

#include "line_services.h"
#include "round_services.h"

// Keeps a device bound to its services; the binding ends when the handle goes
// or the device does, whichever comes first.
class ServicesAttachment {
 public:
  ServicesAttachment() = default;
  ServicesAttachment(ServicesAttachment&& other) noexcept;
  ServicesAttachment& operator=(ServicesAttachment&& other) noexcept;
  ServicesAttachment(const ServicesAttachment&) = delete;
  ServicesAttachment& operator=(const ServicesAttachment&) = delete;
  ~ServicesAttachment();

 private:
  friend ServicesAttachment AttachServices(const SMDVDevice& device, RoundServices& round,
                                           LineServices& line);
  ServicesAttachment(const SMDVDevice* device, std::uint64_t binding);
  void Release();

  const SMDVDevice* device_ = nullptr;
  std::uint64_t binding_ = 0;  // which binding of device_ this handle ends
};

// What the host does for one device, in two roles: its round and its line.
// The host framework's operations forward to them; a host program attaches
// them per device, so tests can record and script every call and the runner
// can bind real services. The host runtime keeps them beside the device, in a
// table keyed by the device object: the host's members are the host's layout,
// with nothing of ours among them; each thread keeps the binding it found
// last until the table changes, so a round's calls look it up once. A second
// attach replaces the first binding. round and line must outlive the handle or the device.
[[nodiscard]] ServicesAttachment AttachServices(const SMDVDevice& device, RoundServices& round,
                                                LineServices& line);

// The same for a host whose one object plays both roles (a recorder, a host
// that does nothing).
template <typename Host>
[[nodiscard]] ServicesAttachment AttachServices(const SMDVDevice& device, Host& host) {
  return AttachServices(device, static_cast<RoundServices&>(host),
                        static_cast<LineServices&>(host));
}

// Ends device's binding; the host framework calls it when a device is destroyed.
void DetachServices(const SMDVDevice& device);
