#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;

// A test's MQTT client: subscribes to a topic filter at QoS 1 on every
// connection (reconnecting by itself) and keeps what arrives.
class Subscriber {
 public:
  struct Received {
    std::string topic;
    std::string payload;
    bool retained = false;
  };
  struct Login {
    std::string user;
    std::string password;
  };

  // Returns once the broker confirmed the subscription. A client id and
  // clean_session false keep the subscription, and the messages for it, at
  // the broker while the subscriber is away.
  Subscriber(int port, const std::string& filter, const std::string& client_id = "",
             bool clean_session = true, const Login& login = {});
  ~Subscriber();
  Subscriber(const Subscriber&) = delete;
  Subscriber& operator=(const Subscriber&) = delete;

  std::vector<Received> Messages();
  // Waits until done holds for what arrived; false when the limit passed first.
  bool WaitFor(const std::function<bool(const std::vector<Received>&)>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  static void OnConnect(mosquitto* client, void* self, int code);
  static void OnSubscribe(mosquitto* client, void* self, int mid, int count, const int* granted);
  static void OnMessage(mosquitto* client, void* self, const struct mosquitto_message* message);

  std::string filter_;
  mosquitto* client_ = nullptr;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Received> messages_;
  bool subscribed_ = false;
};
