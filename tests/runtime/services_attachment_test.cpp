/*
 * Checks how a device is tied to the host services that carry out its operations. Attaching
 * returns a handle, and the binding ends with the handle, with the device or when other services
 * are attached. The recording hosts log the calls they get, so the tests see which host a device
 * reached. A device with no binding throws std::logic_error from its host operations.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "igntc.h"
#include "recording_services.h"
#include "runtime/device_services.h"

namespace {

// A host operation of the device reached the host.
bool Reaches(IGNTC& device, const RecordingServices& host) {
  // Counting from here lets a test ask several times about one host. Exactly one more call must
  // arrive, so a doubled call fails as well.
  const std::size_t before = host.Calls("Reset").size();
  device.Reset();
  return host.Calls("Reset").size() == before + 1;
}

TEST(ServicesAttachment, DeviceWithoutServicesRefusesHostCalls) {
  IGNTC device;
  EXPECT_THROW(device.RefreshStatus(), std::logic_error);
  EXPECT_THROW(device.Reset(), std::logic_error);
}

TEST(ServicesAttachment, EachDeviceReachesItsOwnServices) {
  RecordingServices first_host;
  RecordingServices second_host;
  IGNTC first;
  IGNTC second;
  const ServicesAttachment first_binding = AttachServices(first, first_host);
  const ServicesAttachment second_binding = AttachServices(second, second_host);

  first.RefreshStatus();
  EXPECT_EQ(first_host.Ops(), (std::vector<std::string>{"RefreshStatus", "ReadRegisters"}));
  EXPECT_TRUE(second_host.calls.empty());
  EXPECT_TRUE(Reaches(second, second_host));
  // Still the two calls of the refresh: the second device's reset did not land here.
  EXPECT_EQ(first_host.calls.size(), 2U);
}

TEST(ServicesAttachment, BindingLastsAsLongAsItsHandle) {
  RecordingServices host;
  IGNTC device;
  {
    ServicesAttachment binding = AttachServices(device, host);
    // The binding moves with the handle, so the emptied one must not end it a second time when
    // both go at the brace.
    const ServicesAttachment moved = std::move(binding);
    EXPECT_TRUE(Reaches(device, host));
  }
  EXPECT_THROW(device.Reset(), std::logic_error);
}

TEST(ServicesAttachment, LaterAttachReplacesTheFirstAndOutlivesItsHandle) {
  RecordingServices old_host;
  RecordingServices new_host;
  IGNTC device;
  // Held by pointer so that the old handle can end while the newer binding is in force.
  auto old_binding = std::make_unique<ServicesAttachment>(AttachServices(device, old_host));
  EXPECT_TRUE(Reaches(device, old_host));
  const ServicesAttachment new_binding = AttachServices(device, new_host);
  EXPECT_TRUE(Reaches(device, new_host));
  old_binding.reset();
  EXPECT_TRUE(Reaches(device, new_host));
  EXPECT_EQ(old_host.calls.size(), 1U);
}

// A binding changed on one thread holds for a thread that reached the device
// before.
TEST(ServicesAttachment, ChangeReachesOtherThreads) {
  RecordingServices old_host;
  RecordingServices new_host;
  IGNTC device;
  const ServicesAttachment old_binding = AttachServices(device, old_host);
  // The two promises fix the order: the other thread uses the old binding, this one attaches the
  // new host, then the other thread asks again. Attaching thus never overlaps a call on the
  // device.
  std::promise<void> reached;
  std::promise<void> rebound;
  std::thread other([&] {
    EXPECT_TRUE(Reaches(device, old_host));
    reached.set_value();
    rebound.get_future().wait();
    EXPECT_TRUE(Reaches(device, new_host));
  });
  reached.get_future().wait();
  const ServicesAttachment new_binding = AttachServices(device, new_host);
  rebound.set_value();
  other.join();
}

// A device built where a destroyed one lived starts without services, and the
// destroyed one's handle cannot end the new device's binding.
TEST(ServicesAttachment, DeviceGoingEndsItsBinding) {
  RecordingServices old_host;
  RecordingServices new_host;
  // Both devices are built in this storage, so they share one address and a binding looked up by
  // address alone would be mistaken for the new device's.
  alignas(IGNTC) unsigned char storage[sizeof(IGNTC)];

  auto* old_device = new (storage) IGNTC;
  auto old_binding = std::make_unique<ServicesAttachment>(AttachServices(*old_device, old_host));
  EXPECT_TRUE(Reaches(*old_device, old_host));
  old_device->~IGNTC();

  auto* new_device = new (storage) IGNTC;
  EXPECT_THROW(new_device->Reset(), std::logic_error);
  const ServicesAttachment new_binding = AttachServices(*new_device, new_host);
  old_binding.reset();
  EXPECT_TRUE(Reaches(*new_device, new_host));
  EXPECT_EQ(old_host.calls.size(), 1U);
  // Placement new needs the destructor called by hand. The new handle is still alive here and ends
  // after its device.
  new_device->~IGNTC();
}

}  // namespace
