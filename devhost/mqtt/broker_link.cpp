#include "broker_link.h"

#include <malloc.h>
#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "io/file_descriptor.h"
#include "outbox.h"
#include "tls_check.h"

namespace mqtt {

using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kMostInFlight = 100;
constexpr std::size_t kBurst = 1000;  // messages waiting at once
constexpr unsigned kMostTries = 3;
constexpr auto kPollWait = std::chrono::milliseconds(1000);
constexpr auto kFlushWait = std::chrono::milliseconds(1000);
constexpr auto kAnswerWait = std::chrono::seconds(10);
constexpr auto kTlsCheckWait = std::chrono::seconds(5);
constexpr auto kRefusalReportGap = std::chrono::seconds(60);

double Seconds(Clock::duration duration) {
  return static_cast<double>(
             std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()) /
         1000.0;
}

}  // namespace

std::string FailureText(int code, int error, std::chrono::seconds keepalive) {
  switch (code) {
    case MOSQ_ERR_ERRNO:
      return error != 0 ? std::strerror(error) : "the connection was closed";
    case MOSQ_ERR_KEEPALIVE:
      return "no answer from the broker within the keep-alive time (" +
             std::to_string(keepalive.count() * 3 / 2) + " s)";
    default:
      break;
  }
  const std::string text = mosquitto_strerror(code);
  return text == "Unknown error." ? "libmosquitto error " + std::to_string(code) : text;
}

struct BrokerLink::Shared {
  explicit Shared(LinkOptions link_options)
      : options(std::move(link_options)),
        outbox(options.bounds, options.retained),
        wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        reports_ready(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!wake.IsOpen() || !reports_ready.IsOpen()) {
      throw std::runtime_error(std::string("cannot make an event descriptor: ") +
                               std::strerror(errno));
    }
  }

  static void Signal(const serial::FileDescriptor& fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(fd.get(), &one, sizeof one);
  }
  static void Clear(const serial::FileDescriptor& fd) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(fd.get(), &count, sizeof count);
  }

  std::uint64_t DroppedLocked() const { return outbox.Dropped() + outbox.Refused() + given_up; }
  const std::string& BrokerLocked() const { return options.brokers[broker].url; }

  // With mutex held: a report when the broker, the state, its reason or the
  // counts changed, or always.
  void ReportLocked(services::UpstreamState state, const std::string& message,
                    bool always = false) {
    const bool news = !reported_state || *reported_state != state || reported_message != message ||
                      reported_broker != broker;
    const std::size_t queued = outbox.Waiting() + unconfirmed;
    const std::uint64_t dropped = DroppedLocked();
    if (!news && !always && queued == reported_queued && dropped == reported_dropped) {
      return;
    }
    reported_state = state;
    reported_message = message;
    reported_broker = broker;
    reported_queued = queued;
    reported_dropped = dropped;
    reports.push_back({BrokerLocked(), state, message, queued, dropped, unconfirmed_s, news});
    Signal(reports_ready);
  }
  void Report(services::UpstreamState state, const std::string& message) {
    const std::lock_guard<std::mutex> lock(mutex);
    ReportLocked(state, message);
  }
  // With mutex held: a message dropped for good, as an error; the state stays.
  void ErrorLocked(const std::string& error) {
    LinkReport report{BrokerLocked(),
                      reported_state.value_or(services::UpstreamState::kDown),
                      reported_message,
                      outbox.Waiting() + unconfirmed,
                      DroppedLocked(),
                      unconfirmed_s,
                      false};
    report.error = error;
    reports.push_back(std::move(report));
    Signal(reports_ready);
  }
  // With mutex held: messages refused before they were sent, the last for
  // why. The first is reported at once, later ones at most once in
  // kRefusalReportGap.
  void RefusedLocked(const std::string& why, std::uint64_t count = 1) {
    const Clock::time_point now = Clock::now();
    refused_unreported += count;
    if (refusal_reported && now - *refusal_reported < kRefusalReportGap) {
      return;
    }
    std::string error = "message dropped: " + why;
    if (refused_unreported > 1) {
      error += " (" + std::to_string(refused_unreported) + " refused since the last report)";
    }
    refusal_reported = now;
    refused_unreported = 0;
    ErrorLocked(error);
  }

  const LinkOptions options;
  std::mutex mutex;
  std::size_t broker = 0;  // of options.brokers: the one in use or tried
  Outbox outbox;
  std::size_t unconfirmed = 0;  // messages sent on this connection and not confirmed
  std::optional<double> unconfirmed_s;
  std::uint64_t given_up = 0;  // messages dropped after kMostTries or refused by libmosquitto
  std::vector<LinkReport> reports;
  std::optional<services::UpstreamState> reported_state;
  std::string reported_message;
  std::size_t reported_broker = 0;
  std::size_t reported_queued = 0;
  std::uint64_t reported_dropped = 0;
  std::optional<Clock::time_point> refusal_reported;
  std::uint64_t refused_unreported = 0;
  bool drop_reported = false;  // since the last connection
  bool stopping = false;
  bool finished = false;
  std::condition_variable finished_changed;
  serial::FileDescriptor wake;           // the caller's news for the thread
  serial::FileDescriptor reports_ready;  // the thread's news for the caller
};

namespace {

// A client set up with the options for a broker; throws
// std::invalid_argument with the reason libmosquitto gives.
mosquitto* NewClient(const LinkOptions& options, const BrokerAddress& address, void* user_data) {
  errno = 0;
  mosquitto* mosq = mosquitto_new(options.client_id.c_str(), true, user_data);
  if (mosq == nullptr) {
    throw std::invalid_argument(errno == EINVAL
                                    ? "libmosquitto refuses the client id " + options.client_id
                                    : "cannot make an MQTT client");
  }
  const auto refuse = [mosq](const std::string& why) {
    mosquitto_destroy(mosq);
    throw std::invalid_argument(why);
  };
  mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_max_inflight_messages_set(mosq, kMostInFlight);
  // A round's values leave at once instead of waiting for the last segment's ACK.
  mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
  if (mosquitto_will_set(mosq, options.status_topic.c_str(), 7, "offline", options.status_qos,
                         true) != MOSQ_ERR_SUCCESS) {
    refuse("libmosquitto refuses the status topic " + options.status_topic);
  }
  if (!options.user.empty() &&
      mosquitto_username_pw_set(mosq, options.user.c_str(), options.password.c_str()) !=
          MOSQ_ERR_SUCCESS) {
    refuse("libmosquitto refuses the user name or password");
  }
  if (address.tls) {
    const char* ca_file = options.ca_file.empty() ? nullptr : options.ca_file.c_str();
    const char* ca_path = options.ca_file.empty() ? "/etc/ssl/certs" : nullptr;
    // Never on without TLS: the login would go in the clear.
    if (mosquitto_tls_set(mosq, ca_file, ca_path, nullptr, nullptr, nullptr) != MOSQ_ERR_SUCCESS) {
      refuse("cannot use the CA " + (ca_file != nullptr ? options.ca_file : std::string(ca_path)));
    }
  }
  return mosq;
}

// libmosquitto's refusals of a message that no later try would change.
bool RefusedForGood(int code) {
  return code == MOSQ_ERR_INVAL || code == MOSQ_ERR_PAYLOAD_SIZE ||
         code == MOSQ_ERR_MALFORMED_UTF8 || code == MOSQ_ERR_OVERSIZE_PACKET ||
         code == MOSQ_ERR_QOS_NOT_SUPPORTED;
}

// One connection to one broker, from mosquitto_new to mosquitto_destroy;
// every call into libmosquitto is made on the link's thread.
class Session {
 public:
  Session(BrokerLink::Shared& shared, const BrokerAddress& address)
      : shared_(shared), address_(address), mosq_(NewClient(shared.options, address, this)) {
    mosquitto_connect_callback_set(mosq_, [](mosquitto*, void* self, int code) {
      static_cast<Session*>(self)->OnConnect(code);
    });
    mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* self, int mid) {
      static_cast<Session*>(self)->OnPublish(mid);
    });
    mosquitto_message_callback_set(mosq_,
                                   [](mosquitto*, void* self, const mosquitto_message* message) {
                                     static_cast<Session*>(self)->OnMessage(*message);
                                   });
  }
  ~Session() {
    GiveBackUnconfirmed();
    mosquitto_destroy(mosq_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Connects and serves the connection until it is lost, refused or the link
  // stops. Returns whether the broker took the connection.
  bool Serve() {
    const LinkOptions& options = shared_.options;
    errno = 0;
    const int code = mosquitto_connect(mosq_, address_.host.c_str(), address_.port,
                                       static_cast<int>(options.keepalive.count()));
    if (code != MOSQ_ERR_SUCCESS) {
      shared_.Report(services::UpstreamState::kDown, Reason(code));
      return false;
    }
    answer_deadline_ = Clock::now() + kAnswerWait;
    while (!refused_ && !Stopping()) {
      if (!Step(kPollWait)) {
        break;
      }
    }
    if (Stopping() && accepted_ && !refused_) {
      Finish();
    } else if (accepted_) {
      Blame();
    }
    return accepted_;
  }

 private:
  struct InFlight {
    int mid;
    Message message;  // no topic: the status
    Clock::time_point sent;
  };

  bool Stopping() {
    const std::lock_guard<std::mutex> lock(shared_.mutex);
    return shared_.stopping;
  }

  // In words, with errno as the failed call left it.
  std::string Reason(int code) const {
    const int error = errno;
    if (code == MOSQ_ERR_TLS || code == MOSQ_ERR_TLS_HANDSHAKE) {
      const std::optional<std::string> verdict =
          TlsVerdict(address_, shared_.options.ca_file, kTlsCheckWait);
      if (verdict) {
        return "TLS error: " + *verdict;
      }
    }
    return FailureText(code, error, shared_.options.keepalive);
  }

  // Waits for the socket or the caller, then lets libmosquitto read, write and
  // keep the connection alive, then sends what waits. False once the
  // connection is gone.
  bool Step(std::chrono::milliseconds wait) {
    const int socket = mosquitto_socket(mosq_);
    if (socket < 0) {
      return false;
    }
    const short socket_events =
        static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0));
    pollfd fds[] = {{socket, socket_events, 0}, {shared_.wake.get(), POLLIN, 0}};
    poll(fds, 2, static_cast<int>(wait.count()));
    if ((fds[1].revents & POLLIN) != 0) {
      BrokerLink::Shared::Clear(shared_.wake);
    }
    errno = 0;
    const int code = mosquitto_loop(mosq_, 0, 1);
    if (code != MOSQ_ERR_SUCCESS) {
      if (!refused_) {
        shared_.Report(services::UpstreamState::kDown,
                       (accepted_ ? "connection lost: " : "connection closed: ") + Reason(code));
      }
      return false;
    }
    if (accepted_) {
      Send();
      Account();
    } else if (Clock::now() > answer_deadline_) {
      shared_.Report(services::UpstreamState::kDown, "the broker did not answer the connection");
      return false;
    }
    return true;
  }

  // Tells the caller what waits for the broker's confirmation and for how
  // long, and whether the link stalls or the backlog is sent.
  void Account() {
    const Clock::time_point now = Clock::now();
    std::size_t unconfirmed = 0;
    for (const InFlight& entry : in_flight_) {
      unconfirmed += entry.message.topic.empty() ? 0U : 1U;
    }
    const std::lock_guard<std::mutex> lock(shared_.mutex);
    shared_.unconfirmed = unconfirmed;
    shared_.unconfirmed_s.reset();
    if (!in_flight_.empty()) {
      shared_.unconfirmed_s = Seconds(now - in_flight_.front().sent);
    }
    const bool stalled =
        !in_flight_.empty() && now - in_flight_.front().sent > shared_.options.stall_after;
    if (stalled && (!stalled_ || now - stall_reported_ >= shared_.options.stall_after)) {
      stall_reported_ = now;
      shared_.ReportLocked(services::UpstreamState::kStalled,
                           "the broker confirms nothing it is sent", true);
    } else if (!stalled && stalled_) {
      shared_.ReportLocked(services::UpstreamState::kConnected, "");
    }
    stalled_ = stalled;
    const std::size_t waiting = shared_.outbox.Waiting();
    most_waiting_ = std::max(most_waiting_, waiting);
    if (in_flight_.empty() && waiting == 0 && most_waiting_ >= kBurst) {
      // A burst (a first round's points, discovery, a backlog) is sent: the
      // heap it took goes back, not held for the next.
      most_waiting_ = 0;
      malloc_trim(0);
    }
    if (backlog_ && in_flight_.empty() && waiting == 0) {
      backlog_ = false;
      shared_.ReportLocked(services::UpstreamState::kConnected, "");
    }
  }

  void OnConnect(int code) {
    if (code != 0) {
      refused_ = true;
      shared_.Report(services::UpstreamState::kRefused, mosquitto_connack_string(code));
      return;
    }
    accepted_ = true;
    PublishStatus("online");
    const std::string& birth = shared_.options.birth_topic;
    if (!birth.empty()) {
      mosquitto_subscribe(mosq_, nullptr, birth.c_str(), 1);
    }
    const std::lock_guard<std::mutex> lock(shared_.mutex);
    shared_.outbox.Reconnected();
    backlog_ = shared_.outbox.Waiting() > 0;
    shared_.drop_reported = false;
    shared_.ReportLocked(services::UpstreamState::kConnected, "");
  }

  // Home Assistant (re)started and forgot every configuration.
  void OnMessage(const mosquitto_message& message) {
    const bool online = message.payloadlen == 6 && std::memcmp(message.payload, "online", 6) == 0;
    if (online && message.topic == shared_.options.birth_topic) {
      const std::lock_guard<std::mutex> lock(shared_.mutex);
      shared_.outbox.Rediscover();
    }
  }

  void OnPublish(int mid) {
    const auto sent = std::find_if(in_flight_.begin(), in_flight_.end(),
                                   [mid](const InFlight& entry) { return entry.mid == mid; });
    if (sent != in_flight_.end()) {
      in_flight_.erase(sent);
    } else {
      confirmed_early_.push_back(mid);  // inside its own mosquitto_publish
    }
  }

  // The host's own status, not from the outbox: every connection sets it anew.
  void PublishStatus(const std::string& status) {
    const LinkOptions& options = shared_.options;
    int mid = 0;
    if (mosquitto_publish(mosq_, &mid, options.status_topic.c_str(),
                          static_cast<int>(status.size()), status.data(), options.status_qos,
                          true) == MOSQ_ERR_SUCCESS) {
      Sent(mid, Message{});
    }
  }

  // Keeps a message handed to libmosquitto until the broker confirms it.
  void Sent(int mid, Message message) {
    const auto early = std::find(confirmed_early_.begin(), confirmed_early_.end(), mid);
    if (early != confirmed_early_.end()) {
      confirmed_early_.erase(early);
    } else {
      in_flight_.push_back({mid, std::move(message), Clock::now()});
    }
  }

  bool SuspectInFlight() const {
    return std::any_of(in_flight_.begin(), in_flight_.end(),
                       [](const InFlight& entry) { return entry.message.tries > 0; });
  }

  // Hands waiting messages to libmosquitto while fewer than kMostInFlight are
  // unconfirmed. A message the broker closed a connection for goes alone.
  void Send() {
    while (in_flight_.size() < kMostInFlight && !SuspectInFlight()) {
      std::optional<Message> message;
      {
        const std::lock_guard<std::mutex> lock(shared_.mutex);
        const std::uint64_t refused = shared_.outbox.Refused();
        std::string refusal;
        message = shared_.outbox.Take(&refusal);
        if (shared_.outbox.Refused() != refused) {
          shared_.RefusedLocked(refusal, shared_.outbox.Refused() - refused);
        }
      }
      if (!message) {
        return;
      }
      if (message->tries > 0 && !in_flight_.empty()) {
        const std::lock_guard<std::mutex> lock(shared_.mutex);
        shared_.outbox.GiveBack({std::move(*message)});
        return;
      }
      int mid = 0;
      const int code = mosquitto_publish(mosq_, &mid, message->topic.c_str(),
                                         static_cast<int>(message->payload.size()),
                                         message->payload.data(), message->qos, message->retain);
      if (code != MOSQ_ERR_SUCCESS) {
        const std::lock_guard<std::mutex> lock(shared_.mutex);
        if (RefusedForGood(code)) {
          ++shared_.given_up;
          shared_.ErrorLocked("message to " + message->topic +
                              " dropped: libmosquitto refuses it: " + mosquitto_strerror(code));
          continue;
        }
        shared_.outbox.GiveBack({std::move(*message)});
        return;
      }
      Sent(mid, std::move(*message));
    }
  }

  // The connection broke: the message the broker most likely closed it for
  // is the oldest unconfirmed one. It goes alone on the next connection, and
  // after kMostTries such losses it is dropped.
  void Blame() {
    const auto oldest =
        std::find_if(in_flight_.begin(), in_flight_.end(),
                     [](const InFlight& entry) { return !entry.message.topic.empty(); });
    if (oldest == in_flight_.end() || ++oldest->message.tries < kMostTries) {
      return;
    }
    const std::lock_guard<std::mutex> lock(shared_.mutex);
    ++shared_.given_up;
    shared_.ErrorLocked("message to " + oldest->message.topic + " (" +
                        std::to_string(oldest->message.payload.size()) +
                        " bytes) dropped: the broker closed the connection " +
                        std::to_string(kMostTries) + " times while it was sent");
    in_flight_.erase(oldest);
  }

  bool Drained() {
    if (!in_flight_.empty()) {
      return false;
    }
    const std::lock_guard<std::mutex> lock(shared_.mutex);
    return shared_.outbox.Waiting() == 0;
  }

  // The link stops: what waits goes out for at most kFlushWait, then "offline".
  void Finish() {
    const Clock::time_point deadline = Clock::now() + kFlushWait;
    while (!Drained() && Clock::now() < deadline) {
      if (!Step(std::chrono::milliseconds(20))) {
        return;
      }
    }
    PublishStatus("offline");
    while (!in_flight_.empty() && Clock::now() < deadline + kFlushWait) {
      if (!Step(std::chrono::milliseconds(20))) {
        return;
      }
    }
    mosquitto_disconnect(mosq_);
    mosquitto_loop(mosq_, 0, 1);
  }

  // Unconfirmed messages go out again on the next connection.
  void GiveBackUnconfirmed() {
    std::vector<Message> unconfirmed;
    for (InFlight& entry : in_flight_) {
      if (!entry.message.topic.empty()) {
        unconfirmed.push_back(std::move(entry.message));
      }
    }
    in_flight_.clear();
    const std::lock_guard<std::mutex> lock(shared_.mutex);
    shared_.outbox.GiveBack(std::move(unconfirmed));
    shared_.unconfirmed = 0;
    shared_.unconfirmed_s.reset();
  }

  BrokerLink::Shared& shared_;
  const BrokerAddress& address_;
  mosquitto* mosq_ = nullptr;
  Clock::time_point answer_deadline_;  // for the broker's answer to the connection
  bool accepted_ = false;
  bool refused_ = false;
  bool backlog_ = false;  // what waited at the connection is not all sent yet
  bool stalled_ = false;
  Clock::time_point stall_reported_;
  std::size_t most_waiting_ = 0;    // since the outbox was last empty
  std::deque<InFlight> in_flight_;  // in the order sent
  std::vector<int> confirmed_early_;
};

// Waits for the back-off, or less when the link stops; false once it stops.
bool WaitToRetry(BrokerLink::Shared& shared, std::chrono::seconds backoff) {
  const Clock::time_point until = Clock::now() + backoff;
  for (;;) {
    {
      const std::lock_guard<std::mutex> lock(shared.mutex);
      if (shared.stopping) {
        return false;
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
      return true;
    }
    pollfd wake{shared.wake.get(), POLLIN, 0};
    poll(&wake, 1, static_cast<int>(left));
    BrokerLink::Shared::Clear(shared.wake);
  }
}

// Each broker in turn, from the first: one that takes the connection is kept
// until it is lost; the back-off is waited once every broker had a try.
void Run(const std::shared_ptr<BrokerLink::Shared>& shared) {
  const std::vector<Broker>& brokers = shared->options.brokers;
  std::chrono::seconds backoff(1);
  std::size_t broker = 0;
  std::size_t tried = 0;  // since the last wait
  bool stopping = false;
  while (!stopping) {
    {
      const std::lock_guard<std::mutex> lock(shared->mutex);
      shared->broker = broker;
    }
    try {
      Session session(*shared, brokers[broker].address);
      if (session.Serve()) {
        backoff = std::chrono::seconds(1);
        tried = 0;
      }
    } catch (const std::exception& error) {
      shared->Report(services::UpstreamState::kDown, error.what());
    }
    broker = (broker + 1) % brokers.size();
    if (++tried < brokers.size()) {
      stopping = !WaitToRetry(*shared, std::chrono::seconds(0));
      continue;
    }
    tried = 0;
    stopping = !WaitToRetry(*shared, backoff);
    backoff = std::min(backoff * 2, shared->options.longest_backoff);
  }
  const std::lock_guard<std::mutex> lock(shared->mutex);
  shared->finished = true;
  shared->finished_changed.notify_all();
}

}  // namespace

BrokerLink::BrokerLink(LinkOptions options)
    : shared_(std::make_shared<Shared>(std::move(options))) {
  static const int initialised = mosquitto_lib_init();
  if (initialised != MOSQ_ERR_SUCCESS) {
    throw std::runtime_error("cannot initialise libmosquitto");
  }
  if (shared_->options.brokers.empty()) {
    throw std::invalid_argument("no broker to publish to");
  }
  for (const Broker& broker : shared_->options.brokers) {
    mosquitto_destroy(NewClient(shared_->options, broker.address, nullptr));
  }
  thread_ = std::thread(Run, shared_);
}

BrokerLink::~BrokerLink() {
  if (thread_.joinable()) {
    Stop();
  }
}

std::size_t BrokerLink::Stop() {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->stopping = true;
  Shared::Signal(shared_->wake);
  const bool finished = shared_->finished_changed.wait_for(
      lock, 2 * kFlushWait + std::chrono::seconds(1), [this] { return shared_->finished; });
  const std::size_t undelivered = shared_->outbox.Waiting() + shared_->unconfirmed;
  lock.unlock();
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();
  }
  return undelivered;
}

void BrokerLink::Put(std::vector<Message> messages) {
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    const std::uint64_t dropped = shared_->outbox.Dropped();
    for (Message& message : messages) {
      std::string refusal;
      if (!shared_->outbox.Put(std::move(message), &refusal)) {
        shared_->RefusedLocked(refusal);
      }
    }
    if (shared_->outbox.Dropped() != dropped && !shared_->drop_reported) {
      shared_->drop_reported = true;
      shared_->reports.push_back({shared_->BrokerLocked(),
                                  shared_->reported_state.value_or(services::UpstreamState::kDown),
                                  "queue full: values are dropped first",
                                  shared_->outbox.Waiting() + shared_->unconfirmed,
                                  shared_->DroppedLocked(), shared_->unconfirmed_s});
      Shared::Signal(shared_->reports_ready);
    }
  }
  Shared::Signal(shared_->wake);
}

int BrokerLink::ReportFd() const { return shared_->reports_ready.get(); }

std::vector<LinkReport> BrokerLink::TakeReports() {
  const std::lock_guard<std::mutex> lock(shared_->mutex);
  Shared::Clear(shared_->reports_ready);
  return std::exchange(shared_->reports, {});
}

}  // namespace mqtt
