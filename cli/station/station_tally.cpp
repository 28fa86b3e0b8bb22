// The tally, the PASS or FAIL line and the summary of a station.
#include "cli/station/station_tally.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using nlohmann::json;

json Rounded(double value, double places) {
  const double scale = std::pow(10.0, places);
  return std::round(value * scale) / scale;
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

int StationLineWidth() {
  const char* columns = std::getenv("COLUMNS");
  const int given = columns ? std::atoi(columns) : 0;
  return given >= 40 && given <= 400 ? given : 80;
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

void PrintResult(std::FILE* out, bool terminal, int width, const std::string& port, std::int64_t unit,
                 const UnitOutcome& outcome) {
  const bool passed = outcome.result == "passed";
  const std::string banner = ResultBanner(passed, port, unit, outcome.seconds, width);
  if (terminal) {
    // White on green or red, bold, over the whole line.
    std::fprintf(out, "%s%s\033[0m\n", passed ? "\033[1;97;42m" : "\033[1;97;41m", banner.c_str());
  } else {
    std::fprintf(out, "%s\n", banner.c_str());
  }
  if (!passed) {
    std::fprintf(out, "  %s at %s: %s\n", outcome.result == "cancelled" ? "cancelled" : "failed", outcome.stage.c_str(),
                 outcome.text.c_str());
    if (!outcome.detail.empty()) std::fprintf(out, "  %s\n", outcome.detail.c_str());
  }
  std::fflush(out);
}

void PrintSummaryTable(std::FILE* out, const PortTallies& ports, const StationTally* all) {
  std::size_t width = 4;
  for (const auto& entry : ports) width = std::max(width, entry.first.size());
  const int w = static_cast<int>(width);
  std::fprintf(out, "\n%-*s  %6s  %6s  %6s  %7s  %8s  %8s  %8s\n", w, "PORT", "UNITS", "PASSED", "FAILED", "YIELD",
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
    std::fprintf(out, "%-*s  %6lld  %6lld  %6lld  %7s  %8s  %8s  %8s", w, port.c_str(),
                 static_cast<long long>(tally.Units()), static_cast<long long>(tally.passed),
                 static_cast<long long>(tally.failed), yield, perHour, median, slowest);
    if (tally.cancelled) std::fprintf(out, "  (%lld cancelled)", static_cast<long long>(tally.cancelled));
    std::fputc('\n', out);
  };
  for (const auto& [port, tally] : ports) row(port, tally);
  if (all) row("all", *all);
  std::fflush(out);
}

std::vector<json> SummaryEvents(const PortTallies& ports, const StationTally* all) {
  std::vector<json> events;
  for (const auto& [port, tally] : ports) {
    json line = tally.Fields();
    line["event"] = "summary";
    line["port"] = port;
    events.push_back(std::move(line));
  }
  if (!all) return events;
  json line = all->Fields();
  line["event"] = "summary";
  line["port"] = "all";
  events.push_back(std::move(line));
  return events;
}

json ResultEvent(const std::string& port, std::int64_t unit, const UnitOutcome& outcome) {
  return {{"event", "result"},
          {"port", port},
          {"unit", unit},
          {"result", outcome.result},
          {"stage", outcome.stage.empty() ? json(nullptr) : json(outcome.stage)},
          {"status", outcome.status},
          {"text", outcome.text},
          {"detail", outcome.detail},
          {"seconds", Rounded(outcome.seconds, 3)},
          {"record", outcome.record}};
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

void EmitJsonLine(std::FILE* out, const json& object) {
  const std::string line = object.dump(-1, ' ', false, json::error_handler_t::replace);
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}
