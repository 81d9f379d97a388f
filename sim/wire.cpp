/*
 * Gives the relay two kinds of master-side wire behind one interface. The RTU wire leaves framing
 * to a RequestFramer and returns replies unchanged. The MBAP wire buffers the stream, cuts
 * requests out by the length in their header and rebuilds each as an RTU frame; Carry does the
 * reverse for the reply.
 */
#include "wire.h"

#include "mbtcp/mbap.h"
#include "rtu/crc16.h"
#include "rtu/modbus_codes.h"

namespace sim {
namespace {

class RtuWire final : public Wire {
 public:
  explicit RtuWire(std::chrono::nanoseconds silence) : framer_(silence) {}

  void Push(TimePoint now, const std::uint8_t* data, std::size_t length) override {
    framer_.Push(now, data, length);
  }
  std::optional<TimePoint> Deadline() const override { return framer_.Deadline(); }
  std::optional<RequestFrame> Take(TimePoint now) override { return framer_.Take(now); }
  bool Transparent() const override { return true; }
  std::vector<std::uint8_t> Carry(const RequestFrame& /*request*/,
                                  const std::vector<std::uint8_t>& reply) const override {
    return reply;
  }

 private:
  RequestFramer framer_;
};

class MbapWire final : public Wire {
 public:
  void Push(TimePoint now, const std::uint8_t* data, std::size_t length) override {
    buffer_.insert(buffer_.end(), data, data + length);
    last_byte_ = now;
  }
  // The header's length ends a request here, never a pause.
  std::optional<TimePoint> Deadline() const override { return std::nullopt; }

  // Cuts at most one request per call, so several that arrived together need repeated calls. An
  // incomplete one stays buffered until Push adds the rest.
  std::optional<RequestFrame> Take(TimePoint /*now*/) override {
    const std::optional<mbtcp::Header> header = mbtcp::ParseHeader(buffer_.data(), buffer_.size());
    if (!header) {
      return std::nullopt;
    }
    if (!header->Plausible()) {
      buffer_.clear();  // nothing marks where the next request starts
      return std::nullopt;
    }
    if (buffer_.size() < header->FrameLength()) {
      return std::nullopt;
    }
    const auto end = buffer_.begin() + static_cast<std::ptrdiff_t>(header->FrameLength());
    // The unit id and the PDU, as the gateway puts them on its line.
    RequestFrame frame{{buffer_.begin() + 6, end}, last_byte_, header->transaction};
    buffer_.erase(buffer_.begin(), end);
    // A 12-byte read request loses its first six bytes, keeps six and gains a CRC, which makes an
    // 8-byte RTU frame.
    frame.bytes.resize(frame.bytes.size() + rtu::kCrcLength);
    rtu::AppendCrc(frame.bytes.data(), frame.bytes.size() - rtu::kCrcLength);
    return frame;
  }

  bool Transparent() const override { return false; }

  std::vector<std::uint8_t> Carry(const RequestFrame& request,
                                  const std::vector<std::uint8_t>& reply) const override {
    // The reply must be at least as long as its CRC, because the subtraction is unsigned.
    return mbtcp::Frame(request.transaction, reply.data(), reply.size() - rtu::kCrcLength);
  }

 private:
  std::vector<std::uint8_t> buffer_;
  TimePoint last_byte_{};
};

}  // namespace

std::unique_ptr<Wire> MakeRtuWire(std::chrono::nanoseconds silence) {
  return std::make_unique<RtuWire>(silence);
}

std::unique_ptr<Wire> MakeMbapWire() { return std::make_unique<MbapWire>(); }

}  // namespace sim
