// Progress reports mapped onto the run's files and phases.
#include "cli/flash/progress_tracker.h"

#include <algorithm>

#include "flash_tool/job_messages.h"

const char* PhaseName(std::uintptr_t code) {
  return code == ProgressErasingSector        ? "erasing"
         : code == ProgressProgrammingAddress ? "programming"
         : code == ProgressVerifyingAddress   ? "verifying"
                                              : "working";
}

ProgressStep ProgressTracker::Step(std::uintptr_t code, std::intptr_t value) {
  // A file's reports run erase, program, verify; going back to an earlier phase starts the next file.
  const bool nextFile = file_ < 0 || code < phase_;
  const bool phaseStarts = nextFile || code != phase_;
  if (nextFile) {
    ++file_;
    // Files without anything to do report nothing: skip them.
    while (file_ + 1 < static_cast<int>(files_.size()) && files_[static_cast<std::size_t>(file_)].sectors.empty()) {
      ++file_;
    }
  }
  phase_ = code;
  ProgressStep step;
  step.code = code;
  step.phase = PhaseName(code);
  step.phaseStarts = phaseStarts;
  step.value = value;
  step.address = static_cast<std::uint32_t>(value);
  if (file_ >= static_cast<int>(files_.size())) return step;
  const FlashFilePlan& plan = files_[static_cast<std::size_t>(file_)];
  step.file = &plan;
  const std::vector<std::uint32_t>& steps = code == ProgressErasingSector ? plan.sectors : plan.chunks;
  // A report names the step that starts: the steps before it are done.
  const auto at = std::find(steps.begin(), steps.end(), static_cast<std::uint32_t>(value));
  if (at != steps.end()) {
    const auto index = static_cast<std::size_t>(at - steps.begin());
    step.percent = static_cast<int>(index * 100 / steps.size());
    if (code == ProgressErasingSector) step.address = plan.sectorStarts[index];
  }
  return step;
}
