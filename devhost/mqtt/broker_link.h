#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "broker_address.h"
#include "message.h"
#include "services/events.h"

namespace mqtt {

struct LinkOptions {
  std::string url;  // as given, for reports
  BrokerAddress address;
  std::string ca_file;   // TLS: the CA to trust; empty: the system's
  std::string user;      // empty: no login
  std::string password;  // read from a file; never reported
  std::string client_id;
  std::string status_topic;  // retained "online", "offline" by the last will
  int status_qos = 1;
  std::size_t queue_bound = 10000;
  std::chrono::seconds keepalive{30};
  std::chrono::seconds longest_backoff{30};
};

// A change of the link, for the host's events: of its state or reason
// (news), or only of its counts (at a further attempt while the broker is
// away, once what waited at a connection is sent).
struct LinkReport {
  services::UpstreamState state = services::UpstreamState::kDown;
  std::string message;
  std::size_t queued = 0;
  std::uint64_t dropped = 0;
  bool news = true;
  services::WallTime time = services::WallClock::now();
};

// One connection to an MQTT broker, kept up on a thread of its own so that
// the caller never waits for the broker. Messages wait in an Outbox while the
// broker is away and go out in order once it is back; a lost connection is
// retried after 1 s, then twice as long each time up to longest_backoff. On
// every connection the status topic becomes "online" and every retained
// topic holds its latest message again.
class BrokerLink {
 public:
  // Starts the thread; the first connection is made on it.
  explicit BrokerLink(LinkOptions options);
  // Sends what waits for at most a second, sets the status topic to "offline"
  // and disconnects; a thread stuck in a connection attempt is left behind to
  // end with the process.
  ~BrokerLink();
  BrokerLink(const BrokerLink&) = delete;
  BrokerLink& operator=(const BrokerLink&) = delete;

  // Queues the messages; never blocks on the broker.
  void Put(std::vector<Message> messages);

  // Readable while reports wait to be taken.
  int ReportFd() const;
  std::vector<LinkReport> TakeReports();

  // The link's state, shared with its thread.
  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace mqtt
