// The records of programming attempts and settings writes, as JSON lines of the record journal, and
// the journal's default place. Every line is an object with a "kind": "flash" for a programming
// attempt; "config" for a settings file applied to a printer, which shares the fields from "id" to
// "lot", "port", "tool_version" and "result" to "detail", and adds "file" (the settings file),
// "dry_run" and "registers": {"before": {name: value...}, "after": {...}}. Readers skip the fields and
// kinds they do not know.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// A file as a job pins it and a record names it.
struct PinnedFile {
  std::string label;  // "firmware", "fonts", "headers"
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
};

enum class Result { Passed, Failed, Cancelled };

// "passed", "failed", "cancelled".
const char* ResultName(Result result);
std::optional<Result> ResultFromName(std::string_view name);

struct FlashRecord {
  std::string id;         // a random UUID of this attempt (NewRecordId)
  std::string run;        // a random UUID of the station's run: units are numbered per run and port
  std::int64_t unit = 0;  // the unit's number on its port in that run, from 1
  std::chrono::system_clock::time_point start, end;
  std::string station;  // the host name
  std::optional<std::string> operatorName, lot;
  std::string port;
  std::string toolVersion;
  std::string jobPath, jobSha256;  // both empty for a run without a job
  std::string model;               // "KV5310"
  std::optional<std::int64_t> partId;
  std::optional<std::string> bootloaderVersion;  // "2.11"
  std::vector<PinnedFile> files;
  std::int32_t baud = 0;
  std::string verify;  // "readback" or "compare"
  Result result = Result::Failed;
  std::string stage;  // the failing stage ("connect", "erase", …); empty for a pass
  std::int32_t status = 0;
  std::string text, detail;
  std::uint64_t bytesSent = 0;
};

// A feature register's value in a record; nothing when it was not read.
struct RegisterRecord {
  std::string name;
  std::optional<std::uint8_t> value;
};

struct ConfigRecord {
  std::string id, run;
  std::int64_t unit = 0;
  std::chrono::system_clock::time_point start, end;
  std::string station;
  std::optional<std::string> operatorName, lot;
  std::string port;
  std::string toolVersion;
  PinnedFile file;  // the settings file; label "settings"
  bool dryRun = false;
  Result result = Result::Failed;
  std::string stage;  // where it failed ("open", "read", "write", "lock", …); empty for a pass
  std::int32_t status = 0;
  std::string text, detail;
  // What the printer held when the unit came, and what it was known to hold at the end (the values
  // read back, and those it already held as the file has them), in register order.
  std::vector<RegisterRecord> before, after;
};

// The record as one line of JSON, without the line feed. The seconds are end - start. Text that is
// not valid UTF-8 (a path's bytes) has each bad byte replaced by U+FFFD: the record is kept.
std::string RecordLine(const FlashRecord& record);

std::string RecordLine(const ConfigRecord& record);

// Appends the record to the journal at path and flushes it to the disk (see
// platform/shared_journal.h). False with problem naming the journal and why it cannot be written.
bool AppendRecord(const std::string& journalPath, const FlashRecord& record, std::string& problem);
bool AppendRecord(const std::string& journalPath, const ConfigRecord& record, std::string& problem);

// $XDG_DATA_HOME/kv5300/records.jsonl (~/.local/share/…), on Windows %LOCALAPPDATA%\kv5300\records.jsonl.
std::string DefaultJournalPath();

// A version 4 UUID from the system's random source; false with problem set when it gives nothing.
bool NewRecordId(std::string& id, std::string& problem);

// "2027-01-02T14:11:29.123Z": UTC, to the millisecond.
std::string UtcTimestamp(std::chrono::system_clock::time_point time);

// Milliseconds since 1970 of "YYYY-MM-DDTHH:MM:SS[.fff…]Z"; false for any other text.
bool ParseUtcTimestamp(std::string_view text, std::int64_t& milliseconds);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(int year, unsigned month, unsigned day);
std::string CivilDate(std::int64_t days);  // "YYYY-MM-DD"

}  // namespace records
