// The progress bar of kv5300 flash.
#include "cli/flash/progress_bar.h"

#include <algorithm>
#include <cstdio>

#include "isp/progress_codes.h"

namespace {

// Left-aligned in at least `columns` places, as "%-*s" would print it.
std::string Column(const std::string& text, std::size_t columns) {
  return text.size() < columns ? text + std::string(columns - text.size(), ' ') : text;
}

}  // namespace

std::string ProgressBarLine(const std::string& file, const std::string& phase, int percent, int width) {
  const int shown = std::clamp(percent, 0, 100);
  std::string bar(static_cast<std::size_t>(width), ' ');
  std::fill_n(bar.begin(), shown * width / 100, '#');
  char number[8];
  std::snprintf(number, sizeof number, "%3d%%", shown);
  return Column(file, 9) + " " + Column(phase, 12) + " [" + bar + "] " + number;
}

const char* PhaseName(std::int32_t code) {
  return code == isp::ProgressErasingSector        ? "erasing"
         : code == isp::ProgressProgrammingAddress ? "programming"
         : code == isp::ProgressVerifyingAddress   ? "verifying"
                                                   : "working";
}
