// The table of which services serve which device.
#include "device_services.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "services_lookup.h"

namespace {

using services_lookup::Binding;
using services_lookup::Kept;
using services_lookup::table_version;

// Maps each device's address to its one current binding. The mutex guards the map and the ids, and
// each change to the map raises table_version, which marks the copies kept by threads as old.
class BindingTable {
 public:
  std::uint64_t Bind(const SMDVDevice* device, RoundServices* round, LineServices* line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t id = ++last_id_;
    // A second Bind for the same device replaces the first binding under a new id.
    bindings_[device] = Binding{round, line, &round->clear_checks(), id};
    Changed();
    return id;
  }

  // Looks device up and keeps what it found for this thread; std::logic_error
  // when device has none.
  const Binding& FindAndKeep(const SMDVDevice& device) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = bindings_.find(&device);
    if (found == bindings_.end()) {
      throw std::logic_error("device " + std::to_string(device.DataId()) +
                             " has no host services attached");
    }
    // Relaxed order is enough here, since the version changes only under the mutex held now. The
    // reference returned is to the kept copy, not into the map, so a later Unbind cannot leave it
    // dangling; the next find may overwrite it.
    Kept() = {&device, table_version.load(std::memory_order_relaxed), found->second};
    return Kept().binding;
  }

  // Ends one binding only, so a handle never ends its successor's.
  void Unbind(const SMDVDevice* device, std::uint64_t id) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = bindings_.find(device);
    // If a device is bound as 1 and again as 2, releasing handle 1 finds id 2 and leaves it alone.
    if (found != bindings_.end() && found->second.id == id) {
      bindings_.erase(found);
      Changed();
    }
  }

  // Ends the binding whatever its id; a handle released afterwards finds nothing to erase.
  void UnbindAll(const SMDVDevice* device) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (bindings_.erase(device) > 0) {
      Changed();
    }
  }

 private:
  static void Changed() { table_version.fetch_add(1, std::memory_order_release); }

  mutable std::mutex mutex_;
  std::unordered_map<const SMDVDevice*, Binding> bindings_;
  // The first id is 1, so the 0 of a moved-from handle matches no binding.
  std::uint64_t last_id_ = 0;
};

BindingTable& Table() {
  static BindingTable table;
  return table;
}

}  // namespace

ServicesAttachment::ServicesAttachment(const SMDVDevice* device, std::uint64_t binding)
    : device_(device), binding_(binding) {}

ServicesAttachment::ServicesAttachment(ServicesAttachment&& other) noexcept
    : device_(std::exchange(other.device_, nullptr)), binding_(std::exchange(other.binding_, 0)) {}

// Lets go of the handle's own binding before taking the other's. When the new handle is for the
// same device, its Bind has already replaced the old entry, and the id check keeps this Release
// from ending it.
ServicesAttachment& ServicesAttachment::operator=(ServicesAttachment&& other) noexcept {
  if (this != &other) {
    Release();
    device_ = std::exchange(other.device_, nullptr);
    binding_ = std::exchange(other.binding_, 0);
  }
  return *this;
}

ServicesAttachment::~ServicesAttachment() { Release(); }

// The null device_ makes a second call, or one on a moved-from handle, do nothing.
void ServicesAttachment::Release() {
  if (device_ != nullptr) {
    Table().Unbind(device_, binding_);
    device_ = nullptr;
  }
}

ServicesAttachment AttachServices(const SMDVDevice& device, RoundServices& round,
                                  LineServices& line) {
  return ServicesAttachment(&device, Table().Bind(&device, &round, &line));
}

const Binding& services_lookup::FindAndKeep(const SMDVDevice& device) {
  return Table().FindAndKeep(device);
}

void DetachServices(const SMDVDevice& device) { Table().UnbindAll(&device); }
