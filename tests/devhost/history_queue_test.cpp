/*
 * Tests a queue that saves records to a SQLite history file and keeps them in memory while the
 * file refuses them. The tests make the file fail for real, through a lock held on a second
 * connection or a limit on file size, and drive the queue through Save, OnTimer and Finish with
 * time points of their own. Results are read from two sides: the events in the recording sink and
 * the rows in the store. A record follows from its round number alone, so a stored row can be
 * checked against a freshly made one.
 */
#include "hosting/history_queue.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "recording_sink.h"
#include "temp_dir.h"

namespace {

using hosting::HistoryQueue;
using std::chrono::seconds;

const HistoryQueue::Clock::time_point kStart =
    HistoryQueue::Clock::time_point{} + std::chrono::hours(1000);

// 287 bytes, the round in the first four.
std::vector<unsigned char> RecordBytes(std::uint64_t round) {
  std::vector<unsigned char> bytes(287);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The round goes in low byte first and the rest counts up from it, modulo 256: round 258
    // starts 2, 1, 0, 0, and byte 4 is 4 + 258 = 262, stored as 6.
    bytes[i] = static_cast<unsigned char>(i < 4 ? round >> (8 * i) : i + round);
  }
  return bytes;
}

HistoryQueue::Record RecordOf(std::uint64_t round) {
  // The time moves one second a round, so each round has a time of its own: round 6 is at
  // 1700000006.
  return {round,
          {1, 5077, seconds(1700000000 + static_cast<std::int64_t>(round)), RecordBytes(round)}};
}

std::vector<std::uint64_t> StoredRounds(const RecordingSink& events) {
  std::vector<std::uint64_t> rounds;
  for (const services::HistoryEvent& event : events.Of<services::HistoryEvent>()) {
    rounds.push_back(event.round);
  }
  return rounds;
}

std::vector<std::string> Errors(const RecordingSink& events) {
  std::vector<std::string> messages;
  for (const services::ErrorEvent& event : events.Of<services::ErrorEvent>()) {
    // Checked here so that an error of another kind fails whichever test collects the messages.
    EXPECT_EQ(event.kind, services::ErrorKind::kHistory) << event.message;
    messages.push_back(event.message);
  }
  return messages;
}

std::vector<std::uint64_t> Rounds(std::uint64_t first, std::uint64_t last) {
  std::vector<std::uint64_t> rounds;
  // Both ends are included; a first above last gives an empty list.
  for (std::uint64_t round = first; round <= last; ++round) {
    rounds.push_back(round);
  }
  return rounds;
}

// Each row is the record of its round, in the order of the rounds.
void ExpectRowsOfRounds(services::HistoryStore& store, const std::vector<std::uint64_t>& rounds) {
  const std::vector<services::HistoryRow> rows = store.Rows(1);
  ASSERT_EQ(rows.size(), rounds.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Sequence numbers count stored rows from 1, not rounds: where rounds 1 and 2 were dropped,
    // round 3 is row 1.
    EXPECT_EQ(rows[i].seq, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(rows[i].unix_time, RecordOf(rounds[i]).row.unix_time);
    ASSERT_EQ(rows[i].record, RecordBytes(rounds[i])) << "row " << i;
  }
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Another process's write transaction, left open on a connection of its own.
class OtherWriter {
 public:
  explicit OtherWriter(const std::string& path) {
    // The ASSERT macros return from the function and cannot be used in a constructor, hence
    // EXPECT.
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
  }
  // Closing rolls back a transaction still open, so a test that stops early leaves no lock behind.
  ~OtherWriter() { sqlite3_close(db_); }
  OtherWriter(const OtherWriter&) = delete;
  OtherWriter& operator=(const OtherWriter&) = delete;
  void Begin() {
    // EXCLUSIVE takes the write lock at once; a plain BEGIN would lock nothing until its first
    // statement.
    ASSERT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  void Commit() { ASSERT_EQ(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK); }

 private:
  sqlite3* db_ = nullptr;
};

// A full disk as the process sees it: no file may grow beyond its size now
// (the write-ahead log is the file a commit grows).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::string wal) : wal_(std::move(wal)) {}
  void Begin() {
    struct stat info {};
    // Needs the log to exist already, so a record is saved before the fault begins.
    ASSERT_EQ(stat(wal_.c_str(), &info), 0);
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before_), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error SQLite can return, so it has to be set before the limit is.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = before_;
    // Only the soft limit is lowered, because a process without privileges could not raise the
    // hard one again in End. Until then the limit holds for every file this process writes.
    full.rlim_cur = static_cast<rlim_t>(info.st_size);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  }
  void End() {
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before_), 0);
    std::signal(SIGXFSZ, SIG_DFL);
  }

 private:
  std::string wal_;
  rlimit before_{};
};

// A history file with its queue, a writer of another process beside it and
// a limit to the size of its files.
struct QueueOnFile {
  // The order of the members matters: the directory exists before the store opens its file, and
  // goes last, after both connections have closed.
  TempDir dir;
  std::string path = dir.File("history.db");
  services::HistoryStore store{services::HistoryOptions{path}};
  RecordingSink events;
  HistoryQueue queue{store, events};
  OtherWriter writer{path};
  FileSizeLimit full{path + "-wal"};
};

// A fault of the file that comes and goes.
struct Fault {
  const char* name;
  void (*begin)(QueueOnFile& on);
  void (*end)(QueueOnFile& on);
};

// Lambdas without captures turn into plain function pointers, so the same test body runs once for
// each fault.
const Fault kFaults[] = {
    {"locked by another process", [](QueueOnFile& on) { on.writer.Begin(); },
     [](QueueOnFile& on) { on.writer.Commit(); }},
    {"disk full", [](QueueOnFile& on) { on.full.Begin(); }, [](QueueOnFile& on) { on.full.End(); }},
};

TEST(HistoryQueue, RecordsTheFileRefusesWaitAndAreStoredInOrderOnceItTakesThem) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    QueueOnFile on;
    on.queue.Save(RecordOf(1), kStart);
    EXPECT_EQ(StoredRounds(on.events), Rounds(1, 1)) << "stored at once";
    fault.begin(on);
    for (std::uint64_t round = 2; round <= 6; ++round) {
      const auto now = kStart + seconds(round);
      on.queue.Save(RecordOf(round), now);
      on.queue.OnTimer(now);
      // The next try is counted from the latest pass, not from the first failure.
      EXPECT_EQ(on.queue.NextDeadline(), now + HistoryQueue::kRetryAfter);
    }
    // Rounds 2 to 6 wait: the record that met the fault and the four saved behind it.
    EXPECT_EQ(on.queue.Waiting(), 5U);
    std::vector<std::string> errors = Errors(on.events);
    ASSERT_EQ(errors.size(), 1U) << "one report when saving starts failing";
    EXPECT_TRUE(Contains(errors[0], "cannot store: " + on.path)) << errors[0];
    EXPECT_TRUE(Contains(errors[0], "1 record waits in memory")) << errors[0];
    // Saving began to fail with round 2, at two seconds, and the reminder is due that long after
    // the first report.
    on.queue.OnTimer(kStart + seconds(2) + HistoryQueue::kRemindAfter);
    errors = Errors(on.events);
    ASSERT_EQ(errors.size(), 2U) << "and one a minute while it fails";
    EXPECT_TRUE(Contains(errors[1], "still cannot store: ")) << errors[1];
    EXPECT_TRUE(Contains(errors[1], "5 records wait in memory")) << errors[1];
    EXPECT_EQ(StoredRounds(on.events), Rounds(1, 1));

    fault.end(on);
    // One pass stores all five, oldest first, and leaves no deadline since nothing waits.
    on.queue.OnTimer(kStart + seconds(70));
    EXPECT_EQ(on.queue.Waiting(), 0U);
    EXPECT_EQ(on.queue.NextDeadline(), std::nullopt);
    EXPECT_EQ(StoredRounds(on.events), Rounds(1, 6));
    errors = Errors(on.events);
    ASSERT_EQ(errors.size(), 3U);
    EXPECT_EQ(errors[2], "stored again: 5 records that waited are stored");
    ExpectRowsOfRounds(on.store, Rounds(1, 6));
    on.queue.Save(RecordOf(7), kStart + seconds(71));
    EXPECT_EQ(StoredRounds(on.events), Rounds(1, 7)) << "stored at once again";
  }
}

TEST(HistoryQueue, BeyondTheBoundTheOldestAreDroppedAndCounted) {
  QueueOnFile on;
  on.writer.Begin();
  // Two more than the bound of 10000, so rounds 1 and 2 are dropped and rounds 3 to 10002 stay.
  const std::uint64_t last = HistoryQueue::kMaxWaiting + 2;
  for (std::uint64_t round = 1; round <= last; ++round) {
    on.queue.Save(RecordOf(round), kStart);
  }
  EXPECT_EQ(on.queue.Waiting(), HistoryQueue::kMaxWaiting);
  std::vector<std::string> errors = Errors(on.events);
  // One report for the first failure and one for reaching the bound; the second dropped record
  // adds none.
  ASSERT_EQ(errors.size(), 2U);
  EXPECT_EQ(errors[1], "10000 records wait, the most that may: the oldest are dropped from now on");

  on.writer.Commit();
  const auto now = kStart + HistoryQueue::kRetryAfter;
  on.queue.OnTimer(now);
  EXPECT_EQ(StoredRounds(on.events), Rounds(3, 2 + HistoryQueue::kBatch)) << "a batch a pass";
  EXPECT_EQ(on.queue.NextDeadline(), now) << "and the next at once";
  // The time stands still here, which works because the queue asks to be called again at once
  // while records remain.
  while (on.queue.Waiting() > 0) {
    on.queue.OnTimer(now);
  }
  EXPECT_EQ(StoredRounds(on.events), Rounds(3, last));
  for (const services::HistoryEvent& event : on.events.Of<services::HistoryEvent>()) {
    // Everything was queued before the first was stored, so round 3 leaves 10002 - 3 = 9999 behind
    // it and the last round leaves 0.
    ASSERT_EQ(event.waiting, last - event.round) << "what is left behind round " << event.round;
  }
  ExpectRowsOfRounds(on.store, Rounds(3, last));
  errors = Errors(on.events);
  ASSERT_EQ(errors.size(), 3U);
  EXPECT_EQ(errors[2],
            "stored again: 10000 records that waited are stored (2 records dropped at the bound)");
}

TEST(HistoryQueue, AtTheEndWhatWaitsIsTriedOnceMoreAndWhatIsLeftIsReported) {
  {
    QueueOnFile on;
    on.queue.Save(RecordOf(1), kStart);
    testing::internal::CaptureStderr();
    EXPECT_EQ(on.queue.Finish(kStart), 0U);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "devhost: history at the stop: nothing waited\n");
  }
  for (const bool free_at_the_end : {true, false}) {
    SCOPED_TRACE(free_at_the_end ? "free at the end" : "locked at the end");
    QueueOnFile on;
    on.writer.Begin();
    for (std::uint64_t round = 1; round <= 3; ++round) {
      on.queue.Save(RecordOf(round), kStart);
    }
    if (free_at_the_end) {
      // The queue is not told that the lock is gone; the try made by Finish itself has to find
      // out.
      on.writer.Commit();
    }
    testing::internal::CaptureStderr();
    const std::size_t left = on.queue.Finish(kStart);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::vector<std::string> errors = Errors(on.events);
    if (free_at_the_end) {
      EXPECT_EQ(left, 0U);
      EXPECT_EQ(err, "devhost: history at the stop: 3 of 3 records that waited stored\n");
      ASSERT_EQ(errors.size(), 2U);
      EXPECT_EQ(errors[1], "stored again: 3 records that waited are stored");
      ExpectRowsOfRounds(on.store, Rounds(1, 3));
    } else {
      EXPECT_EQ(left, 3U);
      // Stops the test before errors[1] is read below, should the second report be missing.
      ASSERT_EQ(errors.size(), 2U);
      EXPECT_TRUE(Contains(errors[1], "3 records not stored as devhost ends: " + on.path))
          << errors[1];
      EXPECT_EQ(err, "devhost: history at the stop: 0 of 3 records that waited stored; " +
                         errors[1] + "\n");
      // With the lock released, the empty table shows that none of the three records reached the
      // file.
      on.writer.Commit();
      EXPECT_TRUE(on.store.Rows(1).empty());
    }
  }
}

}  // namespace
