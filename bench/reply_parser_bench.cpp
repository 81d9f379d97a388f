// Reassembling the largest reply of the cycle, block 248-314 (67 registers).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "rtu/crc16.h"
#include "rtu/reply_parser.h"

namespace {

// Builds a function 3 reply: slave, function, byte count, then each register high byte first, then
// the CRC. For 67 registers the byte count is 134 and the frame 139 bytes.
std::vector<std::uint8_t> ReplyFrame(const rtu::ReadRequest& request) {
  std::vector<std::uint8_t> frame = {request.slave, 3,
                                     static_cast<std::uint8_t>(2 * request.count)};
  for (std::uint16_t k = 0; k < request.count; ++k) {
    const auto value = static_cast<std::uint16_t>(230 + k);
    frame.push_back(static_cast<std::uint8_t>(value >> 8));
    frame.push_back(static_cast<std::uint8_t>(value & 0xFF));
  }
  // Makes room for the two CRC bytes; the length passed on leaves them out.
  frame.resize(frame.size() + 2);
  rtu::AppendCrc(frame.data(), frame.size() - 2);
  return frame;
}

void BM_ParseReply67(benchmark::State& state) {
  const rtu::ReadRequest request{1, 248, 67};
  const std::vector<std::uint8_t> frame = ReplyFrame(request);
  rtu::ReplyParser parser;
  for (auto _ : state) {
    // The request is announced anew each iteration, and the reply arrives in one piece.
    parser.Expect(request, false);
    parser.Push(frame.data(), frame.size());
    if (parser.Next().kind != rtu::ReplyParser::Event::Kind::kRegisters) {
      state.SkipWithError("the reply did not parse");
      break;
    }
    // Index 66 is the last of the 67 registers; using it keeps the compiler from dropping the
    // work.
    benchmark::DoNotOptimize(parser.Registers()[66]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_ParseReply67);

}  // namespace
