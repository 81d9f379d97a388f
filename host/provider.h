#pragma once

#include <memory>
#include <vector>

#include "host_api.h"

class SMDSPDevice;

class SMD_HOST_API Provider {
 public:
  Provider() = default;
  virtual ~Provider() = default;
};

class SMD_HOST_API SMDSPDeviceProvider : public Provider {
 public:
  SMDSPDeviceProvider() = default;
  ~SMDSPDeviceProvider() override = default;
  virtual SMDSPDevice* create() const = 0;
};

using ProviderList = std::vector<std::shared_ptr<Provider>>;

// The entry point a plug-in exports under the plain name "get_providers".
using GetProvidersFn = ProviderList (*)();
