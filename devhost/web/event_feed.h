#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "services/events.h"

namespace web {

// The live events for the server's streams. The loop puts a copy of each
// event while anyone listens; each stream reads them in order at its own
// pace from a bounded window, and one that falls behind the window is told
// so and ends. Nothing is kept while no stream listens.
class EventFeed {
 public:
  static constexpr std::size_t kWindow = 20000;  // a few minutes of rounds of several devices

  struct Entry {
    std::uint64_t seq = 0;  // from 1, one more per event put
    std::shared_ptr<const services::Event> event;
  };

  // From the loop's thread.
  bool Listened() const { return listeners_.load(std::memory_order_relaxed) > 0; }
  void Put(const services::Event& event);

  // A stream's place in the feed; the events put from now on are its own.
  class Listener {
   public:
    explicit Listener(EventFeed& feed);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // The events put since the last call, waiting up to `wait` for one.
    // False when the feed is closed or the stream fell behind its window.
    bool Next(std::chrono::milliseconds wait, std::vector<Entry>& out);

   private:
    EventFeed& feed_;
    std::uint64_t next_seq_;
  };

  // Ends every stream's wait; Next returns false from now on.
  void Close();

 private:
  mutable std::mutex mutex_;
  std::condition_variable put_;
  std::deque<Entry> window_;
  std::uint64_t last_seq_ = 0;
  bool closed_ = false;
  std::atomic<int> listeners_{0};
};

}  // namespace web
