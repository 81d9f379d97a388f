#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim_harness.h"

// The devhost command line with args.
std::vector<std::string> DevhostCommand(const std::vector<std::string>& args);

// One event line; a failed expectation if it is not JSON.
Json::Value ParseEvent(const std::string& line);
// Every event of a JSON lines file, in order.
std::vector<Json::Value> ReadEvents(const std::string& path);
std::vector<Json::Value> EventsOf(const std::vector<Json::Value>& events, const std::string& kind);
// The messages of the error events of that kind, in order.
std::vector<std::string> ErrorsOfKind(const std::vector<Json::Value>& events,
                                      const std::string& kind);

// The record bytes of a publish event.
std::vector<unsigned char> RecordOf(const Json::Value& publish);

// Record bytes 4 to 279 as the polling cycle stores an image served whole.
std::vector<unsigned char> ExpectedRegisterBytes(const RegisterValues& image);

// Each block's registers as the simulator's serve log has them, by block start:
// the replies of `slave`, or of every slave for 0.
using ServedBlocks = std::map<int, std::set<std::vector<std::uint16_t>>>;
ServedBlocks ServeLogBlocks(const std::string& path, int slave = 0);

// Whether every block of the record is one of the served.
bool MadeOfServedBlocks(const std::vector<unsigned char>& record, const ServedBlocks& served);

// Two pseudo-terminals joined by socat, standing in for a serial line.
class SocatLine {
 public:
  SocatLine();
  ~SocatLine();
  const std::string& a() const { return a_; }
  const std::string& b() const { return b_; }

 private:
  std::string a_;
  std::string b_;
  ChildProcess socat_;
};
