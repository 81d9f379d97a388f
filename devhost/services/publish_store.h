#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace services {

struct PublishedRecord {
  int data_id = 0;
  std::vector<unsigned char> bytes;
  std::uint64_t count = 0;  // records the device has published, this one included
};

// The latest record each device published.
class PublishStore {
 public:
  // Keeps the record as the device's latest. Returns its count: 1 for the
  // device's first record, which numbers the device's round completions.
  std::uint64_t Publish(unsigned device_id, int data_id, const unsigned char* bytes,
                        std::size_t length);

  // The device's latest record; nullptr before its first.
  const PublishedRecord* Latest(unsigned device_id) const;

 private:
  std::map<unsigned, PublishedRecord> latest_;
};

}  // namespace services
