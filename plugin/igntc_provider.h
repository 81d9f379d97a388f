#pragma once

#include "provider.h"

// Creates IGNTC devices for the host.
class IGNTCProvider : public SMDSPDeviceProvider {
 public:
  IGNTCProvider() = default;
  ~IGNTCProvider() override = default;
  SMDSPDevice* create() const override;
};
