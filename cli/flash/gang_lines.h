// What kv5300 flash with several ports shows of them: a line per port while they run, and the table
// of their results at the end.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/flash/port_run.h"

class PortLines {
 public:
  PortLines(const std::vector<PortRun>& runs, bool terminal);

  // On a terminal: every port's line, redrawn in place (at most every 100 ms unless forced).
  // Otherwise: a line when a port ends.
  void Show(bool force);
  // Not on a terminal, each phase gets its line as it starts.
  void OnPhase(const PortRun& run);

 private:
  const std::vector<PortRun>& runs_;
  bool terminal_;
  std::size_t width_ = 4;
  bool drawn_ = false;
  PortRun::Clock::time_point lastDraw_{};
  std::vector<std::string> shown_;
};

// PORT, TIME, RESULT (with the detail), one row per port.
void PrintTable(const std::vector<PortRun>& runs, std::FILE* to);

// Takes the first whole line (without its line feed) out of what a child has written; got false when
// no line is complete yet.
std::string TakeLine(std::string& buffer, bool& got);
