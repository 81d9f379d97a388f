/*
 * Holds history records in memory, oldest first, until the store has taken them, and reports
 * trouble and recovery as events. Save stores at once when nothing else waits; after a failure
 * OnTimer tries again from next_try_ on, and Finish makes the last tries at the stop. StoreBatch
 * does the storing for all three and alone changes failing_.
 */
#include "history_queue.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

namespace hosting {

HistoryQueue::HistoryQueue(services::HistoryStore& store, services::EventSink& events)
    : store_(store), events_(events) {}

void HistoryQueue::Save(Record record, Clock::time_point now) {
  if (waiting_.size() == kMaxWaiting) {
    // Only the first drop is reported; dropped_ returns to 0 once the queue has emptied.
    if (dropped_ == 0) {
      Report(waiting_.front().row.device_id,
             std::to_string(kMaxWaiting) +
                 " records wait, the most that may: the oldest are dropped from now on");
    }
    waiting_.pop_front();
    ++dropped_;
  }
  waiting_.push_back(std::move(record));
  ++delayed_;
  // While the store fails, new records only queue up, so tries keep to the retry time instead of
  // following each record.
  if (!failing_ && waiting_.size() == 1) {
    StoreBatch(now, std::chrono::milliseconds(0));
  }
}

void HistoryQueue::OnTimer(Clock::time_point now) {
  if (!waiting_.empty() && now >= next_try_) {
    StoreBatch(now, std::chrono::milliseconds(0));
  }
}

std::optional<HistoryQueue::Clock::time_point> HistoryQueue::NextDeadline() const {
  if (waiting_.empty()) {
    return std::nullopt;
  }
  return next_try_;
}

std::size_t HistoryQueue::Finish(Clock::time_point now) {
  const std::size_t waited = waiting_.size();
  // Ends at the first batch that fails, so a store that stays locked is not waited for batch after
  // batch.
  while (!waiting_.empty() && StoreBatch(now, kFinalLockWait)) {
  }
  const std::size_t lost = waiting_.size();
  std::string summary = waited == 0 ? "nothing waited"
                                    : std::to_string(waited - lost) + " of " + Records(waited) +
                                          " that waited stored";
  if (lost > 0) {
    const std::string message =
        Records(lost) + " not stored as devhost ends" + Dropped() + ": " + failure_;
    Report(waiting_.front().row.device_id, message);
    summary += "; " + message;
  }
  std::fprintf(stderr, "devhost: history at the stop: %s\n", summary.c_str());
  return lost;
}

bool HistoryQueue::StoreBatch(Clock::time_point now, std::chrono::milliseconds lock_wait) {
  // The batch points into waiting_, which must not change until SaveAll has returned.
  std::vector<const services::NewRow*> batch;
  const std::size_t count = std::min(waiting_.size(), kBatch);
  for (std::size_t i = 0; i < count; ++i) {
    batch.push_back(&waiting_[i].row);
  }
  std::vector<services::SavedRow> saved;
  try {
    saved = store_.SaveAll(batch, lock_wait);
  } catch (const std::exception& error) {
    failure_ = error.what();
    // Nothing was removed from waiting_, so the next try begins with the same oldest record.
    next_try_ = now + kRetryAfter;
    if (!failing_ || now >= next_reminder_) {
      Report(waiting_.front().row.device_id,
             std::string(failing_ ? "still cannot store: " : "cannot store: ") + failure_ + "; " +
                 Records(waiting_.size()) + (waiting_.size() == 1 ? " waits" : " wait") +
                 " in memory" + Dropped() + ", tried again every " +
                 std::to_string(kRetryAfter.count()) + " s");
      // Set after the report, whose wording depends on whether this is the first failure.
      failing_ = true;
      next_reminder_ = now + kRemindAfter;
    }
    return false;
  }
  unsigned device = 0;
  // Takes the saved rows to be in the order of the batch, so each belongs to the record now at the
  // front. With 3 waiting, the events give 2, 1 and 0 still behind.
  for (const services::SavedRow& row : saved) {
    const Record& stored = waiting_.front();
    device = stored.row.device_id;
    events_.Emit(
        services::HistoryEvent{device, stored.round, row.row_id, row.rows, waiting_.size() - 1});
    waiting_.pop_front();
  }
  // Records beyond this batch are due at once, at the next OnTimer.
  next_try_ = now;
  // Recovery is told when the last record is out, not after the first good batch. With 8 records
  // saved since the queue was last empty and 2 dropped, it says 6.
  if (waiting_.empty()) {
    if (failing_) {
      Report(device, "stored again: " + Records(delayed_ - dropped_) + " that waited are stored" +
                         Dropped());
    }
    failing_ = false;
    delayed_ = 0;
    dropped_ = 0;
  }
  return true;
}

void HistoryQueue::Report(unsigned device, const std::string& message) {
  events_.Emit(services::ErrorEvent{device, services::ErrorKind::kHistory, message});
}

std::string HistoryQueue::Records(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " record" : " records");
}

std::string HistoryQueue::Dropped() const {
  return dropped_ > 0 ? " (" + Records(dropped_) + " dropped at the bound)" : "";
}

}  // namespace hosting
