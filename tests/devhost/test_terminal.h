#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosting/line.h"

// A pseudo-terminal for driving a Line: the line opens Path(), the test
// plays the slaves on the other side.
class TestTerminal {
 public:
  TestTerminal();
  ~TestTerminal();
  TestTerminal(const TestTerminal&) = delete;
  TestTerminal& operator=(const TestTerminal&) = delete;

  const std::string& Path() const { return path_; }
  // Writes bytes towards the line.
  void Send(const std::vector<std::uint8_t>& bytes);
  // The next count bytes the line wrote; fewer when none come for a second.
  std::vector<std::uint8_t> Receive(std::size_t count);

 private:
  int fd_ = -1;
  std::string path_;
};

// Waits up to a second for the line's port to be readable.
bool WaitReadable(const hosting::Line& line);

// Hands the line what the terminal sent, stamped with now, until done()
// holds or nothing more comes for a second.
template <typename Done>
void DeliverAt(hosting::Line& line, rtu::TimePoint now, Done done) {
  while (!done() && WaitReadable(line)) {
    line.OnReadable(now, false);
  }
}
