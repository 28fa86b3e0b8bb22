// What kv5300 flash shows while a run goes on: a bar per file and phase on a terminal (phase,
// percent, sector or address), the window's progress lines otherwise.
#pragma once

#include <cstdio>
#include <string>

#include "flash_tool/programming/program_run.h"

class FlashProgress {
 public:
  FlashProgress(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  void OnProgress(const RunProgress& progress);
  // Ends an open bar line before other output; a completed run shows its last phase at 100%.
  void Finish(bool completed);

 private:
  void Draw(int percent);

  std::FILE* out_;
  bool terminal_;
  bool barOpen_ = false;
  std::string label_, phaseName_, where_;  // what the open bar shows
};
