// kv5300 records: lists the record journal's records (as a table, JSON lines or CSV) and sums them up
// per day and job.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/path_argument.h"
#include "cli/records/database_commands.h"
#include "records/database/odbc.h"
#include "records/database/record_database.h"
#include "records/journal_reading.h"
#include "records/record.h"
#include "records/summary.h"

namespace {

// Lists and sums up records from a journal or a database, and passes init-db and push on to their
// own functions. RunList and RunSummary parse their options and let ReadSelection turn them into a
// Selection, whose connection, empty or not, decides the source from then on. Visit reads the
// selected source and calls back for each matching record, which RunList prints at once and
// RunSummary adds up. Only a summary of a database bypasses Visit, as the database does the
// computing. Results go to standard output, warnings and problems to standard error.
constexpr char RecordsUsage[] = "Usage: kv5300 records COMMAND [options]\n"
                                "\n"
                                "Commands:\n"
                                "  list      list the records of programming attempts and settings applied\n"
                                "  summary   sum them up per day and job: units, passed, failed, yield\n"
                                "  init-db   set up the records tables in a database (ODBC)\n"
                                "  push      deliver a record journal to such a database\n"
                                "\n"
                                "kv5300 records COMMAND --help shows the options of a command.\n";

// The default path inside the text is chosen at compile time, so each platform's help shows only
// its own.
constexpr char ListUsage[] =
    "Usage: kv5300 records list [options]\n"
    "\n"
    "Lists the records of the record journal in the journal's order: one programming attempt each\n"
    "(kind flash) or one settings file applied to a printer (kind config, by a configuration\n"
    "station; its registers before and after are in the JSON lines).\n"
    "A line that is not a whole record (a write cut short by a power loss) is skipped with a warning.\n"
    "\n"
    "Options:\n"
    "  --records <FILE>   The record journal (default "
#ifdef _WIN32
    "%LOCALAPPDATA%\\kv5300\\records.jsonl"
#else
    "$XDG_DATA_HOME/kv5300/records.jsonl,\n"
    "                     ~/.local/share/kv5300/records.jsonl when unset"
#endif
    ").\n"
    "  --since <DATE>     Only attempts that started at or after DATE: YYYY-MM-DD (from\n"
    "                     that day's start) or YYYY-MM-DDTHH:MM:SSZ. Times are UTC.\n"
    "  --until <DATE>     Only attempts that started at or before DATE (a date: through\n"
    "                     that day's end).\n"
    "  --port <PORT>      Only attempts on this port, as the record names it.\n"
    "  --result <RESULT>  Only passed, failed or cancelled attempts.\n"
    "  --kind <KIND>      Only records of this kind: flash or config.\n"
    "  --from <CONNECTION>\n"
    "                     The records of a database (kv5300 records init-db, push) instead\n"
    "                     of a journal: every station's, in order of start.\n"
    "  --ask-password     Asks for the database's password (else the DSN's or\n"
    "                     KV5300_DB_PASSWORD).\n"
    "  --json             The records' own JSON lines.\n"
    "  --csv              Comma-separated values with a header line.\n"
    "  -h, --help         Shows this help.\n";

constexpr char SummaryUsage[] =
    "Usage: kv5300 records summary [options]\n"
    "\n"
    "Sums up the programming attempts per day (UTC) and job: units, passed, failed, first-pass\n"
    "yield, median time of a passed attempt, cancelled attempts and failures by stage; then all of\n"
    "them together.\n"
    "\n"
    "A unit is one printer as its station saw it: the unit number that the station's run gave it on\n"
    "its port. A station never programs a unit twice while it stays connected, so a printer taken\n"
    "off and put back (to try it again) counts as a new unit. Passed and failed count units by their\n"
    "last attempt; first-pass yield is the units whose first attempt passed over all units.\n"
    "Cancelled attempts count for no unit.\n"
    "\n"
    "Options:\n"
    "  --records <FILE>   The record journal (see kv5300 records list --help).\n"
    "  --since <DATE>     Only attempts that started at or after DATE (YYYY-MM-DD or\n"
    "                     YYYY-MM-DDTHH:MM:SSZ, UTC).\n"
    "  --until <DATE>     Only attempts that started at or before DATE.\n"
    "  --port <PORT>      Only attempts on this port.\n"
    "  --kind <KIND>      flash (the default) sums up programming attempts, config the settings\n"
    "                     files applied by a configuration station.\n"
    "  --from <CONNECTION>\n"
    "                     Sums up a database's records (every station's) instead of a\n"
    "                     journal, computed by the database.\n"
    "  --ask-password     Asks for the database's password.\n"
    "  -h, --help         Shows this help.\n";

// Shared by the area and its list and summary commands; the caller picks the usage text that fits
// and returns the 2 as exit status.
int UsageError(const char* usage, const std::string& message) {
  std::fprintf(stderr, "kv5300 records: %s\n\n%s", message.c_str(), usage);
  return 2;
}

// The options that both commands take; false with the usage error's status in status.
struct Selection {
  // Filled in even when a connection is set, but then not read.
  std::string journal;
  // Also the switch between the sources: Visit and RunSummary test only whether it is empty. It
  // may hold a password, so it must not be printed.
  std::string connection;  // with its password; empty for a journal
  records::RecordFilter filter;
};

// Checks the raw option texts and fills selection. When one is wrong, the usage error has already
// been printed and status holds what the command must return. An empty text means that the option
// was not given. The steps run in order and the first wrong value ends them, so selection may be
// partly filled after a false and must not be used.
bool ReadSelection(const std::string& journal, const std::string& since, const std::string& until,
                   const std::string& port, const std::string& result, const std::string& kind, const char* usage,
                   Selection& selection, int& status, const std::string& from = "", bool askPassword = false) {
  if (!from.empty()) {
    // Two sources at once are refused rather than ranked, since the output would not tell which
    // one was read.
    if (!journal.empty()) {
      status = UsageError(usage, "--from and --records cannot be given together");
      return false;
    }
    std::string problem;
    // This may prompt for the password, and it does so before the dates, result and kind below are
    // checked.
    if (!records_cli::DatabaseConnection(from, askPassword, selection.connection, problem)) {
      status = UsageError(usage, problem);
      return false;
    }
  }
  selection.journal = journal.empty() ? records::DefaultJournalPath() : AbsolutePathBytes(journal);
  // Scratch for both dates. Each parser writes to it and the value is copied into the filter
  // straight away, so the second date cannot disturb the first.
  std::int64_t milliseconds = 0;
  if (!since.empty()) {
    // The two limits need separate parsers because a bare date means the start of its day here and
    // the end of its day for --until. The same date given to both therefore selects that whole
    // day.
    if (!records::ParseSinceDate(since, milliseconds)) {
      status = UsageError(usage, "--since must be YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ, not '" + since + "'");
      return false;
    }
    // Set only when --since was given; otherwise the filter keeps its own default for no lower
    // limit.
    selection.filter.sinceMs = milliseconds;
  }
  if (!until.empty()) {
    if (!records::ParseUntilDate(until, milliseconds)) {
      status = UsageError(usage, "--until must be YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ, not '" + until + "'");
      return false;
    }
    selection.filter.untilMs = milliseconds;
  }
  // ResultFromName serves only as a check here; the filter keeps the text itself.
  if (!result.empty() && !records::ResultFromName(result)) {
    status = UsageError(usage, "--result must be passed, failed or cancelled");
    return false;
  }
  // Checked against the two kinds so that a misspelled one is an error and not an empty list.
  if (!kind.empty() && kind != "flash" && kind != "config") {
    status = UsageError(usage, "--kind must be flash or config");
    return false;
  }
  selection.filter.port = port;
  selection.filter.result = result;
  selection.filter.kind = kind;
  return true;
}

// Reads the journal, handing on what the filter takes; warnings and problems go to stderr.
bool Visit(const Selection& selection, const std::function<void(const records::RecordFields&)>& visit) {
  std::vector<std::string> warnings;
  std::string problem;
  // A database gets the filter with the query call, while a journal is read whole and filtered
  // record by record further down.
  if (!selection.connection.empty()) {
    records::database::Connection db;
    records::database::Failure failure;
    bool read = db.Open(selection.connection, failure);
    if (!read) problem = failure.text;
    // The short circuit keeps ListRecords away from a connection that did not open, and keeps the
    // problem that Open left.
    read = read && records::database::ListRecords(db, selection.filter, visit, warnings, problem);
    // Warnings are collected during the reading and printed after it, so they follow the records
    // that were already handed on.
    for (const std::string& warning : warnings) std::fprintf(stderr, "kv5300 records: warning: %s\n", warning.c_str());
    if (!read) std::fprintf(stderr, "kv5300 records: %s\n", problem.c_str());
    return read;
  }
  // Records reach visit while the reading goes on, so a false result can come after some were
  // already handled. Callers have to expect that.
  const bool read = records::ReadJournal(
      selection.journal,
      [&](const records::RecordFields& record) {
        // Only here are journal records filtered; visit can rely on getting matching ones.
        if (selection.filter.Matches(record)) visit(record);
      },
      warnings, problem);
  for (const std::string& warning : warnings) std::fprintf(stderr, "kv5300 records: warning: %s\n", warning.c_str());
  if (!read) std::fprintf(stderr, "kv5300 records: %s\n", problem.c_str());
  // False means that the problem has been printed already; the caller only has to return its
  // status.
  return read;
}

// Appends a comma and a CSV field (RFC 4180): quoted when it holds a comma, a quote or a line break.
void AppendCsv(std::string& row, std::string_view text) {
  // The comma comes first for every field, which spares a test for the first one; AppendCsvRow
  // removes the extra comma at the end.
  row += ',';
  // A field without special characters is copied as it is, and an empty one leaves nothing between
  // its commas.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    row.append(text);
    return;
  }
  row += '"';
  for (const char c : text) {
    // A quote inside a quoted field is doubled. The text say "hi", ok holds quotes and a comma, so
    // it becomes "say ""hi"", ok" with the outer quotes added around it.
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

// The record as a CSV row, in the columns of the header line.
void AppendCsvRow(std::string& row, const records::RecordFields& r) {
  // Shared by all numbers of the row. The longest 64-bit integer takes 20 characters with its
  // sign, so 32 leave room for the terminator.
  char number[32];
  // The view that integer returns points into number and holds only until the next number is
  // formatted. That works because AppendCsv copies the text before the next call; keeping two such
  // views at once would show the same number twice.
  const auto integer = [&](long long value) {
    std::snprintf(number, sizeof number, "%lld", value);
    return std::string_view(number);
  };
  // The caller passes the same string for each record, so what is left of the last row has to go
  // first.
  row.clear();
  // The calls from here on must keep the order of the header line in RunList. A column added or
  // moved in one place has to be changed in the other too, or values end up under the wrong names.
  AppendCsv(row, r.kind);
  AppendCsv(row, r.id);
  AppendCsv(row, r.run);
  AppendCsv(row, integer(r.unit));
  AppendCsv(row, r.start);
  AppendCsv(row, r.end);
  // Seconds are written with three decimals, so 12.5 becomes 12.500.
  std::snprintf(number, sizeof number, "%.3f", r.seconds);
  AppendCsv(row, number);
  AppendCsv(row, r.station);
  AppendCsv(row, r.operatorName);
  AppendCsv(row, r.lot);
  AppendCsv(row, r.port);
  AppendCsv(row, r.toolVersion);
  AppendCsv(row, r.jobPath);
  AppendCsv(row, r.jobSha256);
  AppendCsv(row, r.model);
  // The flag decides and not the value: a part id of 0 is written as 0, and a missing one as an
  // empty field.
  AppendCsv(row, r.hasPartId ? integer(r.partId) : "");
  AppendCsv(row, r.bootloaderVersion);
  // A baud rate of 0 stands for none and leaves the field empty, unlike the status and the byte
  // count, where 0 is written.
  AppendCsv(row, r.baud ? integer(r.baud) : "");
  AppendCsv(row, r.verify);
  AppendCsv(row, r.result);
  AppendCsv(row, r.stage);
  AppendCsv(row, integer(r.status));
  AppendCsv(row, r.text);
  AppendCsv(row, r.detail);
  AppendCsv(row, integer(r.bytesSent));
  row.erase(0, 1);  // the comma before the first field
  row += '\n';
}

// Looks for both kinds of separator on every platform, since a record may come from a station with
// the other one: C:\jobs\a.json and /jobs/a.json both give a.json. A name without a separator is
// returned whole.
std::string FileName(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

int RunList(const command_line::Arguments& arguments) {
  command_line::Command parser;
  std::string journal, since, until, port, result, kind, from;
  std::vector<std::string> words;
  // With neither json nor csv set, the output is the table.
  bool help = false, json = false, csv = false, ask = false;
  const auto last = CLI::MultiOptionPolicy::TakeLast;
  parser.add_flag("-h,--help", help);
  parser.add_option("--records", journal)->multi_option_policy(last);
  parser.add_option("--since", since)->multi_option_policy(last);
  parser.add_option("--until", until)->multi_option_policy(last);
  parser.add_option("--port", port)->multi_option_policy(last);
  parser.add_option("--result", result)->multi_option_policy(last);
  parser.add_option("--kind", kind)->multi_option_policy(last);
  parser.add_flag("--json", json);
  parser.add_flag("--csv", csv);
  parser.add_option("--from", from)->multi_option_policy(last);
  parser.add_flag("--ask-password", ask);
  parser.add_option("words", words);
  std::string problem;
  if (!command_line::Parse(parser, arguments, problem)) return UsageError(ListUsage, problem);
  if (help) {
    std::fputs(ListUsage, stdout);
    return 0;
  }
  if (!words.empty()) return UsageError(ListUsage, "unexpected argument " + words.front());
  // One run writes one format, so the pair is refused instead of one flag silently winning.
  if (json && csv) return UsageError(ListUsage, "--json and --csv cannot be given together");
  Selection selection;
  int status = 0;
  // The message is already on standard error; status carries the 2 from UsageError.
  if (!ReadSelection(journal, since, until, port, result, kind, ListUsage, selection, status, from, ask)) return status;

  // The header goes out with the first record, or at the end of a journal that was read: a journal
  // that cannot be read prints only its problem.
  bool headerShown = json;
  // Prints the header at most once, however often it is called. With --json the flag starts out
  // true, so no header line ever mixes with the JSON lines.
  const auto showHeader = [&] {
    if (headerShown) return;
    headerShown = true;
    if (csv) {
      std::fputs("kind,id,run,unit,start,end,seconds,station,operator,lot,port,tool_version,job_path,job_sha256,"
                 "model,part_id,bootloader_version,baud,verify,result,stage,status,text,detail,bytes_sent\n",
                 stdout);
    } else {
      // The widths must match those of the row format in the callback below, or the columns drift
      // apart.
      std::printf("%-24s  %-6s  %-12s  %-14s  %5s  %-9s  %-8s  %8s  %s\n", "START", "KIND", "STATION", "PORT", "UNIT",
                  "RESULT", "STAGE", "SECONDS", "JOB");
    }
  };
  // Lives outside the callback so that the CSV rows can share one buffer.
  std::string row;
  const bool read = Visit(selection, [&](const records::RecordFields& r) {
    showHeader();
    if (json) {
      // Writes the record's line as it was read, with its length taken from the string, so fields
      // that this command has no column for are kept.
      std::fwrite(r.line.data(), 1, r.line.size(), stdout);
      std::fputc('\n', stdout);
    } else if (csv) {
      AppendCsvRow(row, r);
      std::fwrite(row.data(), 1, row.size(), stdout);
    } else {
      // A dash fills an empty stage or job so that the columns stay readable. The string from
      // FileName is a temporary, but it lives until the printf call is complete, so its c_str() is
      // valid there.
      std::printf("%-24s  %-6s  %-12s  %-14s  %5lld  %-9s  %-8s  %8.3f  %s\n", r.start.c_str(), r.kind.c_str(),
                  r.station.c_str(), r.port.c_str(), static_cast<long long>(r.unit), r.result.c_str(),
                  r.stage.empty() ? "-" : r.stage.c_str(), r.seconds,
                  r.jobPath.empty() ? "-" : FileName(r.jobPath).c_str());
    }
  });
  // Records printed before the failure stay printed; the status of 1 tells a script that the list
  // is not whole.
  if (!read) return 1;
  // Prints the header only when no record did. An empty result thus still gives a header, and a
  // CSV reader finds its columns.
  showHeader();
  return 0;
}

// Prints one line of the summary table. A null day marks the total row, which shows all in the day
// column and leaves the job column blank, as it covers more than one job.
void PrintSummaryRow(const records::SummaryRow& row, const char* day) {
  char yield[16] = "-", median[16] = "-";
  // The yield is a fraction and is shown as a percentage with one decimal: 0.95 becomes 95.0%.
  // Without a value the dash set above stays, and the median is treated in the same way.
  if (const std::optional<double> fpy = row.FirstPassYield()) std::snprintf(yield, sizeof yield, "%.1f%%", *fpy * 100);
  if (row.medianSeconds) std::snprintf(median, sizeof median, "%.1f", *row.medianSeconds);
  std::string job = "-";
  // The first eight characters of the hash tell apart jobs that share a file name but differ in
  // content. A row without a job path keeps the dash.
  if (!row.jobPath.empty()) job = FileName(row.jobPath) + " (" + row.jobSha256.substr(0, 8) + ")";
  if (!day) job = "";
  std::string failures;
  // Joins the stages with commas: counts of 2 for stage A and 1 for stage B give "A 2, B 1". The
  // separator is left out while the text is still empty.
  for (const auto& [stage, count] : row.failuresByStage)
    failures += (failures.empty() ? "" : ", ") + stage + " " + std::to_string(count);
  std::printf("%-10s  %6lld  %6lld  %6lld  %10s  %8s  %9lld  %-28s  %s\n", day ? day : "all",
              static_cast<long long>(row.units), static_cast<long long>(row.passed), static_cast<long long>(row.failed),
              yield, median, static_cast<long long>(row.cancelled), job.c_str(),
              failures.empty() ? "-" : failures.c_str());
}

int RunSummary(const command_line::Arguments& arguments) {
  command_line::Command parser;
  // Starting with flash keeps the two kinds from being summed together when --kind is absent.
  std::string journal, since, until, port, kind = "flash", from;
  std::vector<std::string> words;
  bool help = false, ask = false;
  const auto last = CLI::MultiOptionPolicy::TakeLast;
  parser.add_flag("-h,--help", help);
  parser.add_option("--records", journal)->multi_option_policy(last);
  parser.add_option("--since", since)->multi_option_policy(last);
  parser.add_option("--until", until)->multi_option_policy(last);
  parser.add_option("--port", port)->multi_option_policy(last);
  parser.add_option("--kind", kind)->multi_option_policy(last);
  parser.add_option("--from", from)->multi_option_policy(last);
  parser.add_flag("--ask-password", ask);
  parser.add_option("words", words);
  std::string problem;
  if (!command_line::Parse(parser, arguments, problem)) return UsageError(SummaryUsage, problem);
  if (help) {
    std::fputs(SummaryUsage, stdout);
    return 0;
  }
  if (!words.empty()) return UsageError(SummaryUsage, "unexpected argument " + words.front());
  Selection selection;
  int status = 0;
  // An empty --kind replaces the default, and ReadSelection would let it pass as not given, so it
  // has to be refused here.
  if (kind.empty()) return UsageError(SummaryUsage, "--kind must be flash or config");
  // The empty text in the place of the result means no filter by outcome: a summary needs passed,
  // failed and cancelled attempts together to work out its counts.
  if (!ReadSelection(journal, since, until, port, "", kind, SummaryUsage, selection, status, from, ask)) return status;
  std::vector<records::SummaryRow> rows;
  // Both branches below fill rows and total, so the printing does not depend on the source.
  records::SummaryRow total;
  if (!selection.connection.empty()) {
    records::database::Connection db;
    records::database::Failure failure;
    if (!db.Open(selection.connection, failure)) problem = failure.text;
    if (!problem.empty() || !records::database::SummarizeRecords(db, selection.filter, rows, total, problem)) {
      std::fprintf(stderr, "kv5300 records: %s\n", problem.c_str());
      return 1;
    }
  } else {
    // Gets the kind as well as the records; the filter has already narrowed the records to the
    // same kind.
    records::Summary summary(kind);
    // Nothing has been printed at this point, so a journal that fails halfway gives no sums at all
    // rather than sums over a part of it.
    if (!Visit(selection, [&](const records::RecordFields& record) { summary.Add(record); })) return 1;
    // Rows and total are taken only after the last record has been added.
    rows = summary.Rows();
    total = summary.Total();
  }
  // The column widths repeat those in PrintSummaryRow and have to be changed together with them.
  std::printf("%-10s  %6s  %6s  %6s  %10s  %8s  %9s  %-28s  %s\n", "DAY", "UNITS", "PASSED", "FAILED", "FIRST-PASS",
              "MEDIAN s", "CANCELLED", "JOB", "FAILURES BY STAGE");
  for (const records::SummaryRow& row : rows) PrintSummaryRow(row, row.day.c_str());
  // Printed even when there are no rows, so an empty selection still ends in a total line.
  PrintSummaryRow(total, nullptr);
  return 0;
}

}  // namespace

int RunRecordsCommand(const command_line::Arguments& arguments) {
  std::string command;
  command_line::Arguments after;
  // A status of 0 or more means that the call is finished, for instance after showing help; only a
  // negative one leads on to the commands below.
  if (const int status = command_line::SplitAreaCommand(arguments, "records", RecordsUsage, command, after);
      status >= 0)
    return status;
  if (command == "list") return RunList(after);
  if (command == "summary") return RunSummary(after);
  // These two parse their own options and do not use Selection or ReadSelection.
  if (command == "init-db") return records_cli::RunInitDb(after);
  if (command == "push") return records_cli::RunPush(after);
  return UsageError(RecordsUsage, "unknown command '" + command + "'");
}
