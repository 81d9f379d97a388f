#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "broker_address.h"
#include "message.h"
#include "outbox.h"
#include "services/events.h"

namespace mqtt {

struct LinkOptions {
  std::vector<Broker> brokers;  // tried in turn; at least one
  std::string ca_file;          // TLS: the CA to trust; empty: the system's
  std::string user;             // empty: no login
  std::string password;         // read from a file; never reported
  std::string client_id;
  std::string status_topic;  // retained "online", "offline" by the last will
  std::string birth_topic;   // Home Assistant's status: "online" there sends discovery again
  int status_qos = 1;
  OutboxBounds bounds;
  std::shared_ptr<const RetainedSource> retained;  // the latest of every retained topic
  std::chrono::seconds keepalive{30};
  std::chrono::seconds longest_backoff{30};
  std::chrono::seconds stall_after{10};  // with a message sent and unconfirmed that long
};

// A change of the link, for the host's events: of its state or reason
// (news), or only of its counts (at a further attempt while the broker is
// away, once what waited at a connection is sent, while it stalls), or a
// message dropped for good (error).
struct LinkReport {
  std::string broker;  // the URL of the broker in use or tried
  services::UpstreamState state = services::UpstreamState::kDown;
  std::string message;
  std::size_t queued = 0;  // waiting, and sent but unconfirmed
  std::uint64_t dropped = 0;
  std::optional<double> unconfirmed_s;
  bool news = true;
  std::string error{};  // why a message was dropped; the state did not change
  services::WallTime time = services::WallClock::now();
};

// One connection to an MQTT broker of a list, kept up on a thread of its own
// so that the caller never waits for the broker. The first broker that takes
// the connection is kept until the connection is lost or refused; then the
// next is tried at once, and the one after, until each had a try: only then
// does the link wait, 1 s, then twice as long each time up to
// longest_backoff, before the next round of tries. Messages wait in an Outbox
// while no broker is there and go out in order on the next connection, to
// whichever broker it is. On every connection the status topic becomes "online" and every retained
// topic holds its latest message again. A connection whose oldest message
// waits stall_after for the broker's confirmation is reported stalled; a
// message the broker closes the connection for, three times, is dropped.
// With a birth topic, each connection subscribes to it, and every "online"
// there has each discovery configuration sent again.
// libmosquitto's code for a failed call in words, with the errno it left;
// libmosquitto's own text says "Unknown error." for a keep-alive loss and
// "Success" for a connection closed without an errno.
std::string FailureText(int code, int error, std::chrono::seconds keepalive);

class BrokerLink {
 public:
  // Makes a client once to see that libmosquitto takes the options (throws
  // std::invalid_argument when not), then starts the thread; the first
  // connection is made on it.
  explicit BrokerLink(LinkOptions options);
  // Stops unless stopped.
  ~BrokerLink();
  BrokerLink(const BrokerLink&) = delete;
  BrokerLink& operator=(const BrokerLink&) = delete;

  // Queues the messages; never blocks on the broker.
  void Put(std::vector<Message> messages);

  // Sends what waits for at most a second, sets the status topic to "offline"
  // and disconnects; a thread stuck in a connection attempt is left behind to
  // end with the process. Returns how many messages were not delivered:
  // waiting, or sent and not confirmed. Once only.
  std::size_t Stop();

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
