// The station's events shown as JSON lines or as text.
#include "cli/flash/station_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cli/flash/progress_bar.h"
#include "isp/progress_codes.h"

namespace {

using nlohmann::json;

json Rounded(double value, double places) {
  const double scale = std::pow(10.0, places);
  return std::round(value * scale) / scale;
}

// The terminal's width as the shell exports it, else 80.
int LineWidth() {
  const char* columns = std::getenv("COLUMNS");
  const int given = columns ? std::atoi(columns) : 0;
  return given >= 40 && given <= 400 ? given : 80;
}

std::string PartText(std::int32_t partId, std::int32_t bootMajor, std::int32_t bootMinor) {
  char text[96];
  if (partId >= 0) {
    std::snprintf(text, sizeof text, "part id %ld (0x%lX)", static_cast<long>(partId),
                  static_cast<unsigned long>(partId));
  } else {
    std::snprintf(text, sizeof text, "part id not given");
  }
  std::string line = text;
  if (bootMajor >= 0) {
    line += ", bootloader " + std::to_string(bootMajor) + "." + std::to_string(bootMinor);
  }
  return line;
}

}  // namespace

void StationTally::Add(const UnitOutcome& outcome) {
  if (outcome.result == "passed") {
    ++passed;
  } else if (outcome.result == "cancelled") {
    ++cancelled;
    return;
  } else {
    ++failed;
  }
  seconds.push_back(outcome.seconds);
}

void StationTally::Merge(const StationTally& other) {
  passed += other.passed;
  failed += other.failed;
  cancelled += other.cancelled;
  seconds.insert(seconds.end(), other.seconds.begin(), other.seconds.end());
  elapsed = std::max(elapsed, other.elapsed);
}

json StationTally::Fields() const {
  json fields = {{"units", Units()},
                 {"passed", passed},
                 {"failed", failed},
                 {"cancelled", cancelled},
                 {"first_pass_yield", nullptr},
                 {"units_per_hour", nullptr},
                 {"median_seconds", nullptr},
                 {"slowest_seconds", nullptr},
                 {"seconds", Rounded(elapsed, 3)}};
  if (Units() == 0) return fields;
  // Each unit is tried once while it stays connected: its attempt is its first pass.
  fields["first_pass_yield"] = Rounded(static_cast<double>(passed) / static_cast<double>(Units()), 4);
  if (elapsed > 0) fields["units_per_hour"] = Rounded(static_cast<double>(Units()) * 3600.0 / elapsed, 1);
  std::vector<double> sorted = seconds;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  fields["median_seconds"] = Rounded(median, 3);
  fields["slowest_seconds"] = Rounded(sorted.back(), 3);
  return fields;
}

void StationJson::Emit(const json& object) {
  const std::string line = object.dump(-1, ' ', false, json::error_handler_t::replace);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void StationJson::Waiting(const std::string& port, std::int64_t unit) {
  Emit({{"event", "waiting"}, {"port", port}, {"unit", unit}});
}

void StationJson::Found(const std::string& port, std::int64_t unit, std::int32_t partId, std::int32_t bootMajor,
                        std::int32_t bootMinor) {
  Emit({{"event", "found"},
        {"port", port},
        {"unit", unit},
        {"part_id", partId >= 0 ? json(partId) : json(nullptr)},
        {"bootloader_version",
         bootMajor >= 0 ? json(std::to_string(bootMajor) + "." + std::to_string(bootMinor)) : json(nullptr)}});
}

void StationJson::Progress(const std::string& port, std::int64_t unit, const RunProgress& step) {
  json progress = {{"event", "progress"},
                   {"port", port},
                   {"unit", unit},
                   {"file", step.file ? step.file->label : std::string()},
                   {"phase", PhaseName(step.code)},
                   {"address", static_cast<std::int64_t>(step.address)},
                   {"percent", step.Percent()}};
  if (step.code == isp::ProgressErasingSector) progress["sector"] = static_cast<std::int64_t>(step.value);
  Emit(progress);
}

void StationJson::Result(const std::string& port, std::int64_t unit, const UnitOutcome& outcome) {
  Emit({{"event", "result"},
        {"port", port},
        {"unit", unit},
        {"result", outcome.result},
        {"stage", outcome.stage.empty() ? json(nullptr) : json(outcome.stage)},
        {"status", outcome.status},
        {"text", outcome.text},
        {"detail", outcome.detail},
        {"seconds", Rounded(outcome.seconds, 3)},
        {"record", outcome.record}});
}

void StationJson::Gone(const std::string& port, std::int64_t unit) {
  Emit({{"event", "gone"}, {"port", port}, {"unit", unit}});
}

void StationJson::Error(const std::string& port, std::int64_t unit, const std::string& text) {
  Emit({{"event", "error"}, {"port", port}, {"unit", unit}, {"text", text}});
}

void StationJson::Summary(const std::vector<std::pair<std::string, StationTally>>& ports, const StationTally* all) {
  for (const auto& [port, tally] : ports) {
    json line = tally.Fields();
    line["event"] = "summary";
    line["port"] = port;
    Emit(line);
  }
  if (!all) return;
  json line = all->Fields();
  line["event"] = "summary";
  line["port"] = "all";
  Emit(line);
}

void StationJson::Records(std::int64_t waiting, const std::string& problem, bool final) {
  Emit({{"event", "records"},
        {"waiting", waiting},
        {"problem", problem.empty() ? json(nullptr) : json(problem)},
        {"final", final}});
}

StationText::StationText(std::FILE* out, bool terminal, bool showProgress)
    : out_(out), terminal_(terminal), showProgress_(showProgress), width_(LineWidth()), progress_(out, terminal) {}

void StationText::Waiting(const std::string& port, std::int64_t unit) {
  std::fprintf(out_, "%s: waiting for unit %lld\n", port.c_str(), static_cast<long long>(unit));
  std::fflush(out_);
}

void StationText::Found(const std::string& port, std::int64_t unit, std::int32_t partId, std::int32_t bootMajor,
                        std::int32_t bootMinor) {
  std::fprintf(out_, "%s: unit %lld answers: %s\n", port.c_str(), static_cast<long long>(unit),
               PartText(partId, bootMajor, bootMinor).c_str());
  std::fflush(out_);
}

void StationText::Progress(const std::string&, std::int64_t, const RunProgress& progress) {
  if (showProgress_) progress_.OnProgress(progress);
}

void StationText::EndProgress(bool completed) {
  if (showProgress_) progress_.Finish(completed);
}

std::string ResultBanner(bool passed, const std::string& port, std::int64_t unit, double seconds, int width) {
  char middle[512];
  std::snprintf(middle, sizeof middle, " %s  %s  unit %lld  %.1f s ", passed ? "PASS" : "FAIL", port.c_str(),
                static_cast<long long>(unit), seconds);
  const std::string text = middle;
  const int fill = std::max(0, width - static_cast<int>(text.size()));
  const char mark = passed ? '=' : '#';
  return std::string(static_cast<std::size_t>(fill / 2), mark) + text +
         std::string(static_cast<std::size_t>(fill - fill / 2), mark);
}

void StationText::Result(const std::string& port, std::int64_t unit, const UnitOutcome& outcome) {
  const bool passed = outcome.result == "passed";
  const std::string banner = ResultBanner(passed, port, unit, outcome.seconds, width_);
  if (terminal_) {
    // White on green or red, bold, over the whole line.
    std::fprintf(out_, "%s%s\033[0m\n", passed ? "\033[1;97;42m" : "\033[1;97;41m", banner.c_str());
  } else {
    std::fprintf(out_, "%s\n", banner.c_str());
  }
  if (!passed) {
    std::fprintf(out_, "  %s at %s: %s\n", outcome.result == "cancelled" ? "cancelled" : "failed",
                 outcome.stage.c_str(), outcome.text.c_str());
    if (!outcome.detail.empty()) std::fprintf(out_, "  %s\n", outcome.detail.c_str());
  }
  std::fflush(out_);
}

void StationText::Gone(const std::string& port, std::int64_t unit) {
  std::fprintf(out_, "%s: unit %lld gone\n", port.c_str(), static_cast<long long>(unit));
  std::fflush(out_);
}

void StationText::Error(const std::string& port, std::int64_t, const std::string& text) {
  std::fflush(out_);
  std::fprintf(stderr, "kv5300 flash: %s: %s\n", port.c_str(), text.c_str());
}

void StationText::Summary(const std::vector<std::pair<std::string, StationTally>>& ports, const StationTally* all) {
  std::size_t width = 4;
  for (const auto& entry : ports) width = std::max(width, entry.first.size());
  const int w = static_cast<int>(width);
  std::fprintf(out_, "\n%-*s  %6s  %6s  %6s  %7s  %8s  %8s  %8s\n", w, "PORT", "UNITS", "PASSED", "FAILED", "YIELD",
               "UNITS/H", "MEDIAN", "SLOWEST");
  auto row = [&](const std::string& port, const StationTally& tally) {
    const json f = tally.Fields();
    char yield[16] = "-", perHour[16] = "-", median[16] = "-", slowest[16] = "-";
    if (!f["first_pass_yield"].is_null())
      std::snprintf(yield, sizeof yield, "%.1f%%", f["first_pass_yield"].get<double>() * 100);
    if (!f["units_per_hour"].is_null())
      std::snprintf(perHour, sizeof perHour, "%.1f", f["units_per_hour"].get<double>());
    if (!f["median_seconds"].is_null())
      std::snprintf(median, sizeof median, "%.1f s", f["median_seconds"].get<double>());
    if (!f["slowest_seconds"].is_null())
      std::snprintf(slowest, sizeof slowest, "%.1f s", f["slowest_seconds"].get<double>());
    std::fprintf(out_, "%-*s  %6lld  %6lld  %6lld  %7s  %8s  %8s  %8s", w, port.c_str(),
                 static_cast<long long>(tally.Units()), static_cast<long long>(tally.passed),
                 static_cast<long long>(tally.failed), yield, perHour, median, slowest);
    if (tally.cancelled) std::fprintf(out_, "  (%lld cancelled)", static_cast<long long>(tally.cancelled));
    std::fputc('\n', out_);
  };
  for (const auto& [port, tally] : ports) row(port, tally);
  if (all) row("all", *all);
  std::fflush(out_);
}

void StationText::Records(std::int64_t waiting, const std::string& problem, bool final) {
  if (final && waiting == 0) {
    std::fprintf(out_, "records: all delivered to the database\n");
  } else if (final) {
    std::fprintf(out_,
                 "records: %lld waiting; they stay in the journal: 'kv5300 records push --to CONNECTION' delivers "
                 "them\n",
                 static_cast<long long>(waiting));
  } else {
    std::fprintf(out_, "records: %lld waiting\n", static_cast<long long>(waiting));
  }
  if (waiting > 0 && !problem.empty()) std::fprintf(out_, "  database: %s\n", problem.c_str());
  std::fflush(out_);
}

bool ParseStationEvent(const std::string& line, StationEvent& event) {
  event.object = json::parse(line, nullptr, false);
  if (!event.object.is_object() || !event.object.contains("event") || !event.object["event"].is_string()) return false;
  event.event = event.object["event"].get<std::string>();
  event.port = event.object.value("port", std::string());
  const json& unit = event.object.contains("unit") ? event.object["unit"] : json();
  event.unit = unit.is_number_integer() ? unit.get<std::int64_t>() : 0;
  return true;
}

UnitOutcome OutcomeOf(const json& object) {
  UnitOutcome outcome;
  auto text = [&](const char* key) {
    return object.contains(key) && object[key].is_string() ? object[key].get<std::string>() : std::string();
  };
  outcome.result = text("result");
  outcome.stage = text("stage");
  outcome.text = text("text");
  outcome.detail = text("detail");
  outcome.record = text("record");
  if (object.contains("status") && object["status"].is_number_integer())
    outcome.status = object["status"].get<std::int32_t>();
  if (object.contains("seconds") && object["seconds"].is_number()) outcome.seconds = object["seconds"].get<double>();
  return outcome;
}
