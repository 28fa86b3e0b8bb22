// Times reading a year of a busy line's record journal (100 000 records by default, three files each,
// as a station writes them): the read alone, a list's filter, and the summary per day and job; and
// the appends, each flushed to the disk, that a station makes. The goal is a list or summary of
// 100 000 records in under a second.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/records/line_records.h"
#include "records/journal_reading.h"
#include "records/record.h"
#include "records/summary.h"

using bench_records::Clock;
using bench_records::LineUnit;
using bench_records::Seconds;

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  char pattern[] = "/tmp/kv5300-records-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string folder = pattern;
  const std::string journal = folder + "/records.jsonl";
  {
    std::ofstream out(journal, std::ios::binary);
    for (int i = 0; i < count; ++i) out << records::RecordLine(LineUnit(i)) << '\n';
  }
  const auto bytes = std::filesystem::file_size(journal);

  std::vector<std::string> warnings;
  std::string problem;
  int failures = 0;

  // The read alone.
  auto start = Clock::now();
  long long seen = 0;
  if (!records::ReadJournal(
          journal, [&](const records::RecordFields&) { ++seen; }, warnings, problem))
    ++failures;
  const double readSeconds = Seconds(start);

  // A list's filter: one port's failures in the first quarter.
  records::RecordFilter filter;
  std::int64_t until = 0;
  records::ParseUntilDate("2027-03-31", until);
  filter.untilMs = until;
  filter.port = "/dev/ttyUSB3";
  filter.result = "failed";
  start = Clock::now();
  long long listed = 0;
  if (!records::ReadJournal(
          journal, [&](const records::RecordFields& r) { listed += filter.Matches(r) ? 1 : 0; }, warnings, problem))
    ++failures;
  const double listSeconds = Seconds(start);

  // The summary per day and job.
  start = Clock::now();
  records::Summary summary;
  if (!records::ReadJournal(
          journal, [&](const records::RecordFields& r) { summary.Add(r); }, warnings, problem))
    ++failures;
  const std::vector<records::SummaryRow> rows = summary.Rows();
  const records::SummaryRow total = summary.Total();
  const double summarySeconds = Seconds(start);

  // A station's appends, each under the lock and flushed to the disk.
  const std::string appended = folder + "/appended.jsonl";
  constexpr int Appends = 200;
  start = Clock::now();
  for (int i = 0; i < Appends; ++i) {
    if (!records::AppendRecord(appended, LineUnit(i), problem)) ++failures;
  }
  const double appendSeconds = Seconds(start);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("record journal: %d records, %.1f MB (%.0f bytes a record)\n", count, static_cast<double>(bytes) / 1e6,
              static_cast<double>(bytes) / count);
  std::printf("  read                   %.3f s (%lld records, %zu warnings)\n", readSeconds, seen, warnings.size());
  std::printf("  list, filtered         %.3f s (%lld records chosen)\n", listSeconds, listed);
  std::printf("  summary                %.3f s (%zu days x jobs; %lld units, first-pass yield %.1f%%)\n",
              summarySeconds, rows.size(), static_cast<long long>(total.units),
              total.FirstPassYield().value_or(0) * 100);
  std::printf("  goal                   under 1 s for a list or summary: %s\n",
              listSeconds < 1 && summarySeconds < 1 ? "met" : "MISSED");
  std::printf("  append, flushed        %.2f ms a record (%d records)\n", appendSeconds * 1000 / Appends, Appends);
  std::printf("  peak memory (RSS)      %ld KiB\n", usage.ru_maxrss);
  if (failures) std::printf("  failures               %d: %s\n", failures, problem.c_str());
  std::filesystem::remove_all(folder);
  return failures == 0 && seen == count ? 0 : 1;
}
