/*
 * Walks kReadBlocks one request at a time. RefreshStatus asks for the first block; process_payload
 * stores each matching reply and asks for the next, then calls RoundDone after the last. poll_step
 * carries the 1-based number of the awaited block between calls.
 */
#include <cstring>

#include "igntc.h"
#include "register_map.h"

namespace {

void StoreBlock(const ReadBlock& block, const std::uint16_t* regs, Igntc_Data_t& record) {
  auto* bytes = reinterpret_cast<unsigned char*>(&record) + block.record_offset;
  if (block.kept == nullptr) {
    std::memcpy(bytes, regs, block.count * sizeof *regs);
    return;
  }
  for (std::size_t k = 0; k < block.kept_count; ++k) {
    // Kept entries are register numbers: 167 in a block starting at 162 would be regs[5].
    const std::uint16_t value = regs[block.kept[k] - block.start];
    std::memcpy(bytes + 2 * k, &value, sizeof value);
  }
}

}  // namespace

int IGNTC::RefreshStatus() {
  SMDSPDevice::RefreshStatus();
  poll_step = 1;
  modbus_read_registers(kReadBlocks[0].start, kReadBlocks[0].count);
  return 1;
}

int IGNTC::process_payload(tab_type kind, unsigned count) {
  if (poll_step < 1 || poll_step > static_cast<int>(kReadBlockCount)) {
    return 1;
  }
  const auto step = static_cast<std::size_t>(poll_step);
  // Checked, so a step the test above let through throws instead of reading
  // outside the table.
  const ReadBlock& block = kReadBlocks.at(step - 1);
  // A reply that does not match leaves the record and poll_step as they are.
  if (kind != tab_holding_registers || count != block.count) {
    return 1;
  }
  StoreBlock(block, reg_buf, data);
  if (step == kReadBlockCount) {
    RoundDone();
    return 0;
  }
  // step is 1-based, so kReadBlocks[step] is already the next block.
  poll_step = static_cast<int>(step + 1);
  modbus_read_registers(kReadBlocks[step].start, kReadBlocks[step].count);
  return 1;
}
