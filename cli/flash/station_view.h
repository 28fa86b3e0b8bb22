// What a station shows: its events as JSON lines, or as text an operator reads at arm's length (a
// full-width PASS or FAIL line per unit), and the summary per port and over all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/flash/flash_progress.h"
#include "flash_tool/programming/program_run.h"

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

class StationView {
 public:
  virtual ~StationView() = default;
  virtual void Waiting(const std::string& port, std::int64_t unit) = 0;
  // partId and the bootloader's version -1 when the controller did not say.
  virtual void Found(const std::string& port, std::int64_t unit, std::int32_t partId, std::int32_t bootMajor,
                     std::int32_t bootMinor) = 0;
  virtual void Progress(const std::string& port, std::int64_t unit, const RunProgress& progress) = 0;
  // Ends the progress shown before other lines (text only).
  virtual void EndProgress(bool completed) { (void)completed; }
  virtual void Result(const std::string& port, std::int64_t unit, const UnitOutcome& outcome) = 0;
  virtual void Gone(const std::string& port, std::int64_t unit) = 0;
  // What stops a port (a journal that cannot be written); unit 0 when no unit is concerned.
  virtual void Error(const std::string& port, std::int64_t unit, const std::string& text) = 0;
  // port "all" for the total.
  virtual void Summary(const std::vector<std::pair<std::string, StationTally>>& ports, const StationTally* all) = 0;
  // The records that wait for the database (--records-db) and its last failure; final: at the end,
  // what stays in the journal.
  virtual void Records(std::int64_t waiting, const std::string& problem, bool final) = 0;
};

// One JSON object per line on stdout, each with its "event", "port" and "unit".
class StationJson : public StationView {
 public:
  explicit StationJson(std::FILE* out) : out_(out) {}
  void Waiting(const std::string& port, std::int64_t unit) override;
  void Found(const std::string& port, std::int64_t unit, std::int32_t partId, std::int32_t bootMajor,
             std::int32_t bootMinor) override;
  void Progress(const std::string& port, std::int64_t unit, const RunProgress& progress) override;
  void Result(const std::string& port, std::int64_t unit, const UnitOutcome& outcome) override;
  void Gone(const std::string& port, std::int64_t unit) override;
  void Error(const std::string& port, std::int64_t unit, const std::string& text) override;
  void Summary(const std::vector<std::pair<std::string, StationTally>>& ports, const StationTally* all) override;
  void Records(std::int64_t waiting, const std::string& problem, bool final) override;
  void Emit(const nlohmann::json& object);

 private:
  std::FILE* out_;
};

// Lines on stdout: colour on a terminal, plain otherwise; the progress of one port in this process
// as kv5300 flash shows it.
class StationText : public StationView {
 public:
  StationText(std::FILE* out, bool terminal, bool showProgress);
  void Waiting(const std::string& port, std::int64_t unit) override;
  void Found(const std::string& port, std::int64_t unit, std::int32_t partId, std::int32_t bootMajor,
             std::int32_t bootMinor) override;
  void Progress(const std::string& port, std::int64_t unit, const RunProgress& progress) override;
  void EndProgress(bool completed) override;
  void Result(const std::string& port, std::int64_t unit, const UnitOutcome& outcome) override;
  void Gone(const std::string& port, std::int64_t unit) override;
  void Error(const std::string& port, std::int64_t unit, const std::string& text) override;
  void Summary(const std::vector<std::pair<std::string, StationTally>>& ports, const StationTally* all) override;
  void Records(std::int64_t waiting, const std::string& problem, bool final) override;

 private:
  std::FILE* out_;
  bool terminal_, showProgress_;
  int width_;
  FlashProgress progress_;
};

// The line of PASS or FAIL, `width` characters: "==== PASS  PORT  unit N  1.2 s ====".
std::string ResultBanner(bool passed, const std::string& port, std::int64_t unit, double seconds, int width);

// A StationJson line read back (the parent of several ports); false for a line that is none.
// Its implicit move members are noexcept; nlohmann::json's only assert its invariant, never throw.
struct StationEvent {  // NOLINT(bugprone-exception-escape)
  std::string event, port;
  std::int64_t unit = 0;
  nlohmann::json object;
};
bool ParseStationEvent(const std::string& line, StationEvent& event);
UnitOutcome OutcomeOf(const nlohmann::json& object);
