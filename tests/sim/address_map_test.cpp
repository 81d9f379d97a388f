// Which addresses the simulator answers, seen by a libmodbus master.
#include <gtest/gtest.h>

#include <cerrno>

#include "sim_harness.h"

namespace {

// One read request and whether it must be answered as a whole; a range that is only partly served
// counts as not served.
struct AddressCase {
  std::uint16_t start;
  std::uint16_t count;
  bool served;
};

// Around every block edge: the block's first and last register, its neighbours
// and reads running over its end.
const AddressCase kAddressCases[] = {
    {12, 6, true},      {17, 1, true},   {11, 1, false},   {18, 1, false},   {16, 3, false},
    {0, 1, false},      {162, 2, true},  {163, 1, true},   {161, 2, false},  {164, 3, false},
    {167, 1, true},     {168, 1, false}, {248, 67, true},  {314, 1, true},   {247, 2, false},
    {314, 2, false},    {5750, 6, true}, {5756, 1, false}, {5862, 2, true},  {5864, 1, false},
    {5951, 49, true},   {5999, 1, true}, {5950, 2, false}, {6000, 1, false}, {6200, 25, true},
    {6225, 1, false},   {6247, 4, true}, {6250, 1, true},  {6251, 1, false}, {1000, 10, false},
    {5755, 108, false},
};

// The members depend on their order: the image is written to a file before the simulator starts
// with it, and the client needs the port of the running simulator.
class AddressMapTest : public testing::Test {
 protected:
  RegisterValues image_ = PatternImage();
  RunningSim sim_{{"--registers", WriteTempFile("image.json", ImageJson(image_))}};
  ModbusClient client_{sim_.port(), std::chrono::seconds(1)};
};

TEST_F(AddressMapTest, ServesExactlyTheControllersRegisters) {
  // For example, 17 alone is served and 18 alone is not, so the read of 3 registers from 16 must
  // fail although 16 and 17 exist.
  for (const AddressCase& c : kAddressCases) {
    const ModbusClient::Reading reading = client_.Read(c.start, c.count);
    if (c.served) {
      // Stops the test on a failed read, before its values are indexed.
      ASSERT_EQ(reading.error, 0) << c.start << "+" << c.count << ": "
                                  << modbus_strerror(reading.error);
      for (std::uint16_t i = 0; i < c.count; ++i) {
        EXPECT_EQ(reading.values[i], image_.at(static_cast<std::uint16_t>(c.start + i)));
      }
    } else {
      EXPECT_EQ(reading.error, EMBXILADD)
          << c.start << "+" << c.count << ": " << modbus_strerror(reading.error);
    }
  }
}

TEST_F(AddressMapTest, ServesOnlyReadsOfHoldingRegisters) {
  std::uint16_t value = 0;
  // Register 12 can be read as a holding register, so the refusals here are due to the kind of
  // request and not to the address.
  EXPECT_EQ(modbus_read_input_registers(client_.get(), 12, 1, &value), -1);
  EXPECT_EQ(errno, EMBXILADD);
  EXPECT_EQ(modbus_write_register(client_.get(), 12, 1), -1);
  EXPECT_EQ(errno, EMBXILADD);
  // The refused write of 1 must have left the register as it was.
  EXPECT_EQ(client_.Read(12, 1).values, std::vector<std::uint16_t>{image_.at(12)});
}

TEST_F(AddressMapTest, IgnoresOtherSlaves) {
  ModbusClient other(sim_.port(), std::chrono::milliseconds(300), 2);
  // A request for slave 2 gets silence, not an exception reply. The read after it shows that the
  // simulator still answers its own address.
  EXPECT_EQ(other.Read(12, 1).error, ETIMEDOUT);
  EXPECT_EQ(client_.Read(12, 1).error, 0);
}

}  // namespace
