// Choosing records and summing them up: date bounds, units and retries, first-pass yield, medians,
// failures by stage, days and jobs.
#include "records/summary.h"

#include <gtest/gtest.h>

#include "records/record.h"

namespace {

// A record's fields as the scanner gives them.
records::RecordFields Attempt(const std::string& start, const std::string& result, std::int64_t unit, double seconds,
                              const std::string& stage = "", const std::string& job = "/j/line.json",
                              const std::string& run = "run-1", const std::string& port = "/dev/ttyUSB0") {
  records::RecordFields r;
  r.kind = "flash";
  r.id = start + port + std::to_string(unit);
  r.run = run;
  r.unit = unit;
  r.start = start;
  EXPECT_TRUE(records::ParseUtcTimestamp(start, r.startMs)) << start;
  r.station = "line3";
  r.port = port;
  r.jobPath = job;
  r.jobSha256 = job.empty() ? "" : std::string(64, 'a');
  r.result = result;
  r.stage = stage;
  r.seconds = seconds;
  return r;
}

TEST(RecordFilterTest, DatesBoundWholeUtcDays) {
  std::int64_t since = 0, until = 0;
  ASSERT_TRUE(records::ParseSinceDate("2027-01-02", since));
  ASSERT_TRUE(records::ParseUntilDate("2027-01-02", until));
  records::RecordFilter filter{since, until, "", "", ""};
  const struct {
    const char* start;
    bool taken;
  } cases[] = {
      {"2027-01-01T23:59:59.999Z", false},
      {"2027-01-02T00:00:00.000Z", true},
      {"2027-01-02T23:59:59.999Z", true},
      {"2027-01-03T00:00:00.000Z", false},
  };
  for (const auto& c : cases) EXPECT_EQ(filter.Matches(Attempt(c.start, "passed", 1, 1)), c.taken) << c.start;

  ASSERT_TRUE(records::ParseUntilDate("2027-01-02T12:00:00Z", until));
  filter = {std::nullopt, until, "COM3", "failed", ""};
  EXPECT_TRUE(filter.Matches(Attempt("2027-01-02T12:00:00.000Z", "failed", 1, 1, "erase", "", "r", "COM3")));
  EXPECT_FALSE(filter.Matches(Attempt("2027-01-02T12:00:00.001Z", "failed", 1, 1, "erase", "", "r", "COM3")));
  EXPECT_FALSE(filter.Matches(Attempt("2027-01-02T11:00:00.000Z", "passed", 1, 1, "", "", "r", "COM3")));
  EXPECT_FALSE(filter.Matches(Attempt("2027-01-02T11:00:00.000Z", "failed", 1, 1, "erase", "", "r", "COM4")));
  for (const char* bad : {"2027-1-2", "02.01.2027", "2027-02-30x", "today"}) {
    EXPECT_FALSE(records::ParseSinceDate(bad, since)) << bad;
  }
}

TEST(SummaryTest, CountsUnitsRetriesAndFirstPassYield) {
  records::Summary summary;
  // Unit 1 passes; unit 2 fails at erase, is tried again on the same connection's number and passes;
  // unit 3 fails twice; unit 4 is cancelled; another run's unit 1 is another unit.
  summary.Add(Attempt("2027-01-02T08:00:00.000Z", "passed", 1, 10));
  summary.Add(Attempt("2027-01-02T08:01:00.000Z", "failed", 2, 2, "erase"));
  summary.Add(Attempt("2027-01-02T08:02:00.000Z", "passed", 2, 14));
  summary.Add(Attempt("2027-01-02T08:03:00.000Z", "failed", 3, 1, "connect"));
  summary.Add(Attempt("2027-01-02T08:04:00.000Z", "failed", 3, 5, "verify"));
  summary.Add(Attempt("2027-01-02T08:05:00.000Z", "cancelled", 4, 3));
  summary.Add(Attempt("2027-01-02T09:00:00.000Z", "passed", 1, 12, "", "/j/line.json", "run-2"));
  records::RecordFields config = Attempt("2027-01-02T09:00:00.000Z", "failed", 9, 1, "write");
  config.kind = "config";
  summary.Add(config);

  const std::vector<records::SummaryRow> rows = summary.Rows();
  ASSERT_EQ(rows.size(), 1u);
  const records::SummaryRow& row = rows[0];
  EXPECT_EQ(row.day, "2027-01-02");
  EXPECT_EQ(row.jobPath, "/j/line.json");
  EXPECT_EQ(row.units, 4);
  EXPECT_EQ(row.passed, 3);
  EXPECT_EQ(row.failed, 1);
  EXPECT_EQ(row.firstPass, 2);
  EXPECT_DOUBLE_EQ(*row.FirstPassYield(), 0.5);
  EXPECT_EQ(row.cancelled, 1);
  EXPECT_DOUBLE_EQ(*row.medianSeconds, 12);  // of 10, 14, 12
  EXPECT_EQ(row.failuresByStage, (std::map<std::string, std::int64_t>{{"connect", 1}, {"erase", 1}, {"verify", 1}}));
}

TEST(SummaryTest, GroupsByDayAndJobWithATotal) {
  records::Summary summary;
  // Out of order, as several stations' records interleave; the retry comes first in the journal.
  summary.Add(Attempt("2027-01-03T07:00:00.000Z", "passed", 5, 4, "", "/j/b.json"));
  summary.Add(Attempt("2027-01-03T06:00:00.000Z", "failed", 5, 9, "program", "/j/b.json"));
  summary.Add(Attempt("2027-01-02T23:59:59.999Z", "passed", 1, 8));
  summary.Add(Attempt("2027-01-02T10:00:00.000Z", "passed", 2, 6, "", ""));
  summary.Add(Attempt("2027-01-02T11:00:00.000Z", "passed", 3, 2, "", ""));

  const std::vector<records::SummaryRow> rows = summary.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].day + " " + rows[0].jobPath, "2027-01-02 ");
  EXPECT_EQ(rows[0].units, 2);
  EXPECT_DOUBLE_EQ(*rows[0].medianSeconds, 4);  // an even count: the mean of the middle two
  EXPECT_EQ(rows[1].day + " " + rows[1].jobPath, "2027-01-02 /j/line.json");
  EXPECT_EQ(rows[2].day + " " + rows[2].jobPath, "2027-01-03 /j/b.json");
  // The failed attempt started first: the unit passed, but not on its first pass.
  EXPECT_EQ(rows[2].passed, 1);
  EXPECT_EQ(rows[2].firstPass, 0);

  const records::SummaryRow total = summary.Total();
  EXPECT_EQ(total.units, 4);
  EXPECT_EQ(total.passed, 4);
  EXPECT_EQ(total.firstPass, 3);
  EXPECT_EQ(total.failuresByStage.at("program"), 1);

  EXPECT_FALSE(records::Summary().Total().FirstPassYield());
  EXPECT_FALSE(records::Summary().Total().medianSeconds);
}

}  // namespace
