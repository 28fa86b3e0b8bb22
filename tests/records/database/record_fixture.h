// Journals for the database tests: a station's run of attempts with the fields a line fills in, a
// text beyond the ASCII range and a long detail (longer than one read of a column).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "records/record.h"

namespace records_db_test {

// Appends count attempts of a new run on one station's port, units 1 to count: every third failed at
// "erase", each a minute after the one before (across calls too), starting 2027-01-02 23:50 UTC, so
// the attempts span two days.
inline void AppendAttempts(const std::string& journal, const std::string& station, const std::string& port, int count,
                           const std::string& job = "/srv/jobs/line.json") {
  static std::atomic<int> minute{0};
  std::string run, problem;
  ASSERT_TRUE(records::NewRecordId(run, problem)) << problem;
  for (int unit = 1; unit <= count; ++unit) {
    records::FlashRecord r;
    ASSERT_TRUE(records::NewRecordId(r.id, problem)) << problem;
    r.run = run;
    r.unit = unit;
    std::int64_t base = 0;
    ASSERT_TRUE(records::ParseUtcTimestamp("2027-01-02T23:50:00.000Z", base));
    r.start = std::chrono::system_clock::time_point(std::chrono::milliseconds(base + 60000LL * minute++));
    r.end = r.start + std::chrono::milliseconds(9000 + 250 * unit);
    r.station = station;
    r.operatorName = "Jürgen";
    r.lot = "L7";
    r.port = port;
    r.toolVersion = "1.0.0";
    r.jobPath = job;
    r.jobSha256 = std::string(64, job.size() % 2 ? 'e' : 'f');
    r.model = "KV5310";
    r.partId = 0x5310;
    r.bootloaderVersion = "2.11";
    r.files = {{"firmware", "/srv/fw/main.hex", 1234, std::string(64, 'a')},
               {"fonts", "/srv/fw/fonts.hex", 99, std::string(64, 'b')}};
    r.baud = 115200;
    r.verify = "readback";
    const bool failed = unit % 3 == 0;
    r.result = failed ? records::Result::Failed : records::Result::Passed;
    r.stage = failed ? "erase" : "";
    r.status = failed ? -7 : 0;
    r.text = failed ? "Erase Failed – sector 3" : "Programming Complete ✓";
    if (unit == 2) r.detail = std::string(5000, 'd') + "…";
    r.bytesSent = 65536;
    ASSERT_TRUE(records::AppendRecord(journal, r, problem)) << problem;
  }
}

}  // namespace records_db_test
