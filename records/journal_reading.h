// Reading the record journal for lists and summaries, fast enough for a year of a busy line: each line
// is checked as JSON and only the fields that lists and summaries use are taken, by a scanner of its
// own (nlohmann-json builds every value, five times slower). A line that is not a whole record (a
// write cut short by a power loss) is skipped with a warning.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// A record's fields as lists and summaries read them; a missing or null text is empty, a missing
// number 0. The files are not taken.
struct RecordFields {
  std::string_view line;  // the record's line as the journal holds it, while the visit lasts
  std::string kind, id, run, start, end, station, operatorName, lot, port, toolVersion, jobPath, jobSha256, model,
      bootloaderVersion, verify, result, stage, text, detail;
  std::int64_t startMs = 0;  // start, in milliseconds since 1970
  std::int64_t unit = 0, partId = 0, baud = 0, status = 0, bytesSent = 0;
  bool hasPartId = false;
  double seconds = 0;
};

// Takes the fields of one line. False when the line is not one JSON object (as strict as a JSON
// parser: valid UTF-8, no trailing commas; nesting past 64 levels is refused too), or its "start" is
// no UTC time as records write it.
bool ScanRecord(std::string_view line, RecordFields& fields);

// Calls visit for each record of the journal at path, in the journal's order; each line that is not
// a record adds a warning naming the journal and the line's number. False with problem set when the
// journal cannot be read (missing, not a regular file, a read error).
bool ReadJournal(const std::string& path, const std::function<void(const RecordFields&)>& visit,
                 std::vector<std::string>& warnings, std::string& problem);

}  // namespace records
