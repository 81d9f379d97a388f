#pragma once

#include <memory>
#include <string>

#include "provider.h"
#include "smd_sp_device.h"

namespace hosting {

// A plug-in loaded the way a host loads one: dlopen, then get_providers. The
// library stays loaded as long as this object lives; destroy every device
// first.
class PluginLibrary {
 public:
  // Throws std::runtime_error when the library cannot be loaded or gives no
  // serial device provider.
  explicit PluginLibrary(const std::string& path);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // A new device; the caller owns it.
  std::unique_ptr<SMDSPDevice> CreateDevice() const;

 private:
  void* handle_ = nullptr;
  std::shared_ptr<SMDSPDeviceProvider> provider_;
};

}  // namespace hosting
