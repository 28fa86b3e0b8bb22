// What every station of kv5300 shares, whatever it does to a unit: the end of a unit as shown, the
// tally of a port's units (yield, units per hour, times), the full-width PASS or FAIL line, and the
// summary at the end as a table or as JSON lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

// A unit's end as shown: "passed", "failed" or "cancelled", and for the last two where and why.
struct UnitOutcome {
  std::string result;
  std::string stage, text, detail;
  std::int32_t status = 0;
  double seconds = 0;
  std::string record;  // the record's id
};

// The units of one port (or of all), counted as they end.
struct StationTally {
  std::int64_t passed = 0, failed = 0, cancelled = 0;
  std::vector<double> seconds;  // of the units that passed or failed
  double elapsed = 0;           // the station's time, from its start to its end

  void Add(const UnitOutcome& outcome);
  void Merge(const StationTally& other);
  std::int64_t Units() const { return passed + failed; }
  // {"units","passed","failed","cancelled","first_pass_yield","units_per_hour","median_seconds",
  // "slowest_seconds","seconds"}; null for what has no value without units.
  nlohmann::json Fields() const;
};

using PortTallies = std::vector<std::pair<std::string, StationTally>>;

// The terminal's width as the shell exports it (COLUMNS, 40..400), else 80.
int StationLineWidth();

// The line of PASS or FAIL, `width` characters: "==== PASS  PORT  unit N  1.2 s ====".
std::string ResultBanner(bool passed, const std::string& port, std::int64_t unit, double seconds, int width);

// The banner on its own line: white on green or red over the whole line on a terminal; then, for a
// unit that did not pass, where and why.
void PrintResult(std::FILE* out, bool terminal, int width, const std::string& port, std::int64_t unit,
                 const UnitOutcome& outcome);

// The summary table: a row per port, and "all" when all is given.
void PrintSummaryTable(std::FILE* out, const PortTallies& ports, const StationTally* all);

// The summary as "summary" events, one per port and one of port "all" when all is given.
std::vector<nlohmann::json> SummaryEvents(const PortTallies& ports, const StationTally* all);

// The "result" event of a unit.
nlohmann::json ResultEvent(const std::string& port, std::int64_t unit, const UnitOutcome& outcome);

// A "result" event read back.
UnitOutcome OutcomeOf(const nlohmann::json& object);

// One JSON object on a line, flushed.
void EmitJsonLine(std::FILE* out, const nlohmann::json& object);
