#include "mqtt/outbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

mqtt::Message Value(const std::string& payload) { return {"dev/1/values", payload, 0, false}; }
mqtt::Message Point(const std::string& id, const std::string& state) {
  return {"dev/1/points/" + id, state, 1, true};
}

std::vector<std::string> TakeAll(mqtt::Outbox& outbox) {
  std::vector<std::string> taken;
  while (const std::optional<mqtt::Message> message = outbox.Take()) {
    taken.push_back(message->topic.substr(6) + "=" + message->payload);
  }
  return taken;
}

TEST(Outbox, SendsInTheOrderPut) {
  mqtt::Outbox outbox(10);
  outbox.Put(Point("a", "raised"));
  outbox.Put(Value("1"));
  outbox.Put(Point("a", "cleared"));
  EXPECT_EQ(outbox.Waiting(), 3U);
  EXPECT_EQ(TakeAll(outbox),
            (std::vector<std::string>{"points/a=raised", "values=1", "points/a=cleared"}));
  EXPECT_EQ(outbox.Waiting(), 0U);
}

TEST(Outbox, DropsValuesBeforeAnyTransition) {
  mqtt::Outbox outbox(3);
  outbox.Put(Value("1"));
  outbox.Put(Point("a", "raised"));
  outbox.Put(Value("2"));
  outbox.Put(Point("b", "raised"));
  outbox.Put(Point("a", "cleared"));
  EXPECT_EQ(outbox.Dropped(), 2U);
  EXPECT_EQ(TakeAll(outbox),
            (std::vector<std::string>{"points/a=raised", "points/b=raised", "points/a=cleared"}));
}

// With only transitions waiting, the oldest goes; its topic's latest state is
// still sent, after what waits.
TEST(Outbox, ATransitionDroppedAtTheBoundStillLeavesTheLatestState) {
  mqtt::Outbox outbox(2);
  outbox.Put(Point("a", "raised"));
  outbox.Put(Point("b", "raised"));
  outbox.Put(Point("c", "raised"));
  EXPECT_EQ(outbox.Dropped(), 1U);
  EXPECT_EQ(TakeAll(outbox),
            (std::vector<std::string>{"points/b=raised", "points/c=raised", "points/a=raised"}));
}

// A reconnection owes the broker every retained topic's latest message,
// except the topics whose newer messages still wait: no stale state goes last.
TEST(Outbox, AReconnectionResendsRetainedStatesNotValues) {
  mqtt::Outbox outbox(10);
  outbox.Put(Point("a", "raised"));
  outbox.Put(Point("b", "raised"));
  outbox.Put(Value("1"));
  TakeAll(outbox);
  outbox.Put(Point("b", "cleared"));
  outbox.Reconnected();
  EXPECT_EQ(TakeAll(outbox), (std::vector<std::string>{"points/b=cleared", "points/a=raised"}));
  EXPECT_EQ(TakeAll(outbox), std::vector<std::string>{});
}

TEST(Outbox, UnconfirmedMessagesGoFirstInTheirOrder) {
  mqtt::Outbox outbox(10);
  outbox.Put(Point("a", "raised"));
  outbox.Put(Value("1"));
  outbox.Put(Point("a", "cleared"));
  std::vector<mqtt::Message> sent{*outbox.Take(), *outbox.Take()};
  outbox.GiveBack(sent);
  outbox.Reconnected();  // a's newest still waits: it is not owed twice
  EXPECT_EQ(TakeAll(outbox),
            (std::vector<std::string>{"points/a=raised", "values=1", "points/a=cleared"}));
}

}  // namespace
