// Filters and per-day, per-job sums of records.
#include "records/summary.h"

#include <algorithm>

#include "records/record.h"

namespace records {
namespace {

constexpr std::int64_t DayMs = 86400000;

// Midnight UTC at the start of a "YYYY-MM-DD" day. milliseconds is untouched on failure.
bool ParseDay(std::string_view text, std::int64_t& milliseconds) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (const std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[at] < '0' || text[at] > '9') return false;
  }
  const auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  milliseconds = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * DayMs;
  return true;
}

std::int64_t DayOf(std::int64_t milliseconds) {
  // Rounds down before 1970 too: -1 and -86400000 both fall on day -1, where plain division would
  // put -1 on day 0.
  return milliseconds >= 0 ? milliseconds / DayMs : (milliseconds - DayMs + 1) / DayMs;
}

}  // namespace

bool ParseSinceDate(std::string_view text, std::int64_t& milliseconds) {
  // A day has exactly 10 characters and a timestamp at least 20, so no text fits both forms.
  return ParseDay(text, milliseconds) || ParseUtcTimestamp(text, milliseconds);
}

bool ParseUntilDate(std::string_view text, std::int64_t& milliseconds) {
  if (ParseDay(text, milliseconds)) {
    // The bound is inclusive in Matches, so a bare day reaches to its last millisecond,
    // 23:59:59.999.
    milliseconds += DayMs - 1;
    return true;
  }
  return ParseUtcTimestamp(text, milliseconds);
}

bool RecordFilter::Matches(const RecordFields& record) const {
  // An unset bound or an empty text lets every record through; the conditions that are set must
  // all hold.
  if (sinceMs && record.startMs < *sinceMs) return false;
  if (untilMs && record.startMs > *untilMs) return false;
  if (!port.empty() && record.port != port) return false;
  if (!kind.empty() && record.kind != kind) return false;
  return result.empty() || record.result == result;
}

std::optional<double> SummaryRow::FirstPassYield() const {
  // No units, as when every attempt was cancelled, gives no yield rather than a division by zero.
  if (units == 0) return std::nullopt;
  return static_cast<double>(firstPass) / static_cast<double>(units);
}

void Summary::AddTo(Group& group, const std::string& unitKey, const RecordFields& record) {
  // Returns before the unit is looked up, so a cancelled attempt neither creates a unit nor
  // changes its first or last result.
  if (record.result == "cancelled") {
    ++group.row.cancelled;
    return;
  }
  const bool passed = record.result == "passed";
  if (passed) {
    group.passedSeconds.push_back(record.seconds);
  } else {
    // Counted per attempt, not per unit: a unit that fails twice and then passes adds two failures
    // here, yet ends as one passed unit.
    ++group.row.failuresByStage[record.stage.empty() ? "unknown" : record.stage];
  }
  const auto [found, added] = group.units.try_emplace(unitKey);
  Unit& unit = found->second;
  // Start times decide, not the order of adding. At equal times, < keeps the earlier added record
  // as first and >= below takes the later added one as last.
  if (added || record.startMs < unit.firstMs) {
    unit.firstMs = record.startMs;
    unit.firstPassed = passed;
  }
  if (added || record.startMs >= unit.lastMs) {
    unit.lastMs = record.startMs;
    unit.lastPassed = passed;
  }
}

void Summary::Add(const RecordFields& record) {
  if (record.kind != kind_) return;
  // Each part with its length before it, so that no text of one part can pass for another.
  std::string unitKey;
  // "12" then "3" gives "2:121:3", while "1" then "23" gives "1:12:23".
  const auto part = [&unitKey](const std::string& text) { unitKey += std::to_string(text.size()) + ':' + text; };
  if (record.run.empty()) {
    // Without a run there is nothing to tie attempts together, so the record's own id stands for
    // the unit.
    part(record.id);
  } else {
    part(record.station);
    part(record.port);
    part(record.run);
    part(std::to_string(record.unit));
  }
  const std::string day = CivilDate(DayOf(record.startMs));
  // Days sort first; a job path holds no NUL byte.
  Group& group = groups_[day + '\0' + record.jobPath + '\0' + record.jobSha256];
  // A day text is never empty, so an empty one marks a group just created.
  if (group.row.day.empty()) {
    group.row.day = day;
    group.row.jobPath = record.jobPath;
    group.row.jobSha256 = record.jobSha256;
  }
  AddTo(group, unitKey, record);
  // A unit tried on two days counts in both days' rows but once in the total, which can therefore
  // be less than the sum of the rows.
  AddTo(total_, unitKey, record);
}

SummaryRow Summary::Finish(const Group& group) {
  SummaryRow row = group.row;
  for (const auto& [key, unit] : group.units) {
    ++row.units;
    // The last attempt decides whether the unit passed; the first one alone counts for the yield.
    if (unit.lastPassed) {
      ++row.passed;
    } else {
      ++row.failed;
    }
    if (unit.firstPassed) ++row.firstPass;
  }
  if (!group.passedSeconds.empty()) {
    // nth_element reorders its input, so it works on a copy and the group can take more records
    // afterwards.
    std::vector<double> seconds = group.passedSeconds;
    const std::size_t middle = seconds.size() / 2;
    std::nth_element(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(middle), seconds.end());
    double median = seconds[middle];
    if (seconds.size() % 2 == 0) {
      // With an even count, the lower middle value is the largest before middle: 10, 20, 30, 40
      // gives (30 + 20) / 2 = 25.
      median = (median + *std::max_element(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(middle))) / 2;
    }
    row.medianSeconds = median;
  }
  return row;
}

std::vector<SummaryRow> Summary::Rows() const {
  std::vector<SummaryRow> rows;
  for (const auto& [key, group] : groups_) rows.push_back(Finish(group));
  return rows;
}

SummaryRow Summary::Total() const { return Finish(total_); }

}  // namespace records
