/*
 * Feeds reply bytes to the parser in different pieces and checks the events that come out: a good
 * reply, an exception, or bytes dropped with a fault. Expect names the request and discards what
 * was left, Push adds bytes, and Next is then called until it needs more. The fixture's Feed runs
 * that loop, turns events into names and copies the registers when a reply is complete. Tests that
 * need byte counts call the parser themselves.
 */
#include "rtu/reply_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frames.h"
#include "rtu/fault.h"

namespace {

using Event = rtu::ReplyParser::Event;
using rtu::Fault;

// The published request and reply: three registers at 107 of slave 17.
const rtu::ReadRequest kRequest = {0x11, 0x006B, 3};
const std::vector<std::uint16_t> kValues = {0xAE41, 0x5652, 0x4340};
// Slave, function, a byte count of 6, three registers with the high byte first, then the CRC: 11
// bytes, to which the cut points below refer.
const Bytes kReply = {0x11, 0x03, 0x06, 0xAE, 0x41, 0x56, 0x52, 0x43, 0x40, 0x49, 0xAD};

std::string Name(const Event& event) {
  switch (event.kind) {
    case Event::Kind::kNeedMore:
      return "need-more";
    case Event::Kind::kRegisters:
      return "registers";
    case Event::Kind::kException:
      return "exception " + std::to_string(event.exception_code);
    case Event::Kind::kDropped:
      break;
  }
  return rtu::FaultName(event.fault);
}

class ReplyParserTest : public testing::Test {
 protected:
  void Expect(const rtu::ReadRequest& request = kRequest, bool echo = false) {
    parser.Expect(request, echo);
    // Registers() gives a bare pointer, so Feed needs the count of the request to know how many
    // values to copy.
    expected_count = request.count;
  }

  // Pushes the bytes in pieces ending at the cut points and returns the events in order;
  // a run of one drop kind split over several pushes reads as one.
  std::vector<std::string> Feed(const Bytes& bytes, std::vector<std::size_t> cuts = {}) {
    // The end is a cut as well, so an empty list pushes everything in one piece. Cuts must ascend
    // and stay within the bytes, or `cut - from` wraps round.
    cuts.push_back(bytes.size());
    std::vector<std::string> events;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
      parser.Push(bytes.data() + from, cut - from);
      from = cut;
      for (Event event = parser.Next(); event.kind != Event::Kind::kNeedMore;
           event = parser.Next()) {
        if (event.kind == Event::Kind::kRegisters) {
          // Copied at once, before a later Push or Next can change what the pointer shows.
          registers.assign(parser.Registers(), parser.Registers() + expected_count);
        }
        // The comparison goes by name, so two equal events in a row merge whatever their kind.
        if (events.empty() || events.back() != Name(event)) {
          events.push_back(Name(event));
        }
      }
    }
    return events;
  }

  // Stops short of the size because Feed adds the last cut itself: 11 bytes give the cuts 1 to 10.
  static std::vector<std::size_t> EveryByte(const Bytes& bytes) {
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
      cuts.push_back(cut);
    }
    return cuts;
  }

  rtu::ReplyParser parser;
  std::uint16_t expected_count = 0;
  std::vector<std::uint16_t> registers;  // of the last good reply
};

TEST_F(ReplyParserTest, DecodesPublishedReplyToNativeValues) {
  Expect();
  EXPECT_EQ(Feed(kReply), std::vector<std::string>{"registers"});
  EXPECT_EQ(registers, kValues);
}

TEST_F(ReplyParserTest, ReassemblesReplySplitAnywhere) {
  // Cuts 1 and 2 split the header, 3 ends it, 4 splits the first register, 9 parts the values from
  // the CRC and 10 splits the CRC.
  const std::vector<std::vector<std::size_t>> kCuts = {
      {1}, {2}, {3}, {4}, {9}, {10}, {1, 2}, {3, 5, 10}, EveryByte(kReply)};
  for (const auto& cuts : kCuts) {
    SCOPED_TRACE(testing::PrintToString(cuts));
    Expect();
    registers.clear();
    EXPECT_EQ(Feed(kReply, cuts), std::vector<std::string>{"registers"});
    EXPECT_EQ(registers, kValues);
  }
}

TEST_F(ReplyParserTest, LongestReplyFitsInOneFrame) {
  const std::vector<std::uint16_t> values(rtu::kMaxReadRegisters, 0x8001);
  Expect({1, 0, rtu::kMaxReadRegisters});
  EXPECT_EQ(Feed(RegisterReply(1, values)), std::vector<std::string>{"registers"});
  EXPECT_EQ(registers, values);
}

TEST_F(ReplyParserTest, ExceptionReplyIsAnAnswer) {
  Expect({0x01, 0, 10});
  EXPECT_EQ(Feed({0x01, 0x83, 0x02, 0xC0, 0xF1}), std::vector<std::string>{"exception 2"});
}

TEST_F(ReplyParserTest, IncompleteFrameWaitsAndClearReturnsItsBytes) {
  Expect();
  const Bytes partial(kReply.begin(), kReply.end() - 1);
  EXPECT_TRUE(Feed(partial).empty());
  // Clear gives up the ten bytes held and returns their number, so the last byte that follows has
  // no frame to complete.
  EXPECT_EQ(parser.Clear(), partial.size());
  EXPECT_TRUE(Feed({kReply.back()}).empty()) << "the tail alone is no reply";
}

struct RejectCase {
  const char* name;
  Bytes before;  // sent ahead of the good reply
  std::vector<std::string> events;
};

// The good reply follows directly, so a row shows whether the parser finds the start of a frame
// again. Noise that ends in 0x11 puts the slave's address twice in a row, and 05 03 F0 claims 240
// data bytes, which the parser must not wait for.
const std::vector<RejectCase> kRejectCases = {
    {"bad crc", Corrupted(kReply, 4), {"bad crc", "garbage", "registers"}},
    {"wrong slave", RegisterReply(0x12, kValues), {"reply of another slave", "registers"}},
    {"wrong function",
     RegisterReply(0x11, kValues, rtu::function::kReadInputRegisters),
     {"reply to another function", "registers"}},
    {"exception to another function",
     WithCrc({0x11, 0x84, 0x02}),
     {"reply to another function", "registers"}},
    {"wrong byte count", RegisterReply(0x11, {1, 2}), {"wrong byte count", "registers"}},
    {"garbage before", {0xFF, 0x00, 0x11, 0x42}, {"garbage", "registers"}},
    {"garbage between frames",
     Concat({RegisterReply(0x12, kValues), {0x00, 0xFF, 0x11}}),
     {"reply of another slave", "garbage", "registers"}},
    {"noise claiming a long frame", {0x05, 0x03, 0xF0}, {"garbage", "registers"}},
    {"our own request without echo mode", RequestBytes(kRequest), {"garbage", "registers"}},
};

TEST_F(ReplyParserTest, DropsWhatIsNotTheReplyAndStillFindsIt) {
  for (const RejectCase& test : kRejectCases) {
    const Bytes bytes = Concat({test.before, kReply});
    for (const bool byte_at_a_time : {false, true}) {
      SCOPED_TRACE(std::string(test.name) + (byte_at_a_time ? ", byte at a time" : ", whole"));
      Expect();
      registers.clear();
      EXPECT_EQ(Feed(bytes, byte_at_a_time ? EveryByte(bytes) : std::vector<std::size_t>{}),
                test.events);
      EXPECT_EQ(registers, kValues);
    }
  }
}

TEST_F(ReplyParserTest, DroppedCountsCoverTheDroppedBytes) {
  Expect();
  const Bytes bytes = Concat({{0xFF, 0x00}, RegisterReply(0x12, kValues), kReply});
  parser.Push(bytes.data(), bytes.size());
  std::size_t dropped = 0;
  for (Event event = parser.Next(); event.kind == Event::Kind::kDropped; event = parser.Next()) {
    dropped += event.dropped;
  }
  // Two bytes of noise and eleven of the other slave's reply: the drops may be split over several
  // events, but must add up to 24 - 11 = 13.
  EXPECT_EQ(dropped, bytes.size() - kReply.size());
}

TEST_F(ReplyParserTest, EchoModeReadsBackTheRequestFirst) {
  const Bytes bytes = Concat({RequestBytes(kRequest), kReply});
  // The echo is eight bytes long: cut 8 falls on the seam, and cut 9 delivers the reply's first
  // byte together with the echo.
  for (const auto& cuts :
       std::vector<std::vector<std::size_t>>{{}, {3}, {8}, {9}, EveryByte(bytes)}) {
    SCOPED_TRACE(testing::PrintToString(cuts));
    Expect(kRequest, true);
    registers.clear();
    EXPECT_EQ(Feed(bytes, cuts), std::vector<std::string>{"registers"});
    EXPECT_EQ(registers, kValues);
  }
}

TEST_F(ReplyParserTest, EchoMismatchDropsTheMatchedPrefix) {
  const Bytes echo = Corrupted(RequestBytes(kRequest), 5);
  Expect(kRequest, true);
  parser.Push(echo.data(), echo.size());
  const Event event = parser.Next();
  EXPECT_EQ(Name(event), "echo mismatch");
  // Bytes 0 to 4 match the request and byte 5 does not, so five are dropped and the differing byte
  // is not among them.
  EXPECT_EQ(event.dropped, 5U);
}

TEST_F(ReplyParserTest, MissingEchoIsAMismatch) {
  Expect(kRequest, true);
  // The reply shares its first two bytes with the request and differs in the third, 0x06 against
  // 0x00. More events may follow, so just the first is checked.
  EXPECT_EQ(Feed(kReply).front(), "echo mismatch");
}

TEST_F(ReplyParserTest, ExpectDiscardsBytesOfThePreviousRequest) {
  Expect();
  // Header and first register of a reply; if they were kept, they would stand in front of the new
  // reply and spoil it.
  Feed(Bytes(kReply.begin(), kReply.begin() + 5));
  Expect();
  EXPECT_EQ(Feed(kReply), std::vector<std::string>{"registers"});
}

}  // namespace

namespace {

// Until the header names the reply's length, an answer may be an exception
// of five bytes.
TEST_F(ReplyParserTest, MissingCountsTheRestOfTheShortestAnswer) {
  // After the slave alone 5 - 1 = 4 bytes are missing, after the header 11 - 3 = 8, after an
  // exception's header 5 - 3 = 2. Zero means there is no rest to wait for: nothing received, an
  // answer complete, bytes that cannot begin the expected one, or an echo still awaited.
  const struct {
    const char* name;
    Bytes bytes;
    bool echo;
    std::size_t missing;
  } kCases[] = {
      {"nothing yet", {}, false, 0},
      {"the slave", {0x11}, false, 4},
      {"slave and function", {0x11, 0x03}, false, 3},
      {"the header", {0x11, 0x03, 0x06}, false, 8},
      {"all but the CRC's last byte", Bytes(kReply.begin(), kReply.end() - 1), false, 1},
      {"the whole reply", kReply, false, 0},
      {"an exception's slave and function", {0x11, 0x83}, false, 3},
      {"an exception's header", {0x11, 0x83, 0x02}, false, 2},
      {"a whole exception", {0x11, 0x83, 0x02, 0xC1, 0x34}, false, 0},
      {"another function", {0x11, 0x04}, false, 0},
      {"another slave", {0x12}, false, 0},
      {"another slave's header", {0x12, 0x03, 0x06}, false, 0},
      {"a wrong byte count", {0x11, 0x03, 0x08}, false, 0},
      {"noise before the header", {0x00, 0x11, 0x03, 0x06}, false, 0},
      {"the echo awaited", {0x11, 0x03, 0x00}, true, 0},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    Expect(kRequest, test.echo);
    // Next is not called in between, so Missing judges the bytes just as they were pushed. The
    // empty row pushes a length of zero.
    parser.Push(test.bytes.data(), test.bytes.size());
    EXPECT_EQ(parser.Missing(), test.missing);
  }
}

}  // namespace
