/*
 * Checks that a store of published records keeps one record per device: a later publish replaces
 * it while the device's count goes on, and a device that never published yields null.
 */
#include "services/publish_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PublishStore, KeepsEachDevicesLatestRecordAndCountsThem) {
  services::PublishStore store;
  EXPECT_EQ(store.Latest(1), nullptr);
  const std::vector<unsigned char> first = {1, 2, 3};
  const std::vector<unsigned char> second = {9, 8, 7, 6};
  const std::vector<unsigned char> other = {0xAA};
  EXPECT_EQ(store.Publish(1, 5077, first.data(), first.size()), 1U);
  EXPECT_EQ(store.Publish(2, 5077, other.data(), other.size()), 1U);
  // Device 1 publishes under another data id, yet its count reaches 2: the count belongs to the
  // device, not to the data id.
  EXPECT_EQ(store.Publish(1, 5078, second.data(), second.size()), 2U);

  const services::PublishedRecord* latest = store.Latest(1);
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(latest->bytes, second);
  EXPECT_EQ(latest->data_id, 5078);
  EXPECT_EQ(latest->count, 2U);
  ASSERT_NE(store.Latest(2), nullptr);
  EXPECT_EQ(store.Latest(2)->bytes, other);
  EXPECT_EQ(store.Latest(2)->count, 1U);
  EXPECT_EQ(store.Latest(3), nullptr);
}

}  // namespace
