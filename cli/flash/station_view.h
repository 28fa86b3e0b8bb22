// What a station shows: its events as JSON lines, or as text an operator reads at arm's length (a
// full-width PASS or FAIL line per unit), and the summary per port and over all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/flash/flash_progress.h"
#include "cli/station/station_tally.h"
#include "flash_tool/programming/program_run.h"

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

// A StationJson line read back (the parent of several ports); false for a line that is none.
// Its implicit move members are noexcept; nlohmann::json's only assert its invariant, never throw.
struct StationEvent {  // NOLINT(bugprone-exception-escape)
  std::string event, port;
  std::int64_t unit = 0;
  nlohmann::json object;
};
bool ParseStationEvent(const std::string& line, StationEvent& event);
