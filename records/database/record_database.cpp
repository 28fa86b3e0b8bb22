// The tables, the delivery of a journal and the queries, in PostgreSQL's SQL.
#include "records/database/record_database.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <tuple>

#include "platform/file_access.h"
#include "platform/file_replacement.h"
#include "platform/regular_file.h"
#include "records/record.h"

namespace records::database {
namespace {

// Sets up the tables, delivers the journal's records into them and reads them back as lists and
// summaries. PushJournal starts at the offset kept in a state file beside the journal, hands each
// line to InsertRecord and saves the new offset now and then. The state may lag behind the
// database but must not run ahead of it: a record sent twice is dropped by its id, while one
// passed over would never arrive. InitDatabase has to succeed before the other database calls, as
// it creates what they use. ListRecords and SummarizeRecords share FilterConditions, which keeps
// filter values out of the SQL text.
constexpr const char* CreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS kv5300_schema (name text PRIMARY KEY, version integer NOT NULL)",
    "INSERT INTO kv5300_schema (name, version) VALUES ('records', 1) ON CONFLICT (name) DO NOTHING",
    "CREATE TABLE IF NOT EXISTS kv5300_records ("
    " id text PRIMARY KEY CHECK (id <> ''),"
    " seq bigserial NOT NULL,"
    " kind text NOT NULL CHECK (kind <> ''),"
    " run text NOT NULL, unit bigint NOT NULL,"
    " start_time timestamptz NOT NULL, end_time timestamptz, seconds double precision NOT NULL,"
    " station text NOT NULL, operator text NOT NULL, lot text NOT NULL, port text NOT NULL,"
    " tool_version text NOT NULL, job_path text NOT NULL, job_sha256 text NOT NULL, model text NOT NULL,"
    " part_id bigint, bootloader_version text NOT NULL, verify text NOT NULL,"
    " result text NOT NULL CHECK (result IN ('passed', 'failed', 'cancelled')),"
    " stage text NOT NULL, status integer NOT NULL, message text NOT NULL, detail text NOT NULL,"
    " bytes_sent bigint NOT NULL,"
    " firmware_sha256 text NOT NULL, fonts_sha256 text NOT NULL, headers_sha256 text NOT NULL,"
    " record text NOT NULL,"
    " delivered_at timestamptz NOT NULL DEFAULT now())",
    "CREATE INDEX IF NOT EXISTS kv5300_records_start ON kv5300_records (start_time, seq)",
    "CREATE INDEX IF NOT EXISTS kv5300_records_station ON kv5300_records (station, port, start_time)",
    "CREATE INDEX IF NOT EXISTS kv5300_records_result ON kv5300_records (result, start_time)",
    "CREATE INDEX IF NOT EXISTS kv5300_records_run ON kv5300_records (run, unit)",
    "CREATE INDEX IF NOT EXISTS kv5300_records_firmware ON kv5300_records (firmware_sha256)",
    "CREATE INDEX IF NOT EXISTS kv5300_records_job ON kv5300_records (job_sha256)",
};

// The placeholders follow the column list, and InsertRecord fills its values in the same order, so
// a new column has to be added in all three. Connection binds every value as text; the casts turn
// those meant for numeric and time columns into their types. A known id inserts nothing and raises
// no error.
constexpr char InsertStatement[] =
    "INSERT INTO kv5300_records (id, kind, run, unit, start_time, end_time, seconds, station, operator, lot, port,"
    " tool_version, job_path, job_sha256, model, part_id, bootloader_version, verify, result, stage, status,"
    " message, detail, bytes_sent, firmware_sha256, fonts_sha256, headers_sha256, record)"
    " VALUES (?, ?, ?, CAST(? AS bigint), CAST(? AS timestamptz), CAST(? AS timestamptz),"
    " CAST(? AS double precision), ?, ?, ?, ?, ?, ?, ?, ?, CAST(? AS bigint), ?, ?, ?, ?, CAST(? AS integer),"
    " ?, ?, CAST(? AS bigint), ?, ?, ?, ?)"
    " ON CONFLICT (id) DO NOTHING";

// Counted in journal lines, blank and skipped ones included. It limits how much is sent again if
// the process dies between saves, against rewriting the state file for each record.
constexpr std::size_t SaveEvery = 256;

// SQLSTATE class 22 is bad data and class 23 a broken constraint, such as 23514 for a result
// outside the table's CHECK list. Those concern the one record and would come back on each
// attempt, so delivery goes past it. Any other state, or an empty one, stops the delivery.
bool RefusedState(const std::string& state) {
  return state.size() == 5 && (state.compare(0, 2, "22") == 0 || state.compare(0, 2, "23") == 0);
}

std::string Number(long long value) { return std::to_string(value); }

// The files' SHA-256 by label, from the record's "files".
void FileHashes(std::string_view line, std::string& firmware, std::string& fonts, std::string& headers) {
  // With exceptions turned off, text that is not JSON gives a discarded value, which is no object
  // either. The three hashes then stay empty strings, which the NOT NULL columns accept.
  const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
  if (!record.is_object()) return;
  const auto files = record.find("files");
  if (files == record.end() || !files->is_array()) return;
  for (const nlohmann::json& file : *files) {
    if (!file.is_object()) continue;
    const auto label = file.find("label"), sha256 = file.find("sha256");
    if (label == file.end() || sha256 == file.end() || !label->is_string() || !sha256->is_string()) continue;
    const std::string& name = label->get_ref<const std::string&>();
    std::string* into = name == "firmware"  ? &firmware
                        : name == "fonts"   ? &fonts
                        : name == "headers" ? &headers
                                            : nullptr;
    // A label that occurs twice leaves the later hash; unknown labels are passed over.
    if (into) *into = sha256->get<std::string>();
  }
}

// The filter as SQL conditions on fixed text and their parameters.
void FilterConditions(const RecordFilter& filter, bool withResult, std::string& where, std::vector<Value>& values) {
  // Adds a condition and its value together, so the order of the '?' in where matches the order in
  // values. Only the fixed condition text enters the SQL. For a port and a kind it builds " WHERE
  // port = ? AND kind = ?".
  const auto add = [&](const char* condition, std::string value) {
    where += where.empty() ? " WHERE " : " AND ";
    where += condition;
    values.emplace_back(std::move(value));
  };
  // Both time limits are inclusive. An unset time or an empty text adds no condition.
  if (filter.sinceMs) {
    add("start_time >= CAST(? AS timestamptz)",
        UtcTimestamp(std::chrono::system_clock::time_point(std::chrono::milliseconds(*filter.sinceMs))));
  }
  if (filter.untilMs) {
    add("start_time <= CAST(? AS timestamptz)",
        UtcTimestamp(std::chrono::system_clock::time_point(std::chrono::milliseconds(*filter.untilMs))));
  }
  if (!filter.port.empty()) add("port = ?", filter.port);
  if (withResult && !filter.result.empty()) add("result = ?", filter.result);
  if (!filter.kind.empty()) add("kind = ?", filter.kind);
}

// Reads the journal from offset, handing on each whole line (without its line feed) and the offset
// past it; visit returns false to stop. False with problem set when the journal cannot be read.
bool ReadLinesFrom(const std::string& journal, std::uint64_t offset,
                   const std::function<bool(std::string_view, std::uint64_t)>& visit, std::string& problem) {
  std::FILE* file = platform::OpenFile(journal, "rb");
  if (!file) {
    problem = "cannot open the record journal " + journal + ": " + std::strerror(errno);
    return false;
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closed(file, std::fclose);
  // long is 32 bits on Windows: such a journal is read up to 2 GiB.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
      std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
    problem = "cannot read the record journal " + journal + " from byte " + std::to_string(offset);
    return false;
  }
  // Holds the start of a line whose line feed has not been read yet, so lines may be longer than
  // the buffer or lie across two reads.
  std::string pending;
  std::uint64_t pendingOffset = offset;  // where pending starts
  char buffer[65536];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    if (got == 0) break;
    pending.append(buffer, got);
    std::size_t begin = 0;
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', begin)) {
      // With pending starting at byte 100 and holding "ab\ncd", visit gets "ab" and 103. Then "cd"
      // stays in pending, which now starts at 103. The offset passed on is thus where a later read
      // can begin.
      const std::uint64_t after = pendingOffset + end + 1;
      // Stopping counts as a successful read, so a caller that stops because of an error has to
      // remember that itself. The view points into pending, which changes after the loop: visit
      // must copy what it keeps.
      if (!visit(std::string_view(pending).substr(begin, end - begin), after)) return true;
      begin = end + 1;
    }
    pending.erase(0, begin);
    pendingOffset += begin;
  }
  if (std::ferror(file)) {
    problem = "cannot read the record journal " + journal + ": " + std::strerror(errno);
    return false;
  }
  return true;  // a last line without its line feed is not whole yet
}

// True for an empty line too. The '\r' makes an empty line with Windows line ends count as blank.
bool Blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

// Can run at each start: the statements leave existing tables, indexes and the version row as they
// are. For that reason an older version number survives them and is seen by the check below.
bool InitDatabase(Connection& db, std::string& problem) {
  Failure failure;
  for (const char* statement : CreateStatements) {
    if (!db.Execute(statement, {}, failure)) {
      problem = "cannot set up the records tables: " + failure.text;
      return false;
    }
  }
  std::string version;
  if (!db.Execute("SELECT version FROM kv5300_schema WHERE name = 'records'", {}, failure,
                  [&](const Row& row) { version = row[0].value_or(""); })) {
    problem = "cannot read the records schema's version: " + failure.text;
    return false;
  }
  // A missing row leaves version empty, which also fails the comparison. No table is converted
  // here; a mismatch ends the set-up.
  if (version != std::to_string(SchemaVersion)) {
    problem = "the database's records tables are of version " + version + ", this kv5300 writes version " +
              std::to_string(SchemaVersion) + ": use a kv5300 that knows it, or another database";
    return false;
  }
  return true;
}

// Takes the hashes from the record's own line, since they are not among the fields used below, and
// stores that whole line as well, which is what ListRecords later reads back.
InsertResult InsertRecord(Connection& db, const RecordFields& r, Failure& failure) {
  std::string firmware, fonts, headers;
  FileHashes(r.line, firmware, fonts, headers);
  // 17 significant digits bring a double back exactly, and the longest such text fits well within
  // 40 characters.
  char seconds[40];
  std::snprintf(seconds, sizeof seconds, "%.17g", r.seconds);
  // The order is that of InsertStatement's columns. A missing end time or part id goes in as NULL,
  // because an empty text cannot be cast to a time or a number.
  const std::vector<Value> values = {r.id,
                                     r.kind,
                                     r.run,
                                     Number(r.unit),
                                     r.start,
                                     r.end.empty() ? Value() : Value(r.end),
                                     std::string(seconds),
                                     r.station,
                                     r.operatorName,
                                     r.lot,
                                     r.port,
                                     r.toolVersion,
                                     r.jobPath,
                                     r.jobSha256,
                                     r.model,
                                     r.hasPartId ? Value(Number(r.partId)) : Value(),
                                     r.bootloaderVersion,
                                     r.verify,
                                     r.result,
                                     r.stage,
                                     Number(r.status),
                                     r.text,
                                     r.detail,
                                     Number(r.bytesSent),
                                     firmware,
                                     fonts,
                                     headers,
                                     std::string(r.line)};
  std::int64_t changed = -1;
  if (!db.Execute(InsertStatement, values, failure, nullptr, &changed))
    return RefusedState(failure.sqlState) ? InsertResult::Refused : InsertResult::Failed;
  // A count of 0 means that the id was there already. An unknown count of -1 is reported as
  // Inserted, since the statement itself succeeded.
  return changed == 0 ? InsertResult::AlreadyThere : InsertResult::Inserted;
}

// The state lies beside its journal, so each journal has its own.
std::string DeliveryStatePath(const std::string& journal) { return journal + ".delivered"; }

// True with a state at zero means delivery from the journal's start, either because nothing was
// delivered yet or because the saved state no longer fits the journal. False means the state file
// exists but cannot be used, and the caller should not deliver.
bool LoadDeliveryState(const std::string& journal, DeliveryState& state, std::vector<std::string>& warnings,
                       std::string& problem) {
  state = {};
  const std::string path = DeliveryStatePath(journal);
  platform::FileKind kind = platform::FileKind::Other;
  if (!platform::KindOfFile(path, kind) && errno == ENOENT) return true;
  std::string bytes;
  std::uint64_t size = 0;
  // A state is one short JSON object, so 4096 bytes are plenty, and a larger file is refused
  // without being parsed.
  const platform::RegularFileRead read = platform::ReadRegularFile(path, 4096, bytes, size);
  if (read != platform::RegularFileRead::Read) {
    const std::string why = read == platform::RegularFileRead::Failed     ? std::strerror(errno)
                            : read == platform::RegularFileRead::TooLarge ? "too large for one"
                                                                          : "not a regular file";
    problem = "cannot read the delivery state " + path + ": " + why;
    return false;
  }
  const nlohmann::json saved = nlohmann::json::parse(bytes, nullptr, false);
  // Each key is checked for its type before it is read, because get would throw on the wrong one.
  // The keys are those SaveDeliveryState writes.
  if (!saved.is_object() || !saved.contains("offset") || !saved["offset"].is_number_unsigned() ||
      !saved.contains("line") || !saved["line"].is_number_integer() || !saved.contains("last_id") ||
      !saved["last_id"].is_string()) {
    problem = "the delivery state " + path + " is not one (remove it to deliver the journal " + journal +
              " again from its start; nothing is doubled)";
    return false;
  }
  DeliveryState loaded{saved["offset"].get<std::uint64_t>(), saved["line"].get<std::int64_t>(),
                       saved["last_id"].get<std::string>()};
  // At offset 0 no line has been passed, so there is nothing to compare with the journal.
  if (loaded.offset == 0) return true;
  // The line that ends at the offset must be the record remembered.
  bool matches = false;
  std::string readProblem;
  // Looks at no more than the last 1 MiB before the offset: for 3000000 it starts at 1951424. That
  // may be in the middle of a line; the fragment is replaced as soon as the next line is read.
  const std::uint64_t from = loaded.offset > 1048576 ? loaded.offset - 1048576 : 0;
  std::string_view last;
  std::string lastLine;
  std::uint64_t lastEnd = 0;
  // The result can be ignored: if the journal cannot be opened or read that far, lastEnd falls
  // short of the offset and the state counts as not matching.
  ReadLinesFrom(
      journal, from,
      [&](std::string_view line, std::uint64_t after) {
        // Stops at the first line that ends past the offset, so lastLine holds the last one ending
        // at or before it.
        if (after > loaded.offset) return false;
        lastLine.assign(line);
        lastEnd = after;
        return true;
      },
      readProblem);
  last = lastLine;
  if (lastEnd == loaded.offset) {
    RecordFields fields;
    // The id is empty when the last line passed was blank or not a record. Then a line end at
    // exactly the remembered offset has to do.
    matches = loaded.lastId.empty() || (ScanRecord(last, fields) && fields.id == loaded.lastId);
  }
  if (!matches) {
    warnings.push_back("the record journal " + journal + " does not hold what " + path +
                       " remembers as delivered (it was replaced or cut): delivering it again from its start; "
                       "records the database has already are not doubled");
    return true;
  }
  state = loaded;
  return true;
}

bool SaveDeliveryState(const std::string& journal, const DeliveryState& state, std::string& problem) {
  const std::string path = DeliveryStatePath(journal);
  // Carries the same three keys and types that LoadDeliveryState insists on; a change to one side
  // needs the other.
  const std::string text =
      nlohmann::json{{"offset", state.offset}, {"line", state.line}, {"last_id", state.lastId}}.dump() + "\n";
  platform::FileReplacement replacement;
  if (replacement.Begin(path, platform::FileReplacement::Access::KeepOldMode) !=
      platform::FileReplacement::BeginResult::Ready) {
    problem = "cannot write the delivery state " + path + ": " + std::strerror(errno);
    return false;
  }
  std::fwrite(text.data(), 1, text.size(), replacement.Stream());
  // The new state counts as saved only once Commit answers Replaced.
  if (replacement.Commit() != platform::FileReplacement::CommitResult::Replaced) {
    problem = "cannot write the delivery state " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Returns true when all whole lines have been dealt with, including refused and skipped ones, so
// the report has to be read as well. After a stop by the caller it returns false with an empty
// report.problem; a failed insert names its record there.
bool PushJournal(Connection& db, const std::string& journal, PushReport& report, const std::function<bool()>& stop) {
  report = {};
  platform::FileKind kind = platform::FileKind::Other;
  // A journal that does not exist yet holds nothing to deliver, which is a success.
  if (!platform::KindOfFile(journal, kind) && errno == ENOENT) return true;
  DeliveryState state;
  if (!LoadDeliveryState(journal, state, report.messages, report.problem)) return false;
  // saved is what the state file holds and state is how far this run has come. Comparing the two
  // offsets avoids writing a file that would say the same.
  DeliveryState saved = state;
  std::string problem;
  bool failed = false;
  const auto save = [&] {
    if (saved.offset == state.offset) return;
    std::string saveProblem;
    if (SaveDeliveryState(journal, state, saveProblem)) {
      saved = state;
    } else {
      // A state that cannot be saved does not stop the delivery. saved keeps its old value, so the
      // next save tries again with the newer offset.
      report.messages.push_back(saveProblem + " (the next delivery sends some records again; nothing is doubled)");
    }
  };
  std::size_t sinceSave = 0;
  const bool read = ReadLinesFrom(
      journal, state.offset,
      [&](std::string_view line, std::uint64_t after) {
        // Asked before the line is looked at, so a stopped run leaves that line for the next one.
        if (stop && stop()) {
          failed = true;
          return false;
        }
        RecordFields fields;
        // state.line counts the lines already passed, blank ones included, so the number in a
        // message is the line's place in the journal, counted from 1.
        const std::int64_t number = state.line + 1;
        std::string id;
        if (Blank(line)) {
        } else if (!ScanRecord(line, fields)) {
          // A damaged line would look the same on every run, so it is reported and passed over;
          // otherwise it would block all records after it.
          report.messages.push_back(journal + " line " + std::to_string(number) +
                                    ": not a whole record (a write cut short?), skipped");
        } else {
          Failure failure;
          switch (InsertRecord(db, fields, failure)) {
            case InsertResult::Inserted: ++report.delivered; break;
            case InsertResult::AlreadyThere: ++report.alreadyThere; break;
            case InsertResult::Refused:
              ++report.refused;
              report.messages.push_back("record " + fields.id + " (" + journal + " line " + std::to_string(number) +
                                        ") refused by the database, kept in the journal: " + failure.text);
              break;
            // Returning before the state moves keeps this record first in line for the next
            // delivery.
            case InsertResult::Failed:
              report.problem = "delivery stopped at record " + fields.id + " (" + journal + " line " +
                               std::to_string(number) + "): " + failure.text;
              failed = true;
              return false;
          }
          id = fields.id;
        }
        // Reached only when the line is settled: inserted, there already, refused, blank or
        // skipped. Offset, line and id move together, as LoadDeliveryState checks the id against
        // the line ending at that offset.
        state.offset = after;
        state.line = number;
        state.lastId = id;
        if (++sinceSave >= SaveEvery) {
          save();
          sinceSave = 0;
        }
        return true;
      },
      problem);
  // Also runs after a stop or a failure, so the lines settled since the last save are not sent
  // again.
  save();
  if (!read) report.problem = problem;
  if (!read || failed) {
    // Has to follow the save, because CountWaiting reads the state from the file and not from this
    // run.
    report.waiting = CountWaiting(journal);
    return false;
  }
  return true;
}

// Counts the non-blank lines past the saved offset, among them lines that a delivery would skip as
// no record. Without a usable state the whole journal counts as waiting. A read error just ends
// the count, so the result is what was seen until then.
std::int64_t CountWaiting(const std::string& journal) {
  DeliveryState state;
  std::vector<std::string> warnings;
  std::string problem;
  if (!LoadDeliveryState(journal, state, warnings, problem)) state = {};
  std::int64_t waiting = 0;
  ReadLinesFrom(
      journal, state.offset,
      [&](std::string_view line, std::uint64_t) {
        if (!Blank(line)) ++waiting;
        return true;
      },
      problem);
  return waiting;
}

bool ListRecords(Connection& db, const RecordFilter& filter, const std::function<void(const RecordFields&)>& visit,
                 std::vector<std::string>& warnings, std::string& problem) {
  std::string where;
  std::vector<Value> values;
  FilterConditions(filter, true, where, values);
  Failure failure;
  // seq settles the order of records with the same start time, so repeated listings agree.
  if (!db.Execute("SELECT id, record FROM kv5300_records" + where + " ORDER BY start_time, seq", values, failure,
                  [&](const Row& row) {
                    // The fields are rebuilt from the stored line, not from the columns. A row
                    // that does not scan gives a warning and the listing goes on. visit runs while
                    // the result is still being fetched, so it may have seen records even if the
                    // call then fails.
                    const std::string line = row[1].value_or("");
                    RecordFields fields;
                    if (ScanRecord(line, fields)) {
                      visit(fields);
                    } else {
                      warnings.push_back("the database's record " + row[0].value_or("") + " is not one, skipped");
                    }
                  })) {
    problem = "cannot read the records: " + failure.text;
    return false;
  }
  return true;
}

// Runs three queries over the same attempts and merges their rows by day and job. In unit_key the
// lengths before station and port keep different pairs apart: "a" with "b1" starts "u1:a2:b1",
// while "ab" with "1" starts "u2:ab1:1". Days are UTC days.
bool SummarizeRecords(Connection& db, const RecordFilter& filter, std::vector<SummaryRow>& rows, SummaryRow& total,
                      std::string& problem) {
  std::string where;
  std::vector<Value> values;
  RecordFilter ofKind = filter;
  // Without a kind the summary covers flash records, unlike ListRecords, which then takes all
  // kinds.
  if (ofKind.kind.empty()) ofKind.kind = "flash";
  // The result filter is left out on purpose: first and last results can be told only when all
  // attempts of a unit are there.
  FilterConditions(ofKind, false, where, values);
  // The attempts with their day and unit; a unit is the run's unit on its station and port, or the
  // record alone without a run. Each grouping set's total row has the day NULL.
  const std::string attempts =
      "WITH a AS (SELECT to_char(start_time AT TIME ZONE 'UTC', 'YYYY-MM-DD') AS day, job_path, job_sha256,"
      " CASE WHEN run = '' THEN 'r' || id ELSE 'u' || length(station) || ':' || station || length(port) || ':' ||"
      " port || ':' || run || ':' || unit END AS unit_key, start_time, seq, result, seconds,"
      " CASE WHEN stage = '' THEN 'unknown' ELSE stage END AS stage_name"
      " FROM kv5300_records" +
      where + ") ";
  // The empty grouping set gives one row over everything, even when no record matches, so a total
  // is always found.
  const std::string groups = " GROUP BY GROUPING SETS ((day, job_path, job_sha256), ()) ";
  using Key = std::tuple<bool, std::string, std::string, std::string>;  // total, day, job path, job SHA-256
  // The map brings the three queries' rows together and sorts them by day, job path and hash.
  std::map<Key, SummaryRow> found;
  // Finds or creates the summary a row belongs to. A NULL day marks the total, and the flag in the
  // key keeps that apart from any real group.
  const auto rowOf = [&](const Row& row) -> SummaryRow& {
    const bool isTotal = !row[0];
    SummaryRow& summary = found[Key(isTotal, row[0].value_or(""), row[1].value_or(""), row[2].value_or(""))];
    if (!isTotal) {
      summary.day = *row[0];
      summary.jobPath = row[1].value_or("");
      summary.jobSha256 = row[2].value_or("");
    }
    return summary;
  };
  const auto count = [](const Value& value) { return value ? std::stoll(*value) : 0LL; };
  Failure failure;
  // Each statement contains the conditions once, so the same values serve all three. The && skips
  // the remaining queries after a failure, which leaves failure describing the one that failed.
  const bool ran =
      db.Execute(attempts +
                     "SELECT day, job_path, job_sha256, count(*) FILTER (WHERE result = 'cancelled'),"
                     " percentile_cont(0.5) WITHIN GROUP (ORDER BY seconds) FILTER (WHERE result = 'passed')"
                     " FROM a" +
                     groups,
                 values, failure,
                 [&](const Row& row) {
                   SummaryRow& summary = rowOf(row);
                   summary.cancelled = count(row[3]);
                   // The median is NULL when nothing passed in the group; the field then keeps its
                   // initial value.
                   if (row[4]) summary.medianSeconds = std::stod(*row[4]);
                 }) &&
      db.Execute(attempts +
                     ", u AS (SELECT day, job_path, job_sha256, unit_key,"
                     " (array_agg(result ORDER BY start_time, seq))[1] AS first_result,"
                     " (array_agg(result ORDER BY start_time DESC, seq DESC))[1] AS last_result"
                     " FROM a WHERE result <> 'cancelled' GROUP BY GROUPING SETS ((day, job_path, job_sha256, "
                     "unit_key), (unit_key)))"
                     " SELECT day, job_path, job_sha256, count(*), count(*) FILTER (WHERE last_result = 'passed'),"
                     " count(*) FILTER (WHERE first_result = 'passed') FROM u"
                     " GROUP BY day, job_path, job_sha256",
                 values, failure,
                 [&](const Row& row) {
                   // Cancelled attempts are left out, so a unit with nothing else is not counted.
                   // One that failed on Monday and passed on Tuesday is a failed unit on Monday
                   // and a first pass on Tuesday. In the total it is one unit, passed but not at
                   // first, so the total is not the sum of the rows.
                   SummaryRow& summary = rowOf(row);
                   summary.units = count(row[3]);
                   summary.passed = count(row[4]);
                   // Judged by the unit's last result, while failuresByStage below counts
                   // attempts: a unit that failed twice and then passed adds 0 here and 2 there.
                   summary.failed = summary.units - summary.passed;
                   summary.firstPass = count(row[5]);
                 }) &&
      db.Execute(attempts + "SELECT day, job_path, job_sha256, stage_name, count(*) FROM a"
                            " WHERE result NOT IN ('passed', 'cancelled')"
                            " GROUP BY GROUPING SETS ((day, job_path, job_sha256, stage_name), (stage_name))",
                 values, failure,
                 [&](const Row& row) { rowOf(row).failuresByStage[row[3].value_or("unknown")] += count(row[4]); });
  if (!ran) {
    problem = "cannot sum up the records: " + failure.text;
    return false;
  }
  // The caller's rows and total are replaced only after all three queries succeeded; on failure
  // they keep what they held.
  rows.clear();
  total = {};
  for (auto& [key, summary] : found) {
    if (std::get<0>(key)) {
      total = summary;
    } else {
      rows.push_back(summary);
    }
  }
  return true;
}

}  // namespace records::database
