#include "civetweb_openssl.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "profile/installed_paths.h"

namespace web {
namespace {

// Empty when loaded, else why not.
std::string Load(const std::string& name) {
  const std::string path = profile::PrivateLibraryPath(name);
  if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
    const char* why = dlerror();
    return "cannot load " + path + (why != nullptr ? std::string(": ") + why : "");
  }
  return "";
}

}  // namespace

void LoadOpenSslForCivetweb() {
  // The loader matches a name without a slash against the sonames of what is
  // loaded: civetweb's dlopen("libssl.so") then takes these.
  static const std::string failure = [] {
    const std::string crypto = Load(IGNTC_CIVETWEB_CRYPTO);
    return crypto.empty() ? Load(IGNTC_CIVETWEB_SSL) : crypto;
  }();
  if (!failure.empty()) {
    throw std::runtime_error("--http-cert: " + failure);
  }
}

}  // namespace web
