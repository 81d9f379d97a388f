/*
 * Turns what devhost and the simulator write into values the tests can compare. Event lines become
 * JSON values, which are picked out by kind and whose hex records become bytes. Those bytes are
 * then checked against a register image or the simulator's serve log, block by block over
 * kReadBlocks. SocatLine stands apart and gives a test the two ends of a serial line.
 */
#include "devhost_harness.h"

#include <json/reader.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "record_word.h"
#include "register_map.h"

std::vector<std::string> DevhostCommand(const std::vector<std::string>& args) {
  return TargetCommand(IGNTC_DEVHOST_PATH, args);
}

Json::Value ParseEvent(const std::string& line) {
  Json::Value event;
  std::string errors;
  std::istringstream text(line);
  EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &event, &errors)) << line;
  return event;
}

std::vector<Json::Value> ReadEvents(const std::string& path) {
  std::ifstream file(path);
  std::vector<Json::Value> events;
  // A file that does not exist yet reads as no events, so a test may poll the path while devhost
  // is still starting.
  for (std::string line; std::getline(file, line);) {
    events.push_back(ParseEvent(line));
  }
  return events;
}

std::vector<Json::Value> EventsOf(const std::vector<Json::Value>& events, const std::string& kind) {
  std::vector<Json::Value> matching;
  for (const Json::Value& event : events) {
    if (event["event"].asString() == kind) {
      matching.push_back(event);
    }
  }
  return matching;
}

std::vector<std::string> ErrorsOfKind(const std::vector<Json::Value>& events,
                                      const std::string& kind) {
  std::vector<std::string> messages;
  for (const Json::Value& error : EventsOf(events, "error")) {
    if (error["kind"].asString() == kind) {
      messages.push_back(error["message"].asString());
    }
  }
  return messages;
}

std::vector<unsigned char> RecordOf(const Json::Value& publish) {
  const std::string hex = publish["record"].asString();
  std::vector<unsigned char> bytes;
  // Two digits make a byte: "0aff" gives 10 and 255. Comparing i + 1 keeps the empty string of an
  // event without a record out of the loop.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::vector<unsigned char> ExpectedRegisterBytes(const RegisterValues& image) {
  std::vector<unsigned char> bytes;
  for (const ReadBlock& block : kReadBlocks) {
    for (std::size_t k = 0; k < StoredCount(block); ++k) {
      const auto found = image.find(StoredRegister(block, k));
      // A register the image lacks counts as 0. The low byte goes first, so 0x1234 is stored as
      // 0x34, 0x12.
      const std::uint16_t value = found != image.end() ? found->second : 0;
      bytes.push_back(static_cast<unsigned char>(value & 0xFF));
      bytes.push_back(static_cast<unsigned char>(value >> 8));
    }
  }
  return bytes;
}

ServedBlocks ServeLogBlocks(const std::string& path, int slave) {
  ServedBlocks served;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    Json::Value reply;
    std::istringstream text(line);
    std::string errors;
    if (!Json::parseFromStream(Json::CharReaderBuilder(), text, &reply, &errors)) {
      continue;  // a line cut short when the simulator was stopped
    }
    if (slave != 0 && reply["slave"].asInt() != slave) {
      continue;
    }
    std::vector<std::uint16_t> values;
    for (const Json::Value& value : reply["values"]) {
      values.push_back(static_cast<std::uint16_t>(value.asUInt()));
    }
    // Equal replies collapse into one entry, while a block whose values changed keeps an entry for
    // each version.
    served[reply["start"].asInt()].insert(values);
  }
  return served;
}

// A block must match one reply as a whole, so registers mixed from two replies fail; different
// blocks may match replies of different times.
bool MadeOfServedBlocks(const std::vector<unsigned char>& record, const ServedBlocks& served) {
  for (const ReadBlock& block : kReadBlocks) {
    const auto replies = served.find(block.start);
    if (replies == served.end()) {
      return false;
    }
    bool found = false;
    for (const std::vector<std::uint16_t>& reply : replies->second) {
      // The size is settled first because the loop indexes the reply by distance from block.start:
      // register 5752 of a block at 5750 is reply[2].
      bool same = reply.size() == block.count;
      for (std::size_t k = 0; same && k < StoredCount(block); ++k) {
        const std::uint16_t word = RecordWord(record.data(), block.record_offset + 2 * k);
        same = word == reply[StoredRegister(block, k) - block.start];
      }
      if (same) {
        found = true;
        break;
      }
    }
    if (!found) {
      return false;
    }
  }
  return true;
}

SocatLine::SocatLine()
    : a_(TempPath("line-a")),
      b_(TempPath("line-b")),
      socat_({"socat", "pty,raw,echo=0,link=" + a_, "pty,raw,echo=0,link=" + b_}) {
  // The links appear only some time after socat starts. The wait ends after 500 steps of 10 ms,
  // about 5 s, even if one is still absent.
  for (int i = 0; i < 500 && (access(a_.c_str(), F_OK) != 0 || access(b_.c_str(), F_OK) != 0);
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

SocatLine::~SocatLine() { socat_.Finish(SIGTERM, std::chrono::seconds(5)); }
