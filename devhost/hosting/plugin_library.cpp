/*
 * Loads a plug-in library, takes the first serial device provider that get_providers returns and
 * makes devices from it. The constructor either leaves both the handle and the provider set or
 * throws; the destructor undoes them in reverse.
 */
#include "plugin_library.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

#include "cli/regular_file.h"

namespace hosting {

PluginLibrary::PluginLibrary(const std::string& path) {
  // dlopen would wait for ever on a FIFO.
  try {
    cli::CheckRegularFile(path);
  } catch (const cli::FileRefused& refused) {
    throw std::runtime_error(std::string("cannot load plug-in ") + refused.what());
  }
  // RTLD_NOW makes an unresolved function fail here rather than at a later call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    throw std::runtime_error("cannot load plug-in: " + std::string(dlerror()));
  }
  void* entry = dlsym(handle_, "get_providers");
  if (entry == nullptr) {
    // A constructor that throws runs no destructor, so the handle is closed by hand here and
    // below.
    dlclose(handle_);
    throw std::runtime_error("plug-in " + path + " has no get_providers");
  }
  // The entry point is a function; POSIX guarantees the conversion.
  GetProvidersFn get_providers = nullptr;
  static_assert(sizeof get_providers == sizeof entry, "function and object pointers differ");
  std::memcpy(&get_providers, &entry, sizeof entry);
  for (const std::shared_ptr<Provider>& provider : get_providers()) {
    if (auto serial = std::dynamic_pointer_cast<SMDSPDeviceProvider>(provider)) {
      provider_ = std::move(serial);
      return;
    }
  }
  dlclose(handle_);
  throw std::runtime_error("plug-in " + path + " provides no serial device");
}

PluginLibrary::~PluginLibrary() {
  // Released while the library is still loaded, since the provider's code lives in it.
  provider_.reset();
  dlclose(handle_);
}

std::unique_ptr<SMDSPDevice> PluginLibrary::CreateDevice() const {
  return std::unique_ptr<SMDSPDevice>(provider_->create());
}

}  // namespace hosting
