// Follows a run's progress reports through its files: which file and phase a report belongs to,
// and how far that phase has come.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flash_tool/programming/flash_plan.h"

struct ProgressStep {
  const FlashFilePlan* file = nullptr;  // null when the report fits no file
  std::uintptr_t code = 0;              // 1 erasing, 3 programming, 6 verifying
  const char* phase = "";               // "erasing", "programming", "verifying"
  bool phaseStarts = false;             // the first report of this file's phase
  int percent = 0;                      // of the phase's steps done before this one
  std::uint32_t address = 0;            // the chunk's address, or the erased sector's start
  std::int64_t value = 0;               // the value as reported (the sector number while erasing)
};

class ProgressTracker {
 public:
  explicit ProgressTracker(std::vector<FlashFilePlan> files) : files_(std::move(files)) {}

  ProgressStep Step(std::uintptr_t code, std::intptr_t value);
  const std::vector<FlashFilePlan>& Files() const { return files_; }

 private:
  std::vector<FlashFilePlan> files_;
  int file_ = -1;
  std::uintptr_t phase_ = 0;
};

const char* PhaseName(std::uintptr_t code);
