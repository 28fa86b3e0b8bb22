// Per-port lines and the results table of kv5300 flash with several ports.
#include "cli/flash/gang_lines.h"

#include <algorithm>

#include "cli/flash/progress_bar.h"

namespace {

// Turns the runs' state into text: a status line per port while they go on, then a table of
// results. On a terminal Show redraws the whole block in place; elsewhere it prints a port's line
// only when its end text changes. PortLines keeps a reference to the caller's runs, so that vector
// must outlive it and keep its size.
std::string StatusLine(const PortRun& run) {
  if (run.final) return run.ok ? run.result : "failed: " + run.result;
  if (!run.running) return "ended";
  if (run.phase.empty()) return "connecting";
  constexpr int Width = 20;
  std::string line = ProgressBarLine(run.file, run.phase, run.percent, Width);
  // Negative means no address, as right after a phase starts; 0 is a real one and prints as
  // 0x00000.
  if (run.address >= 0) {
    char text[32];
    std::snprintf(text, sizeof text, "  0x%05llX", run.address);
    line += text;
  }
  return line;
}

}  // namespace

PortLines::PortLines(const std::vector<PortRun>& runs, bool terminal) : runs_(runs), terminal_(terminal) {
  for (const PortRun& r : runs_) width_ = std::max(width_, r.port.size());
  shown_.resize(runs_.size());
}

void PortLines::Show(bool force) {
  if (terminal_) {
    if (!force && PortRun::Clock::now() - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = PortRun::Clock::now();
    // Each draw leaves the cursor just below the block, so going up one row per run reaches the
    // first port.
    if (drawn_) std::fprintf(stdout, "\033[%zuA", runs_.size());
    for (const PortRun& r : runs_) {
      std::fprintf(stdout, "\r%-*s  %s\033[K\n", static_cast<int>(width_), r.port.c_str(), StatusLine(r).c_str());
    }
    drawn_ = true;
    std::fflush(stdout);
    return;
  }
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    const PortRun& r = runs_[i];
    // A result can arrive before its child is reaped; shown_ keeps the second pass from printing
    // it again.
    if (r.final || !r.running) {
      const std::string what = StatusLine(r);
      if (what != shown_[i]) std::fprintf(stdout, "%s: %s\n", r.port.c_str(), what.c_str());
      shown_[i] = what;
    }
  }
  std::fflush(stdout);
}

void PortLines::OnPhase(const PortRun& run) {
  if (terminal_) return;
  std::fprintf(stdout, "%s: %s %s\n", run.port.c_str(), run.file.c_str(), run.phase.c_str());
  std::fflush(stdout);
}

void PrintTable(const std::vector<PortRun>& runs, std::FILE* to) {
  std::size_t width = 4;
  for (const PortRun& r : runs) width = std::max(width, r.port.size());
  std::fprintf(to, "%-*s  %8s  %s\n", static_cast<int>(width), "PORT", "TIME", "RESULT");
  for (const PortRun& r : runs) {
    const double seconds = std::chrono::duration<double>(r.ended - r.started).count();
    std::string result = r.result;
    if (!r.detail.empty()) result += " - " + r.detail;
    // "%6.1f s" fills the same eight places as the TIME heading.
    std::fprintf(to, "%-*s  %6.1f s  %s\n", static_cast<int>(width), r.port.c_str(), r.spawned ? seconds : 0.0,
                 result.c_str());
  }
  std::fflush(to);
}

std::string TakeLine(std::string& buffer, bool& got) {
  const std::size_t eol = buffer.find('\n');
  got = eol != std::string::npos;
  if (!got) return {};
  std::string line = buffer.substr(0, eol);
  buffer.erase(0, eol + 1);
  return line;
}
