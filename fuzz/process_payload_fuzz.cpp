// The polling cycle over any sequence of replies (kind, count, register
// values) with new rounds started between them. A reply is stored only when it
// is the one asked for; it changes no byte outside its block, and the next
// read the device asks for is always the block of its poll step.
#include <cstddef>
#include <cstdint>

#include "byte_reader.h"
#include "counting_services.h"
#include "fuzz_check.h"
#include "igntc.h"
#include "quiet_stdout.h"
#include "record_bytes.h"
#include "record_word.h"
#include "register_map.h"
#include "runtime/device_services.h"

namespace {

constexpr std::size_t kStampOffset = offsetof(Igntc_Data_t, time_stamp);

bool InRange(int poll_step) {
  return poll_step >= 1 && poll_step <= static_cast<int>(kReadBlockCount);
}

// The device asked for the block of its current step.
void CheckRequest(const IGNTC& device, const CountingServices& host) {
  FUZZ_CHECK(InRange(device.poll_step));
  const ReadBlock& block = kReadBlocks[static_cast<std::size_t>(device.poll_step) - 1];
  FUZZ_CHECK(host.last_read_start == block.start);
  FUZZ_CHECK(host.last_read_count == block.count);
}

void CheckStored(const ReadBlock& block, const std::uint16_t* regs, const RecordBytes& after) {
  for (std::size_t k = 0; k < StoredCount(block); ++k) {
    const std::uint16_t stored = RecordWord(after.data(), block.record_offset + 2 * k);
    FUZZ_CHECK(stored == regs[StoredRegister(block, k) - block.start]);
  }
}

// One reply: checks what changed in the record against what the step allowed.
void Reply(IGNTC& device, CountingServices& host, int kind, unsigned count) {
  const int step = device.poll_step;
  const RecordBytes before = BytesOf(device.data);
  const int reads = host.reads;
  const int result = device.process_payload(static_cast<SPModbus::tab_type>(kind), count);
  const RecordBytes after = BytesOf(device.data);

  const bool expected = InRange(step) && kind == SPModbus::tab_holding_registers &&
                        count == kReadBlocks[static_cast<std::size_t>(step) - 1].count;
  if (!expected) {
    FUZZ_CHECK(result == 1);
    FUZZ_CHECK(device.poll_step == step);
    FUZZ_CHECK(host.reads == reads);
    FUZZ_CHECK(after == before);
    return;
  }
  const ReadBlock& block = kReadBlocks[static_cast<std::size_t>(step) - 1];
  const std::size_t first = block.record_offset;
  const std::size_t end = first + 2 * StoredCount(block);
  const bool last = static_cast<std::size_t>(step) == kReadBlockCount;
  for (std::size_t i = 0; i < after.size(); ++i) {
    const bool in_block = i >= first && i < end;
    const bool restamped = last && i >= kStampOffset;
    FUZZ_CHECK(in_block || restamped || after[i] == before[i]);
  }
  CheckStored(block, device.reg_buf, after);
  if (last) {
    FUZZ_CHECK(result == 0);
    FUZZ_CHECK(device.data_ready);
    FUZZ_CHECK(host.reads == reads);
    return;
  }
  FUZZ_CHECK(result == 1);
  FUZZ_CHECK(device.poll_step == step + 1);
  FUZZ_CHECK(host.reads == reads + 1);
  CheckRequest(device, host);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStdout();
  return 0;
}

// Input: a sequence of operations. 0xFF starts a new round; any other byte is a
// reply, of holding registers below 0xC0 and of kinds -2..60 above, followed by
// a count and count values. Counts run past the largest read, so oversized
// replies are tried too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader input(data, size);
  CountingServices host;
  IGNTC device;
  const ServicesAttachment attachment = AttachServices(device, host);
  while (!input.Done()) {
    const std::uint8_t op = input.Byte();
    if (op == 0xFF) {
      FUZZ_CHECK(device.RefreshStatus() == 1);
      FUZZ_CHECK(device.poll_step == 1);
      CheckRequest(device, host);
      continue;
    }
    const unsigned count = input.Byte() % (SPModbus::kMaxRegisters + 6);
    for (unsigned i = 0; i < count && i < SPModbus::kMaxRegisters; ++i) {
      device.reg_buf[i] = input.Word();
    }
    const int kind = op < 0xC0 ? SPModbus::tab_holding_registers : op - 0xC0 - 2;
    Reply(device, host, kind, count);
  }
  return 0;
}
