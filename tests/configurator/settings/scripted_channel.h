// A scripted printer link for unit tests of the command layer: records what is written, answers
// reads from a queue of replies, and a clock whose sleeps only add up.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace scripted_channel {

struct Reply {
  int result = 0;                   // what PortChannel::Read returns; non-zero shows the box below
  std::vector<std::uint8_t> bytes;  // what it stores (up to the capacity)
  std::string message = "read timed out -9";
};

struct Channel {
  int openResult = 0;
  std::deque<int> writeResults;  // results of the next writes; 0 once empty
  std::deque<Reply> replies;     // an empty queue answers every read with a time-out
  // In call order: "open", "close", "write 1B 3F 4C", "read expect=1 capacity=256".
  std::vector<std::string> calls;
  std::vector<std::vector<std::uint8_t>> writes;
};

Channel& State();
void Reset();
std::string Hex(const std::vector<std::uint8_t>& bytes);

class SummingClock : public platform::Clock {
 public:
  SummingClock() { platform::InstallClock(this); }
  ~SummingClock() override { platform::InstallClock(nullptr); }
  std::uint32_t TickCount() override { return now; }
  void SleepMs(std::uint32_t ms) override {
    now += ms;
    sleeps.push_back(ms);
  }
  std::uint32_t now = 1000;
  std::vector<std::uint32_t> sleeps;
};

}  // namespace scripted_channel
