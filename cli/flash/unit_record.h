// The journal's record of one programming attempt of kv5300 flash: what was programmed (the files
// pinned by size and SHA-256, the job), where, into which controller, and how it ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/flash/flash_settings.h"
#include "cli/station/station_journal.h"
#include "flash_tool/programming/program_run.h"
#include "records/record.h"

// What every record of one command's runs shares.
struct RecordBase {
  std::vector<records::PinnedFile> files;
  std::string station;  // the host name
  std::string run;      // the run's id
};

// Pins the settings' files (the job's pins when there is a job) and names the host and the run (a
// new id unless the settings give one). False with problem naming the file or what failed.
bool MakeRecordBase(const FlashSettings& settings, RecordBase& base, std::string& problem);

// passed, cancelled (the library's -20), or failed.
records::Result ResultOf(const RunResult& result);

// The record of unit `unit` on `port`, with a fresh id. False with problem when the system gives no
// random bytes for its id.
bool MakeUnitRecord(const FlashSettings& settings, const RecordBase& base, const std::string& port, std::int64_t unit,
                    std::chrono::system_clock::time_point start, std::chrono::system_clock::time_point end,
                    const RunResult& result, records::FlashRecord& record, std::string& problem);
