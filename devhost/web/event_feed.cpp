/*
 * Passes events from the thread that puts them to the listeners through one bounded window,
 * guarded by one mutex. Put numbers the entries without gaps, and each listener keeps the number
 * it wants next.
 */
#include "event_feed.h"

namespace web {

void EventFeed::Put(const services::Event& event) {
  // Copied before locking, which keeps the lock short; listeners share this one copy.
  auto copy = std::make_shared<const services::Event>(event);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    window_.push_back({++last_seq_, std::move(copy)});
    if (window_.size() > kWindow) {
      window_.pop_front();
    }
  }
  put_.notify_all();
}

void EventFeed::Close() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  put_.notify_all();
}

EventFeed::Listener::Listener(EventFeed& feed) : feed_(feed) {
  const std::lock_guard<std::mutex> lock(feed_.mutex_);
  next_seq_ = feed_.last_seq_ + 1;
  feed_.listeners_.fetch_add(1);
}

EventFeed::Listener::~Listener() {
  if (feed_.listeners_.fetch_sub(1) == 1) {
    const std::lock_guard<std::mutex> lock(feed_.mutex_);
    // A new listener may have joined between the decrement and the lock, and its events must stay.
    if (feed_.listeners_.load() == 0) {
      feed_.window_.clear();
    }
  }
}

bool EventFeed::Listener::Next(std::chrono::milliseconds wait, std::vector<Entry>& out) {
  out.clear();
  std::unique_lock<std::mutex> lock(feed_.mutex_);
  feed_.put_.wait_for(lock, wait, [this] { return feed_.closed_ || feed_.last_seq_ >= next_seq_; });
  if (feed_.closed_) {
    return false;
  }
  if (feed_.last_seq_ < next_seq_) {
    return true;  // nothing new within the wait
  }
  if (feed_.window_.empty() || feed_.window_.front().seq > next_seq_) {
    return false;  // fell behind: what it missed is gone
  }
  // Numbers have no gaps, so with 101 in front and 104 wanted the index is 3.
  const std::size_t from = static_cast<std::size_t>(next_seq_ - feed_.window_.front().seq);
  out.assign(feed_.window_.begin() + static_cast<long>(from), feed_.window_.end());
  next_seq_ = feed_.last_seq_ + 1;
  return true;
}

}  // namespace web
