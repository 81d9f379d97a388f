#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "services/events.h"
#include "services/history_store.h"

namespace hosting {

// Stores the records of every device in the history file in the order they
// came, without ever holding up the loop for the file: a save is tried at
// once without waiting for another connection's lock, and one the file
// refuses (locked by another process, a full disk) waits in memory with
// those that come after it. What waits is retried every second and stored
// at most kBatch a loop pass. Beyond kMaxWaiting the oldest is dropped and
// counted. Errors of kind history say when saving starts failing, once a
// minute while it fails, when records are first dropped and when all that
// waited is stored. Use from the loop's thread; time is passed in.
class HistoryQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // About 3 MB of 287-byte records: 2.8 hours of one device polled every second.
  static constexpr std::size_t kMaxWaiting = 10000;
  // Rows stored in one transaction in one loop pass: a backlog costs the loop
  // a few milliseconds at a time.
  static constexpr std::size_t kBatch = 200;
  static constexpr std::chrono::seconds kRetryAfter{1};
  static constexpr std::chrono::seconds kRemindAfter{60};
  // What the last try at the end waits for another connection's lock.
  static constexpr std::chrono::milliseconds kFinalLockWait{1000};

  struct Record {
    std::uint64_t round = 0;  // the device's round that published it
    services::NewRow row;
  };

  // store and events belong to the caller and outlive the queue.
  HistoryQueue(services::HistoryStore& store, services::EventSink& events);

  // Stores the record when nothing waits, with its history event; else it
  // waits behind the others.
  void Save(Record record, Clock::time_point now);
  // Tries what waits, when it is due.
  void OnTimer(Clock::time_point now);
  // When OnTimer wants to be called next; none while nothing waits.
  std::optional<Clock::time_point> NextDeadline() const;
  // The last try, at the end: stores what waits, waiting up to kFinalLockWait
  // for a lock, and reports what could not be stored as an event. Says on
  // standard error how many waited, were stored and were lost. Returns how
  // many records were lost.
  std::size_t Finish(Clock::time_point now);

  std::size_t Waiting() const { return waiting_.size(); }

 private:
  // Stores up to kBatch of what waits; false when the file refused them.
  bool StoreBatch(Clock::time_point now, std::chrono::milliseconds lock_wait);
  void Report(unsigned device, const std::string& message);
  // "1 record", "N records".
  static std::string Records(std::uint64_t count);
  // " (N records dropped at the bound)" when any were.
  std::string Dropped() const;

  services::HistoryStore& store_;
  services::EventSink& events_;
  std::deque<Record> waiting_;
  Clock::time_point next_try_;
  // Since saving began to fail: why it fails, the records that had to wait
  // and those dropped.
  bool failing_ = false;
  std::string failure_;
  Clock::time_point next_reminder_;
  std::uint64_t delayed_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace hosting
