#pragma once

#include <string>

#include "sqlite_database.h"

namespace services {

// How far a committed row survives. Both survive a crash of the program;
// kNormal may lose the last commits on power loss (SQLite's synchronous=NORMAL
// in WAL mode, no fsync per commit), kFull syncs the log on every commit.
enum class HistorySync { kNormal, kFull };

// Opens or creates the history database: checks the path is a regular file
// (or none yet), the file can be read as SQLite and written, is intact (see
// CheckIntact) and holds nothing devhost did not make, switches it to WAL
// mode and creates the history table when missing, or adds unix_ms to one
// written before it. Each check comes before
// anything is written, so a file that fails is left as it was, and so is the
// log a killed run left beside it. Throws std::runtime_error naming the path.
SqliteDatabase OpenHistoryFile(const std::string& path, HistorySync sync);

// Throws std::runtime_error, one line naming the path, when SQLite's quick
// check finds the file damaged (pages, cells or records out of shape). Reads
// the whole file.
void CheckIntact(const SqliteDatabase& db);

// What the history table's rows hold of the time of the save.
enum class StoredTimes {
  kWholeSeconds,  // unix_time only: a file written before unix_ms
  kMilliseconds,  // unix_ms, NULL in the rows stored before it was added
};

// Throws std::runtime_error, one line naming the path, when there is no
// history table or it has columns devhost does not write.
StoredTimes HistoryTimes(const SqliteDatabase& db);

}  // namespace services
