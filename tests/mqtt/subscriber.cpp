/*
 * Runs a mosquitto client on the library's own network thread and hands what it receives to the
 * test's thread. The callbacks change subscribed_ and messages_ under mutex_ and notify arrived_;
 * the constructor, Messages and WaitFor read them under the same mutex. Subscribing belongs to the
 * connect callback, so a reconnection subscribes again.
 */
#include "subscriber.h"

#include <gtest/gtest.h>
#include <mosquitto.h>

Subscriber::Subscriber(int port, const std::string& filter, const std::string& client_id,
                       bool clean_session, const Login& login)
    : filter_(filter) {
  mosquitto_lib_init();
  // For a null id libmosquitto makes up a random one, which it allows only with a clean session.
  client_ = mosquitto_new(client_id.empty() ? nullptr : client_id.c_str(), clean_session, this);
  if (!login.user.empty()) {
    mosquitto_username_pw_set(client_, login.user.c_str(), login.password.c_str());
  }
  mosquitto_connect_callback_set(client_, OnConnect);
  mosquitto_subscribe_callback_set(client_, OnSubscribe);
  mosquitto_message_callback_set(client_, OnMessage);
  mosquitto_reconnect_delay_set(client_, 1, 1, false);
  EXPECT_EQ(mosquitto_connect(client_, "127.0.0.1", port, 10), MOSQ_ERR_SUCCESS);
  EXPECT_EQ(mosquitto_loop_start(client_), MOSQ_ERR_SUCCESS);
  // The predicate also covers a confirmation that came before this wait began.
  std::unique_lock<std::mutex> lock(mutex_);
  EXPECT_TRUE(arrived_.wait_for(lock, std::chrono::seconds(10), [this] { return subscribed_; }))
      << "no subscription to " << filter;
}

Subscriber::~Subscriber() {
  // Disconnecting comes first: without force, loop_stop joins the network thread, which ends only
  // after a disconnect.
  mosquitto_disconnect(client_);
  mosquitto_loop_stop(client_, false);
  mosquitto_destroy(client_);
}

void Subscriber::OnConnect(mosquitto* client, void* self, int code) {
  if (code == 0) {
    mosquitto_subscribe(client, nullptr, static_cast<Subscriber*>(self)->filter_.c_str(), 1);
  }
}

void Subscriber::OnSubscribe(mosquitto* /*client*/, void* self, int /*mid*/, int /*count*/,
                             const int* /*granted*/) {
  auto* subscriber = static_cast<Subscriber*>(self);
  const std::lock_guard<std::mutex> lock(subscriber->mutex_);
  subscriber->subscribed_ = true;
  subscriber->arrived_.notify_all();
}

void Subscriber::OnMessage(mosquitto* /*client*/, void* self, const mosquitto_message* message) {
  auto* subscriber = static_cast<Subscriber*>(self);
  const std::lock_guard<std::mutex> lock(subscriber->mutex_);
  // The payload has a length and no terminating zero, and the library frees the message after the
  // callback, so both strings are copied.
  subscriber->messages_.push_back({message->topic,
                                   std::string(static_cast<const char*>(message->payload),
                                               static_cast<std::size_t>(message->payloadlen)),
                                   message->retain});
  subscriber->arrived_.notify_all();
}

std::vector<Subscriber::Received> Subscriber::Messages() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

bool Subscriber::WaitFor(const std::function<bool(const std::vector<Received>&)>& done,
                         std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // done runs with mutex_ held, so it must not call Messages or WaitFor on this subscriber: that
  // would deadlock.
  return arrived_.wait_for(lock, limit, [&] { return done(messages_); });
}
