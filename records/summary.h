// Choosing records (by time, port, result, kind) and summing them up per day and job: units, passed,
// failed, first-pass yield, median time, failures by stage.
//
// A unit is one printer as its station saw it: the station's run and its port's unit number (with
// the station's host name and the port). The station numbers a unit when it answers and never
// programs a unit twice while it stays connected, so a printer that is taken off and put back is a
// new unit; a record without a run is a unit of its own. Cancelled attempts count for no unit.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/journal_reading.h"

namespace records {

// Times are UTC. since: from a date's first millisecond or from a time; until: through a date's last
// millisecond or up to a time. DATE is YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS[.fff]Z.
bool ParseSinceDate(std::string_view text, std::int64_t& milliseconds);
bool ParseUntilDate(std::string_view text, std::int64_t& milliseconds);

struct RecordFilter {
  std::optional<std::int64_t> sinceMs, untilMs;  // on the record's start, both inclusive
  std::string port;                              // empty: every port
  std::string result;                            // empty: every result
  std::string kind;                              // "flash", "config"; empty: every kind
  bool Matches(const RecordFields& record) const;
};

struct SummaryRow {
  std::string day;                                      // YYYY-MM-DD (UTC) of the attempts' start; empty in the total
  std::string jobPath, jobSha256;                       // empty for runs without a job, and in the total
  std::int64_t units = 0;                               // units with an attempt that passed or failed
  std::int64_t passed = 0;                              // units whose last attempt passed
  std::int64_t failed = 0;                              // units whose last attempt failed
  std::int64_t firstPass = 0;                           // units whose first attempt passed
  std::int64_t cancelled = 0;                           // cancelled attempts
  std::optional<double> medianSeconds;                  // of the passed attempts
  std::map<std::string, std::int64_t> failuresByStage;  // failed attempts by their stage
  // firstPass / units; nothing without units.
  std::optional<double> FirstPassYield() const;
};

// Sums up the records of one kind ("flash" programming attempts, or "config" settings files
// applied) among those added, per UTC day and job, and over all of them.
class Summary {
 public:
  explicit Summary(std::string kind = "flash") : kind_(std::move(kind)) {}
  void Add(const RecordFields& record);
  // In order of day, then job path.
  std::vector<SummaryRow> Rows() const;
  SummaryRow Total() const;

 private:
  struct Unit {
    std::int64_t firstMs = 0, lastMs = 0;
    bool firstPassed = false, lastPassed = false;
  };
  struct Group {
    SummaryRow row;
    std::unordered_map<std::string, Unit> units;
    std::vector<double> passedSeconds;
  };
  static void AddTo(Group& group, const std::string& unitKey, const RecordFields& record);
  static SummaryRow Finish(const Group& group);

  std::string kind_;
  std::map<std::string, Group> groups_;  // by day, job path and job SHA-256
  Group total_;
};

}  // namespace records
