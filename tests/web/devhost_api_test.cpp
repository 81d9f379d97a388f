// devhost --simulate with --events, --history and --http: what the API
// answers is what the events of the same run say, and the live stream is the
// file's lines in the file's order.
#include <gtest/gtest.h>
#include <json/value.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "devhost_harness.h"
#include "http_client.h"
#include "temp_dir.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The complete lines of the events file so far.
std::vector<std::string> EventLines(const std::string& path) {
  const std::string text = ReadBytes(path);
  std::vector<std::string> lines;
  for (std::size_t from = 0, newline; (newline = text.find('\n', from)) != std::string::npos;
       from = newline + 1) {
    lines.push_back(text.substr(from, newline - from));
  }
  return lines;
}

Json::Value ParseAnswer(const HttpAnswer& answer) {
  EXPECT_EQ(answer.status, 200) << answer.body;
  return ParseEvent(answer.body);
}

// What the API must say of a device, from the events of the run up to a
// round's end: the latest state, values, publish and battery check of the
// round, the points whose latest alarm event raised them, the errors by kind
// and the history events.
struct Expected {
  Json::Value state;
  Json::Value values;
  Json::Value publish;
  double battery = 0;
  std::map<std::string, Json::Value> raised;
  std::map<std::string, unsigned> errors;
  Json::Value last_error;
  unsigned stored = 0;
  Json::Value last_history;
};

Expected FromEvents(const std::vector<Json::Value>& events, unsigned device) {
  Expected expected;
  std::map<std::uint64_t, Json::Value> publishes;
  std::map<std::uint64_t, double> batteries;
  for (const Json::Value& event : events) {
    if (event["device"].asUInt() != device) {
      continue;
    }
    const std::string kind = event["event"].asString();
    if (kind == "state") {
      expected.state = event;
    } else if (kind == "values") {
      expected.values = event;
    } else if (kind == "publish") {
      publishes[event["round"].asUInt64()] = event;
    } else if (kind == "check" && event["id"].asString() == "IGNTC_battery") {
      batteries[event["round"].asUInt64()] = event["value"].asDouble();
    } else if (kind == "alarm" && event["state"].asString() == "raised") {
      expected.raised[event["id"].asString()] = event;
    } else if (kind == "alarm") {
      expected.raised.erase(event["id"].asString());
    } else if (kind == "error") {
      ++expected.errors[event["kind"].asString()];
      expected.last_error = event;
    } else if (kind == "history") {
      ++expected.stored;
      expected.last_history = event;
    }
  }
  const std::uint64_t round = expected.values["round"].asUInt64();
  expected.publish = publishes[round];
  expected.battery = batteries[round];
  return expected;
}

void ExpectDeviceAsEventsSay(const Json::Value& api, const Expected& expected) {
  EXPECT_EQ(api["state"], expected.state["state"]);
  EXPECT_EQ(api["time"], expected.state["time"]) << "since";
  EXPECT_EQ(api["round"], expected.values["round"]);
  EXPECT_EQ(api["last_round"], expected.publish["time"]);
  const Json::Value& values = expected.values["values"];
  EXPECT_EQ(api["values"].getMemberNames(), values.getMemberNames());
  for (const std::string& name : values.getMemberNames()) {
    EXPECT_DOUBLE_EQ(api["values"][name]["value"].asDouble(), values[name].asDouble()) << name;
    EXPECT_EQ(api["values"][name]["unit"], expected.values["units"][name]) << name;
  }
  EXPECT_NEAR(api["summary"]["battery"]["value"].asDouble(), expected.battery, 1e-3);
  std::map<std::string, Json::Value> points;
  for (const Json::Value& point : api["points"]) {
    points[point["id"].asString()] = point;
  }
  ASSERT_EQ(points.size(), expected.raised.size()) << api["points"].toStyledString();
  for (const auto& [id, alarm] : expected.raised) {
    const Json::Value& point = points[id];
    EXPECT_EQ(point["time"], alarm["time"]) << id;
    EXPECT_EQ(point["round"], alarm["round"]) << id;
    EXPECT_EQ(point["text"], alarm["description"]) << id;
    EXPECT_EQ(point["label"], alarm["label"]) << id;
  }
  EXPECT_EQ(api["errors"].size(), expected.errors.size()) << api["errors"].toStyledString();
  for (const auto& [kind, count] : expected.errors) {
    EXPECT_EQ(api["errors"][kind].asUInt(), count) << kind;
  }
  EXPECT_EQ(api["last_error"]["message"], expected.last_error["message"]);
  EXPECT_EQ(api["history"]["stored"].asUInt(), expected.stored);
  EXPECT_EQ(api["history"]["rows"], expected.last_history["rows"]);
  EXPECT_EQ(api["history"]["last"], expected.last_history["time"]);
}

// devhost polling the simulator every 1.5 s, its status server on a free
// loopback port.
class DevhostApi : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DEVHOST_SIMULATOR", SimulatorCommand().c_str(), 1);
    host_ = std::make_unique<ChildProcess>(
        DevhostCommand({"--simulate", "--interval", "1.5", "--events", events_, "--history",
                        dir_.File("history.db"), "--http", "0", "--plugin-log", "/dev/null"}));
    const std::regex address("status page at http://127\\.0\\.0\\.1:(\\d+)/");
    for (int i = 0; i < 30 && port_ == 0; ++i) {
      const std::optional<std::string> line = host_->ReadStderrLine(seconds(1));
      std::smatch found;
      if (line && std::regex_search(*line, found, address)) {
        port_ = static_cast<unsigned>(std::stoul(found[1]));
      }
    }
    ASSERT_NE(port_, 0U) << "no address on standard error";
  }
  void TearDown() override { host_->Finish(SIGTERM, seconds(10)); }

  // The lines of the file once its last one ends a round of at least
  // `round`; empty after 20 s.
  std::vector<std::string> AtARoundsEnd(std::uint64_t round) {
    for (int i = 0; i < 400; ++i) {
      const std::vector<std::string> lines = EventLines(events_);
      if (!lines.empty()) {
        const Json::Value last = ParseEvent(lines.back());
        if (last["event"] == "values" && last["round"].asUInt64() >= round) {
          return lines;
        }
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
    return {};
  }

  TempDir dir_;
  std::string events_ = dir_.File("events.jsonl");
  std::unique_ptr<ChildProcess> host_;
  unsigned port_ = 0;
};

// Fetched between two rounds (no event came while fetching): the device and
// the list agree with each other and with the events.
TEST_F(DevhostApi, TheApiSaysWhatTheEventsOfTheRunSay) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::vector<std::string> lines = AtARoundsEnd(3);
    ASSERT_FALSE(lines.empty()) << "no round ended";
    const Json::Value device = ParseAnswer(Get(port_, "/api/devices/1"));
    const Json::Value list = ParseAnswer(Get(port_, "/api/devices"));
    if (EventLines(events_).size() != lines.size()) {
      continue;  // the next round began
    }
    std::vector<Json::Value> events;
    for (const std::string& line : lines) {
      events.push_back(ParseEvent(line));
    }
    ExpectDeviceAsEventsSay(device, FromEvents(events, 1));
    ASSERT_EQ(list["devices"].size(), 1U);
    EXPECT_EQ(list["devices"][0], device);
    EXPECT_EQ(list["history"]["enabled"], true);
    EXPECT_EQ(list["history"]["waiting"], 0) << "each record is stored in its round";
    return;
  }
  FAIL() << "a new round began during every fetch";
}

// The stream, followed over three rounds, is a run of the file's lines
// without a gap, with ids counting up by one.
TEST_F(DevhostApi, TheEventStreamIsTheFilesLinesInOrder) {
  ASSERT_FALSE(AtARoundsEnd(1).empty());
  const int fd = Connect(port_);
  ASSERT_GE(fd, 0);
  const std::string request = "GET /api/events HTTP/1.1\r\nHost: x\r\n\r\n";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  timeval wait{0, 200000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string text;
  char buffer[65536];
  for (const auto end = std::chrono::steady_clock::now() + milliseconds(4500);
       std::chrono::steady_clock::now() < end;) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  std::vector<std::string> streamed;
  std::vector<std::uint64_t> ids;
  const std::regex entry("id: (\\d+)\ndata: ([^\n]*)\n\n");
  for (std::sregex_iterator at(text.begin(), text.end(), entry), end; at != end; ++at) {
    ids.push_back(std::stoull((*at)[1]));
    streamed.push_back((*at)[2]);
  }
  ASSERT_GE(streamed.size(), 20U) << text;
  for (std::size_t i = 1; i < ids.size(); ++i) {
    EXPECT_EQ(ids[i], ids[i - 1] + 1) << i;
  }
  const std::vector<std::string> lines = EventLines(events_);
  std::size_t first = 0;
  while (first < lines.size() && lines[first] != streamed.front()) {
    ++first;
  }
  ASSERT_LE(first + streamed.size(), lines.size()) << streamed.front();
  for (std::size_t i = 0; i < streamed.size(); ++i) {
    EXPECT_EQ(streamed[i], lines[first + i]) << i;
  }
}

}  // namespace
