#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sim_harness.h"

// A Modbus RTU slave of our own on a pseudo-terminal, in a thread: it answers each read of
// holding registers from an image, one request after another. Before each reply it waits as
// long as hold says for that request (numbered from 0); requests that arrive meanwhile queue
// on the terminal and are answered one after another once it goes on, as a slave that was
// busy or stopped does. Given a character time, it writes a reply byte by byte at that pace,
// as it comes off a real line; otherwise whole.
class PtySlave {
 public:
  using Hold = std::function<std::chrono::milliseconds(std::size_t number, std::uint16_t start)>;

  PtySlave(const std::string& port, const RegisterValues& image, Hold hold,
           std::chrono::nanoseconds character = std::chrono::nanoseconds(0));
  ~PtySlave();
  PtySlave(const PtySlave&) = delete;
  PtySlave& operator=(const PtySlave&) = delete;

 private:
  void Serve();
  void Answer(std::uint8_t slave, std::uint16_t start, std::uint16_t count);
  bool Send(const std::vector<std::uint8_t>& reply) const;
  void Wait(std::chrono::milliseconds hold) const;

  int fd_;
  RegisterValues image_;
  Hold hold_;
  std::chrono::nanoseconds character_;
  std::size_t answered_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
