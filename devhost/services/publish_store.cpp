/*
 * Keeps one record per device in a map. Publishing overwrites the previous data id and bytes but
 * raises the count, and a lookup never adds a device.
 */
#include "publish_store.h"

namespace services {

std::uint64_t PublishStore::Publish(unsigned device_id, int data_id, const unsigned char* bytes,
                                    std::size_t length) {
  PublishedRecord& record = latest_[device_id];
  record.data_id = data_id;
  record.bytes.assign(bytes, bytes + length);
  return ++record.count;
}

const PublishedRecord* PublishStore::Latest(unsigned device_id) const {
  const auto found = latest_.find(device_id);
  return found == latest_.end() ? nullptr : &found->second;
}

}  // namespace services
