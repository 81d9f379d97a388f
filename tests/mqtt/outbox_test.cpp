#include "mqtt/outbox.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The latest message of each point, as the publisher keeps it: slot = point.
class LatestStates : public mqtt::RetainedSource {
 public:
  std::uint32_t Slots() const override { return static_cast<std::uint32_t>(latest_.size()); }
  std::optional<mqtt::Message> Latest(std::uint32_t slot) const override {
    return slot < latest_.size() ? std::optional<mqtt::Message>(latest_[slot]) : std::nullopt;
  }
  std::size_t Bytes() const override { return bytes; }
  bool IsDiscovery(std::uint32_t slot) const override {
    return slot < latest_.size() && latest_[slot].topic.rfind("homeassistant/", 0) == 0;
  }

  mqtt::Message Point(const std::string& id, const std::string& state) {
    return Retained("dev/1/points/" + id, state);
  }
  mqtt::Message Config(const std::string& id, const std::string& config) {
    return Retained("homeassistant/binary_sensor/dev/1_" + id + "/config", config);
  }

  std::size_t bytes = 0;

 private:
  mqtt::Message Retained(const std::string& topic, const std::string& payload) {
    const auto [entry, added] = slots_.emplace(topic, static_cast<std::uint32_t>(latest_.size()));
    if (added) {
      latest_.emplace_back();
    }
    latest_[entry->second] = {topic, payload, 1, true, entry->second};
    return latest_[entry->second];
  }

  std::map<std::string, std::uint32_t> slots_;
  std::vector<mqtt::Message> latest_;
};

mqtt::Message Value(const std::string& payload) { return {"dev/1/values", payload, 0, false}; }

class OutboxTest : public ::testing::Test {
 protected:
  mqtt::Outbox Make(std::size_t messages, std::size_t bytes = 1 << 20) {
    return mqtt::Outbox({messages, bytes}, latest_);
  }
  mqtt::Message Point(const std::string& id, const std::string& state) {
    return latest_->Point(id, state);
  }
  static std::vector<std::string> TakeAll(mqtt::Outbox& outbox) {
    std::vector<std::string> taken;
    while (const std::optional<mqtt::Message> message = outbox.Take()) {
      taken.push_back(message->topic.substr(6) + "=" + message->payload);
    }
    return taken;
  }

  std::shared_ptr<LatestStates> latest_ = std::make_shared<LatestStates>();
};

TEST_F(OutboxTest, SendsInTheOrderPut) {
  mqtt::Outbox outbox = Make(10);
  outbox.Put(Point("a", "raised"));
  outbox.Put(Value("1"));
  outbox.Put(Point("a", "cleared"));
  EXPECT_EQ(outbox.Waiting(), 3U);
  EXPECT_EQ(TakeAll(outbox),
            (std::vector<std::string>{"points/a=raised", "values=1", "points/a=cleared"}));
  EXPECT_EQ(outbox.Waiting(), 0U);
}

TEST_F(OutboxTest, DropsValuesBeforeAnyTransition) {
  mqtt::Outbox outbox = Make(3);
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
TEST_F(OutboxTest, ATransitionDroppedAtTheBoundStillLeavesTheLatestState) {
  mqtt::Outbox outbox = Make(2);
  outbox.Put(Point("a", "raised"));
  outbox.Put(Point("b", "raised"));
  outbox.Put(Point("c", "raised"));
  EXPECT_EQ(outbox.Dropped(), 1U);
  EXPECT_EQ(TakeAll(outbox),
            (std::vector<std::string>{"points/b=raised", "points/c=raised", "points/a=raised"}));
}

// A reconnection owes the broker every retained topic's latest message,
// except the topics whose newer messages still wait: no stale state goes last.
TEST_F(OutboxTest, AReconnectionResendsRetainedStatesNotValues) {
  mqtt::Outbox outbox = Make(10);
  outbox.Put(Point("a", "raised"));
  outbox.Put(Point("b", "raised"));
  outbox.Put(Value("1"));
  TakeAll(outbox);
  outbox.Put(Point("b", "cleared"));
  outbox.Reconnected();
  EXPECT_EQ(outbox.Waiting(), 2U) << "b waits, a is owed";
  EXPECT_EQ(TakeAll(outbox), (std::vector<std::string>{"points/b=cleared", "points/a=raised"}));
  EXPECT_EQ(TakeAll(outbox), std::vector<std::string>{});
}

// Home Assistant's birth message: it forgot the configurations, not the
// points, which the broker keeps and hands it when it subscribes.
TEST_F(OutboxTest, HomeAssistantsBirthOwesTheConfigurationsAgainNotThePoints) {
  mqtt::Outbox outbox = Make(10);
  outbox.Put(latest_->Config("a", "{a}"));
  outbox.Put(latest_->Config("b", "{b}"));
  outbox.Put(Point("a", "raised"));
  TakeAll(outbox);
  outbox.Put(latest_->Config("b", "{b2}"));
  outbox.Rediscover();
  EXPECT_EQ(outbox.Waiting(), 2U) << "b waits, a is owed";
  const std::vector<mqtt::Message> sent = {*outbox.Take(), *outbox.Take()};
  EXPECT_EQ(sent[0].payload, "{a}");
  EXPECT_EQ(sent[1].payload, "{b2}");
  EXPECT_FALSE(outbox.Take()) << "no point";
}

// A subscriber learns an entity before its values: owed configurations go
// ahead of what waits, owed points after it.
TEST_F(OutboxTest, OwedConfigurationsGoBeforeWhatWaits) {
  mqtt::Outbox outbox = Make(10);
  const std::uint32_t point = Point("a", "raised").slot;
  const std::uint32_t config = latest_->Config("a", "{a}").slot;
  outbox.Put(mqtt::LatestOf(point));
  outbox.Put(Value("1"));
  outbox.Put(mqtt::LatestOf(config));
  outbox.Put(Value("2"));
  EXPECT_EQ(outbox.Take()->payload, "{a}");
  EXPECT_EQ(TakeAll(outbox), (std::vector<std::string>{"values=1", "values=2", "points/a=raised"}));
}

// A LatestOf holds no text: the topic's latest message is made when it is
// sent, after what waits, and not at all once a newer message of the topic
// is queued. One the broker would not take is refused when it is made.
TEST_F(OutboxTest, ALatestOfIsMadeWhenSentAfterWhatWaits) {
  mqtt::Outbox outbox({10, 1 << 20, 100}, latest_);
  const std::uint32_t a = Point("a", "raised").slot;
  const std::uint32_t b = Point("b", "raised").slot;
  const std::uint32_t big = Point("big", std::string(100, 'x')).slot;
  EXPECT_TRUE(outbox.Put(mqtt::LatestOf(a)));
  outbox.Put(mqtt::LatestOf(b));
  outbox.Put(mqtt::LatestOf(big));
  outbox.Put(Value("1"));
  Point("a", "cleared");
  outbox.Put(Point("b", "cleared"));
  EXPECT_EQ(outbox.Waiting(), 4U) << "two queued, a and big owed";
  std::string refusal;
  std::vector<std::string> taken;
  while (const std::optional<mqtt::Message> message = outbox.Take(&refusal)) {
    taken.push_back(message->topic.substr(6) + "=" + message->payload);
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"values=1", "points/b=cleared", "points/a=cleared"}));
  EXPECT_EQ(outbox.Refused(), 1U);
  EXPECT_NE(refusal.find("dev/1/points/big"), std::string::npos) << refusal;
}

TEST_F(OutboxTest, UnconfirmedMessagesGoFirstInTheirOrder) {
  mqtt::Outbox outbox = Make(10);
  outbox.Put(Point("a", "raised"));
  outbox.Put(Value("1"));
  outbox.Put(Point("a", "cleared"));
  std::vector<mqtt::Message> sent{*outbox.Take(), *outbox.Take()};
  outbox.GiveBack(sent);
  outbox.Reconnected();  // a's newest still waits: it is not owed twice
  EXPECT_EQ(TakeAll(outbox),
            (std::vector<std::string>{"points/a=raised", "values=1", "points/a=cleared"}));
}

// The byte bound holds the waiting messages and the retained state together:
// the more the state takes, the fewer values wait.
TEST_F(OutboxTest, TheByteBoundCoversTheRetainedStateToo) {
  const mqtt::Message value = Value(std::string(1000, 'v'));
  mqtt::Outbox alone = Make(1000, 20000);
  mqtt::Outbox beside_state = Make(1000, 20000);
  for (int i = 0; i < 100; ++i) {
    alone.Put(value);
  }
  EXPECT_LE(alone.Bytes(), 20000U);
  EXPECT_GE(alone.Waiting(), 15U);
  latest_->bytes = 10000;
  for (int i = 0; i < 100; ++i) {
    beside_state.Put(value);
  }
  EXPECT_LE(beside_state.Bytes(), 20000U);
  EXPECT_LT(beside_state.Waiting(), alone.Waiting() * 2 / 3);
  EXPECT_EQ(beside_state.Dropped(), 100 - beside_state.Waiting());
}

// A message no broker would take is refused at Put, and never blocks the rest.
TEST_F(OutboxTest, AMessageTheBrokerCannotTakeIsRefusedAndTheRestFlow) {
  mqtt::Outbox outbox({10, 1 << 20, 600}, latest_);
  std::string why;
  EXPECT_FALSE(outbox.Put({"dev/1/record", std::string(600, 'r'), 0, false}, &why));
  EXPECT_NE(why.find("over the 600"), std::string::npos) << why;
  outbox.Put(Value("1"));
  EXPECT_EQ(outbox.Refused(), 1U);
  EXPECT_EQ(TakeAll(outbox), std::vector<std::string>{"values=1"});
}

TEST(PacketProblem, TakesWhatMqttAndTheBrokerTake) {
  struct Case {
    std::string topic;
    std::size_t payload;
    int qos;
    std::size_t largest;
    bool taken;
  };
  // PUBLISH: 1 byte of type, the remaining length (1 byte to 127, 2 to
  // 16383), 2 of topic length, the topic, 2 of packet id at QoS 1, payload.
  const std::vector<Case> cases = {
      {"a/b", 100, 0, 1 + 1 + 2 + 3 + 100, true},
      {"a/b", 101, 0, 1 + 1 + 2 + 3 + 100, false},
      {"a/b", 98, 1, 1 + 1 + 2 + 3 + 2 + 98, true},
      {"a/b", 99, 1, 1 + 1 + 2 + 3 + 2 + 98, false},
      {"a/b", 200, 0, 1 + 2 + 2 + 3 + 200, true},
      {std::string(65535, 't'), 0, 0, 1 << 20, true},
      {std::string(65536, 't'), 0, 0, 1 << 20, false},
      {"s\xfc"
       "d/x",
       0, 0, 1 << 20, false},
      {"a\tb/x", 0, 0, 1 << 20, false},
      {"a/+/x", 0, 0, 1 << 20, false},
      {"süd/x", 0, 0, 1 << 20, true},
  };
  for (const Case& c : cases) {
    const mqtt::Message message{c.topic, std::string(c.payload, 'p'), c.qos, false};
    EXPECT_EQ(!mqtt::PacketProblem(message, c.largest), c.taken)
        << c.topic.substr(0, 20) << " " << c.payload << " bytes at QoS " << c.qos;
  }
}

}  // namespace
