#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

// What run writes to standard output. The capture ends however run ends: by
// returning, by a failed ASSERT inside it, or by an exception.
template <typename Run>
std::string StdoutOf(Run&& run) {
  class Capture {
   public:
    Capture() { testing::internal::CaptureStdout(); }
    ~Capture() {
      if (!taken_) {
        testing::internal::GetCapturedStdout();
      }
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::string Take() {
      taken_ = true;
      return testing::internal::GetCapturedStdout();
    }

   private:
    bool taken_ = false;
  };
  Capture capture;
  std::forward<Run>(run)();
  return capture.Take();
}
