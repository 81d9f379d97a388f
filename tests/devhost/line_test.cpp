#include "hosting/line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frames.h"
#include "hosting/serial_transport.h"
#include "serial/line_timing.h"
#include "test_terminal.h"

namespace {

using hosting::Line;
using hosting::LineAttachment;
using hosting::SerialTransport;
using TimePoint = rtu::TimePoint;

const TimePoint kStart = TimePoint{} + std::chrono::hours(1);

// Writes what the line tells it into a log the test keeps, so a call after
// the client is gone would still show.
class LoggingClient final : public hosting::LineClient {
 public:
  LoggingClient(std::vector<std::string>& log, std::string name)
      : log_(log), name_(std::move(name)) {}

  void OnBytes(TimePoint now, const std::uint8_t* data, std::size_t length) override {
    log_.push_back(name_ + " bytes");
    place.Feed(now, data, length);
  }
  void OnReply(const rtu::Reply& /*reply*/) override { log_.push_back(name_ + " reply"); }
  void OnFailure(const rtu::Failure& failure) override {
    log_.push_back(name_ + " " + rtu::FaultName(failure.fault));
  }
  void OnPortState(rtu::TimePoint /*now*/, const std::string& message) override {
    log_.push_back(name_ + " port " + message);
  }

  LineAttachment place;

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

class LineTest : public ::testing::Test {
 protected:
  LineTest() { line->Open(); }

  // A client of the given name, attached to the line.
  LoggingClient& Attach(std::optional<LoggingClient>& client, const std::string& name) {
    client.emplace(log, name);
    client->place = line->Attach(*client);
    return *client;
  }

  TestTerminal terminal;
  std::optional<Line> line{
      std::in_place, std::make_unique<SerialTransport>(terminal.Path(), rtu::LineSettings{}.format),
      rtu::LineSettings{}};
  std::vector<std::string> log;
};

TEST_F(LineTest, ClientGoneBeforeItsLineIsNotCalled) {
  std::optional<LoggingClient> gone;
  std::optional<LoggingClient> stays;
  Attach(gone, "gone");
  Attach(stays, "stays");
  gone.reset();
  line->OnReadable(kStart, true);  // a hang-up: every client is told
  EXPECT_EQ(log, (std::vector<std::string>{"stays port lost " + terminal.Path() + ": hang-up"}));
}

TEST_F(LineTest, ClientOutlivingItsLineIsAttachedToNothing) {
  std::optional<LoggingClient> client;
  Attach(client, "client");
  ASSERT_TRUE(client->place.IsOpen());
  ASSERT_TRUE(client->place.Submit(1, 0, 2));
  line.reset();
  EXPECT_FALSE(client->place.IsOpen());
  EXPECT_FALSE(client->place.Submit(1, 0, 2));
  const std::uint8_t byte = 0;
  EXPECT_FALSE(client->place.WriteRaw(kStart, &byte, 1));
  EXPECT_EQ(client->place.Counters(1).requests_sent, 0U);
  client.reset();
  EXPECT_TRUE(log.empty());
}

TEST_F(LineTest, DetachingForgetsTheClientsRequests) {
  std::optional<LoggingClient> gone;
  std::optional<LoggingClient> stays;
  Attach(gone, "gone");
  Attach(stays, "stays");
  ASSERT_TRUE(gone->place.Submit(1, 0, 2));
  ASSERT_TRUE(gone->place.Submit(1, 10, 2));
  ASSERT_TRUE(stays->place.Submit(2, 0, 2));
  line->OnTimer(kStart);
  ASSERT_EQ(terminal.Receive(8), RequestBytes({1, 0, 2}));
  gone.reset();

  // The reply to the detached client's request reaches the master alone.
  terminal.Send(RegisterReply(1, {5, 6}));
  const rtu::TimePoint replied = kStart + std::chrono::milliseconds(30);
  const rtu::TimePoint quiet = replied + serial::InterFrameSilence(rtu::LineSettings{}.format);
  DeliverAt(*line, replied, [&] { return line->NextDeadline() == quiet; });
  line->OnTimer(quiet);
  EXPECT_EQ(stays->place.Counters(1).replies_received, 1U);
  EXPECT_EQ(terminal.Receive(8), RequestBytes({2, 0, 2}));
  terminal.Send(RegisterReply(2, {7, 8}));
  const rtu::TimePoint replied_again = quiet + std::chrono::milliseconds(30);
  const rtu::TimePoint quiet_again =
      replied_again + serial::InterFrameSilence(rtu::LineSettings{}.format);
  DeliverAt(*line, replied_again, [&] { return line->NextDeadline() == quiet_again; });
  line->OnTimer(quiet_again);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "stays reply");
  for (const std::string& entry : log) {
    EXPECT_EQ(entry.rfind("stays ", 0), 0U) << entry;
  }
  // Nothing is left of the detached client's second read.
  EXPECT_FALSE(line->NextDeadline().has_value());
}

// The rest of a reply is not watched for while it cannot all have come;
// the line reads it when its time comes, and before the reply's time-out
// when the loop is late.
TEST_F(LineTest, ADeadlineFollowsTheRequestsOfItsClients) {
  // The loop asks for it at every pass; a request queued or forgotten since changes it.
  std::optional<LoggingClient> client;
  Attach(client, "client");
  EXPECT_EQ(line->NextDeadline(), std::nullopt);
  ASSERT_TRUE(client->place.Submit(1, 0, 4));
  ASSERT_NE(line->NextDeadline(), std::nullopt);
  EXPECT_LE(*line->NextDeadline(), kStart);
  client->place.Cancel();
  EXPECT_EQ(line->NextDeadline(), std::nullopt);
  ASSERT_TRUE(client->place.Submit(1, 0, 4));
  line->OnTimer(kStart);
  EXPECT_EQ(terminal.Receive(8), RequestBytes({1, 0, 4}));
  EXPECT_GT(*line->NextDeadline(), kStart) << "the reply's time-out, after the request sent";
}

TEST_F(LineTest, TheRestOfAReplyIsReadBeforeItsTimeOut) {
  const rtu::LineSettings settings;
  const Bytes reply = RegisterReply(1, {5, 6, 7, 8});  // 13 bytes
  for (const bool loop_late : {false, true}) {
    SCOPED_TRACE(loop_late ? "the loop is late" : "on time");
    std::optional<LoggingClient> client;
    Attach(client, "client");
    ASSERT_TRUE(client->place.Submit(1, 0, 4));
    const rtu::TimePoint sent = kStart + std::chrono::seconds(loop_late ? 10 : 0);
    line->OnTimer(sent);
    ASSERT_EQ(terminal.Receive(8), RequestBytes({1, 0, 4}));
    const rtu::TimePoint heard = sent + std::chrono::milliseconds(30);
    terminal.Send(Bytes(reply.begin(), reply.begin() + 3));
    DeliverAt(*line, heard, [&] { return !line->Watched(heard); });
    ASSERT_FALSE(line->Watched(heard));
    const rtu::TimePoint rest = heard + serial::TransferTime(settings.format, 10);
    EXPECT_EQ(line->NextDeadline(), rest);
    EXPECT_TRUE(line->Watched(rest));

    terminal.Send(Bytes(reply.begin() + 3, reply.end()));
    ASSERT_TRUE(WaitReadable(*line));
    // Late, the loop's next pass is at the reply's deadline, long after the rest came.
    const rtu::TimePoint read_at =
        loop_late ? heard + serial::TransferTime(settings.format, 13) + settings.byte_timeout
                  : rest;
    line->OnTimer(read_at);
    EXPECT_TRUE(line->Watched(read_at)) << "the answer is held: later bytes are watched for";
    line->OnTimer(read_at + serial::InterFrameSilence(settings.format));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "client reply");
    log.clear();
  }
}

}  // namespace
