// Times what opening a history file costs devhost at start, wall seconds:
//   history_open DB
// "open": every check and set-up of services::OpenHistoryFile, as devhost
// runs them; "quick_check": SQLite's quick check alone, on a read-only
// connection, as igntc-history runs it.
#include <chrono>
#include <cstdio>
#include <exception>

#include "services/history_file.h"

namespace {

template <typename Work>
double Seconds(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: history_open DB\n");
    return 2;
  }
  try {
    const double open =
        Seconds([&] { services::OpenHistoryFile(argv[1], services::HistorySync::kNormal); });
    const double check = Seconds(
        [&] { services::CheckIntact(services::SqliteDatabase(argv[1], SQLITE_OPEN_READONLY)); });
    std::printf("open %.3f quick_check %.3f\n", open, check);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "history_open: %s\n", error.what());
    return 1;
  }
}
