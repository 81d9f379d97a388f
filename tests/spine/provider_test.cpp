/*
 * Tests the provider list, the devices a provider creates and the release of both. The global
 * operator new and delete are replaced for the whole program so that live_allocations holds the
 * number of live heap blocks. A leak test reads the count, creates and destroys objects, and
 * expects the same count again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "entry.h"
#include "igntc.h"
#include "igntc_provider.h"

namespace {
// Constant-initialised, so allocations made during static initialisation are counted correctly
// too.
std::atomic<long> live_allocations{0};
}  // namespace

// Count live heap blocks so a test can see everything a device owned released.
void* operator new(std::size_t size) {
  // malloc(0) may return null, which would be mistaken for exhausted memory, so at least one byte
  // is requested.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  ++live_allocations;
  return block;
}
void operator delete(void* block) noexcept {
  // Deleting null is legal and must not lower the count.
  if (block != nullptr) {
    --live_allocations;
    std::free(block);
  }
}
void operator delete(void* block, std::size_t /*size*/) noexcept { operator delete(block); }

namespace {

std::shared_ptr<SMDSPDeviceProvider> DeviceProvider() {
  ProviderList providers = get_providers();
  EXPECT_EQ(providers.size(), 1U);
  // The list dies on return, which leaves the caller with its own reference; the cast gives null
  // for another provider type.
  return std::dynamic_pointer_cast<SMDSPDeviceProvider>(providers.at(0));
}

TEST(Provider, EachCallGivesOneNewIgntcProvider) {
  const ProviderList first = get_providers();
  const ProviderList second = get_providers();
  ASSERT_EQ(first.size(), 1U);
  ASSERT_EQ(second.size(), 1U);
  EXPECT_NE(first[0].get(), second[0].get());
  EXPECT_NE(dynamic_cast<IGNTCProvider*>(first[0].get()), nullptr);
  // A count of 1 shows that get_providers keeps no reference of its own.
  EXPECT_EQ(first[0].use_count(), 1);
}

TEST(Provider, LastReleaseDestroysTheProvider) {
  const long before = live_allocations.load();
  std::weak_ptr<Provider> watch;
  {
    ProviderList providers = get_providers();
    const std::shared_ptr<Provider> kept = providers.at(0);
    watch = kept;
    providers.clear();
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
  // A weak pointer keeps the reference count block allocated, so it has to let go before the count
  // is compared.
  watch.reset();
  // Nothing of the provider or its reference count is left behind.
  EXPECT_EQ(live_allocations.load(), before);
}

TEST(Provider, CreatesIndependentUnconfiguredDevices) {
  const auto provider = DeviceProvider();
  ASSERT_NE(provider, nullptr);
  std::unique_ptr<SMDSPDevice> first(provider->create());
  std::unique_ptr<SMDSPDevice> second(provider->create());
  ASSERT_NE(first.get(), second.get());

  for (SMDSPDevice* device : {first.get(), second.get()}) {
    auto* igntc = dynamic_cast<IGNTC*>(device);
    ASSERT_NE(igntc, nullptr);
    EXPECT_EQ(device->DeviceType(), "igntc");
    EXPECT_EQ(device->baud_rate, 9600);
    EXPECT_EQ(device->base_flag, 1);
    EXPECT_EQ(igntc->b_mode_, 1);
    EXPECT_TRUE(igntc->alarm_ids.empty());
    EXPECT_TRUE(igntc->signal_names.empty());
    const Igntc_Data_t zero{};
    EXPECT_EQ(std::memcmp(&igntc->data, &zero, sizeof zero), 0);
  }

  // Changing one device must not show in the other, which rules out shared state.
  dynamic_cast<IGNTC&>(*first).data.reg_13 = 42;
  dynamic_cast<IGNTC&>(*first).alarm_ids["p"] = "a;b;c;";
  EXPECT_EQ(dynamic_cast<IGNTC&>(*second).data.reg_13, 0);
  EXPECT_TRUE(dynamic_cast<IGNTC&>(*second).alarm_ids.empty());
}

TEST(Provider, DevicesOutliveTheirProvider) {
  auto provider = DeviceProvider();
  std::unique_ptr<SMDSPDevice> device(provider->create());
  provider.reset();
  EXPECT_EQ(device->DeviceType(), "igntc");
}

TEST(Provider, DeletingThroughHostBaseReleasesEverything) {
  const auto provider = DeviceProvider();
  // 100 characters are too long for the usual in-object string buffer, so each copy needs the
  // heap. The original is made before the count is taken and so belongs to the baseline.
  const std::string long_text(100, 'x');
  const long before = live_allocations.load();
  SMDSPDevice* created = provider->create();
  auto& device = dynamic_cast<IGNTC&>(*created);
  device.alarm_ids[long_text] = long_text;
  device.signal_names[long_text] = long_text;
  device.ao_points.push_back(long_text);
  device.threshold_values[long_text] = 1.0F;
  VDeviceInterface* as_host = created;
  // Deletes through the base pointer, so the containers of IGNTC are released only if the
  // destructor is virtual.
  delete as_host;
  EXPECT_EQ(live_allocations.load(), before);
}

}  // namespace
