// What kv5300 flash shows while a run goes on: a bar per file and phase on a terminal (phase,
// percent, sector or address), the window's progress lines otherwise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/flash/progress_tracker.h"

class FlashProgress {
 public:
  FlashProgress(std::vector<FlashFilePlan> files, std::FILE* out, bool terminal)
      : tracker_(std::move(files)), out_(out), terminal_(terminal) {}

  void OnProgress(std::uintptr_t code, std::intptr_t value);
  // Ends an open bar line before other output; a completed run shows its last phase at 100%.
  void Finish(bool completed);

 private:
  void Draw(int percent);

  ProgressTracker tracker_;
  std::FILE* out_;
  bool terminal_;
  bool barOpen_ = false;
  std::string label_, phaseName_, where_;  // what the open bar shows
};
