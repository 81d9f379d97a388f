/*
 * Builds a new list for each call, holding one IGNTCProvider as a shared_ptr<Provider>.
 */
#include "entry.h"

#include <utility>

#include "igntc_provider.h"

ProviderList get_providers() {
  ProviderList providers;
  std::shared_ptr<IGNTCProvider> provider = std::make_shared<IGNTCProvider>();
  providers.push_back(std::shared_ptr<Provider>(std::move(provider)));
  return providers;
}
