// What kv5300 flash shows while a run goes on: a bar per file and phase on a terminal (phase,
// percent, sector or address), the window's progress lines otherwise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct FlashFilePlan {
  std::string label;                  // "firmware", "fonts", "headers"
  std::vector<std::uint32_t> sectors;  // erase reports, in order
  std::vector<std::uint32_t> chunks;   // program and verify reports, in order
};

// The sectors and chunks a file's run will report; empty lists when the file cannot be read here
// (the library then reports why).
FlashFilePlan PlanFlashFile(const std::string& label, const std::string& path, std::int32_t modelCode);

class FlashProgress {
 public:
  FlashProgress(std::vector<FlashFilePlan> files, std::FILE* out, bool terminal)
      : files_(std::move(files)), out_(out), terminal_(terminal) {}

  void OnProgress(std::uintptr_t code, std::intptr_t value);
  // Ends an open bar line before other output; a completed run shows its last phase at 100%.
  void Finish(bool completed);

 private:
  void Advance(std::uintptr_t code);
  void Draw(int percent);

  std::vector<FlashFilePlan> files_;
  std::FILE* out_;
  bool terminal_;
  int file_ = -1;
  std::uintptr_t phase_ = 0;
  bool barOpen_ = false;
  std::string label_, phaseName_, where_;  // what the open bar shows
};
