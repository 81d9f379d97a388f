#include "broker_link.h"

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

namespace mqtt {

using Clock = std::chrono::steady_clock;

struct BrokerLink::Shared {
  explicit Shared(LinkOptions link_options)
      : options(std::move(link_options)),
        outbox(options.queue_bound),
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

  // With mutex held: a report when the state, its reason or the counts changed.
  void ReportLocked(services::UpstreamState state, const std::string& message) {
    const bool news = !reported_state || *reported_state != state || reported_message != message;
    const std::size_t queued = outbox.Waiting();
    const std::uint64_t dropped = outbox.Dropped();
    if (!news && queued == reported_queued && dropped == reported_dropped) {
      return;
    }
    reported_state = state;
    reported_message = message;
    reported_queued = queued;
    reported_dropped = dropped;
    reports.push_back({state, message, queued, dropped, news});
    Signal(reports_ready);
  }
  void Report(services::UpstreamState state, const std::string& message) {
    const std::lock_guard<std::mutex> lock(mutex);
    ReportLocked(state, message);
  }

  const LinkOptions options;
  std::mutex mutex;
  Outbox outbox;
  std::vector<LinkReport> reports;
  std::optional<services::UpstreamState> reported_state;
  std::string reported_message;
  std::size_t reported_queued = 0;
  std::uint64_t reported_dropped = 0;
  bool drop_reported = false;  // since the last connection
  bool stopping = false;
  bool finished = false;
  std::condition_variable finished_changed;
  serial::FileDescriptor wake;           // the caller's news for the thread
  serial::FileDescriptor reports_ready;  // the thread's news for the caller
};

namespace {

constexpr std::size_t kMostInFlight = 100;
constexpr auto kPollWait = std::chrono::milliseconds(1000);
constexpr auto kFlushWait = std::chrono::milliseconds(1000);
constexpr auto kAnswerWait = std::chrono::seconds(10);

// One connection, from mosquitto_new to mosquitto_destroy; every call into
// libmosquitto is made on the link's thread.
class Session {
 public:
  explicit Session(BrokerLink::Shared& shared) : shared_(shared) {
    mosq_ = mosquitto_new(shared.options.client_id.c_str(), true, this);
    if (mosq_ == nullptr) {
      throw std::runtime_error("cannot make an MQTT client");
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(mosq_, kMostInFlight);
    // A round's values leave at once instead of waiting for the last segment's ACK.
    mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    const LinkOptions& options = shared.options;
    mosquitto_will_set(mosq_, options.status_topic.c_str(), 7, "offline", options.status_qos, true);
    if (!options.user.empty()) {
      mosquitto_username_pw_set(mosq_, options.user.c_str(), options.password.c_str());
    }
    if (options.address.tls) {
      const char* ca_file = options.ca_file.empty() ? nullptr : options.ca_file.c_str();
      const char* ca_path = options.ca_file.empty() ? "/etc/ssl/certs" : nullptr;
      // Never on without TLS: the login would go in the clear.
      if (mosquitto_tls_set(mosq_, ca_file, ca_path, nullptr, nullptr, nullptr) !=
          MOSQ_ERR_SUCCESS) {
        mosquitto_destroy(mosq_);
        throw std::runtime_error("cannot use the CA " +
                                 (ca_file != nullptr ? options.ca_file : std::string(ca_path)));
      }
    }
    mosquitto_connect_callback_set(mosq_, [](mosquitto*, void* self, int code) {
      static_cast<Session*>(self)->OnConnect(code);
    });
    mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* self, int mid) {
      static_cast<Session*>(self)->OnPublish(mid);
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
    const int code = mosquitto_connect(mosq_, options.address.host.c_str(), options.address.port,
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
    }
    return accepted_;
  }

 private:
  bool Stopping() {
    const std::lock_guard<std::mutex> lock(shared_.mutex);
    return shared_.stopping;
  }

  std::string Reason(int code) const {
    if (code == MOSQ_ERR_ERRNO && errno != 0) {
      return std::strerror(errno);
    }
    return mosquitto_strerror(code);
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
      if (backlog_ && in_flight_.empty()) {
        const std::lock_guard<std::mutex> lock(shared_.mutex);
        if (shared_.outbox.Waiting() == 0) {
          backlog_ = false;
          shared_.ReportLocked(services::UpstreamState::kConnected, "");
        }
      }
    } else if (Clock::now() > answer_deadline_) {
      shared_.Report(services::UpstreamState::kDown, "the broker did not answer the connection");
      return false;
    }
    return true;
  }

  void OnConnect(int code) {
    if (code != 0) {
      refused_ = true;
      shared_.Report(services::UpstreamState::kRefused, mosquitto_connack_string(code));
      return;
    }
    accepted_ = true;
    PublishStatus("online");
    const std::lock_guard<std::mutex> lock(shared_.mutex);
    shared_.outbox.Reconnected();
    backlog_ = shared_.outbox.Waiting() > 0;
    shared_.drop_reported = false;
    shared_.ReportLocked(services::UpstreamState::kConnected, "");
  }

  void OnPublish(int mid) {
    const auto sent = std::find_if(in_flight_.begin(), in_flight_.end(),
                                   [mid](const auto& entry) { return entry.first == mid; });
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
      in_flight_.emplace_back(mid, std::move(message));
    }
  }

  // Hands waiting messages to libmosquitto while fewer than kMostInFlight are unconfirmed.
  void Send() {
    while (in_flight_.size() < kMostInFlight) {
      std::optional<Message> message;
      {
        const std::lock_guard<std::mutex> lock(shared_.mutex);
        message = shared_.outbox.Take();
      }
      if (!message) {
        return;
      }
      int mid = 0;
      const int code = mosquitto_publish(mosq_, &mid, message->topic.c_str(),
                                         static_cast<int>(message->payload.size()),
                                         message->payload.data(), message->qos, message->retain);
      if (code != MOSQ_ERR_SUCCESS) {
        const std::lock_guard<std::mutex> lock(shared_.mutex);
        shared_.outbox.GiveBack({std::move(*message)});
        return;
      }
      Sent(mid, std::move(*message));
    }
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
    for (auto& [mid, message] : in_flight_) {
      if (!message.topic.empty()) {
        unconfirmed.push_back(std::move(message));
      }
    }
    in_flight_.clear();
    const std::lock_guard<std::mutex> lock(shared_.mutex);
    shared_.outbox.GiveBack(std::move(unconfirmed));
  }

  BrokerLink::Shared& shared_;
  mosquitto* mosq_ = nullptr;
  Clock::time_point answer_deadline_;  // for the broker's answer to the connection
  bool accepted_ = false;
  bool refused_ = false;
  bool backlog_ = false;  // what waited at the connection is not all sent yet
  std::deque<std::pair<int, Message>> in_flight_;  // in the order sent; no topic: the status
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

void Run(const std::shared_ptr<BrokerLink::Shared>& shared) {
  std::chrono::seconds backoff(1);
  bool stopping = false;
  while (!stopping) {
    try {
      Session session(*shared);
      if (session.Serve()) {
        backoff = std::chrono::seconds(1);
      }
    } catch (const std::exception& error) {
      shared->Report(services::UpstreamState::kDown, error.what());
    }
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
  thread_ = std::thread(Run, shared_);
}

BrokerLink::~BrokerLink() {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->stopping = true;
  Shared::Signal(shared_->wake);
  const bool finished = shared_->finished_changed.wait_for(
      lock, 2 * kFlushWait + std::chrono::seconds(1), [this] { return shared_->finished; });
  lock.unlock();
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

void BrokerLink::Put(std::vector<Message> messages) {
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    const std::uint64_t dropped = shared_->outbox.Dropped();
    for (Message& message : messages) {
      shared_->outbox.Put(std::move(message));
    }
    if (shared_->outbox.Dropped() != dropped && !shared_->drop_reported) {
      shared_->drop_reported = true;
      shared_->reports.push_back({shared_->reported_state.value_or(services::UpstreamState::kDown),
                                  "queue full: values are dropped first", shared_->outbox.Waiting(),
                                  shared_->outbox.Dropped()});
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
