// kv5300 flash: programming runs through the flash tool's typed run and library, with the
// window's defaults (port 1, 38400 baud, KV5310), its progress texts and its failure texts; more
// baud rates, compare verification, JSON progress, and several ports at once for production lines.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "cli/commands.h"
#include "cli/flash/flash_progress.h"
#include "cli/flash/flash_settings.h"
#include "cli/flash/gang_run.h"
#include "cli/flash/json_progress.h"
#include "cli/flash/station.h"
#include "cli/flash/unit_record.h"
#include "cli/path_argument.h"
#include "cli/records/database_commands.h"
#include "flash_tool/programming/job_texts.h"
#include "flash_tool/programming/program_job.h"
#include "flash_tool/programming/program_run.h"
#include "isp/model_codes.h"
#include "isp/programming_session.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/port_names.h"
#include "records/job.h"
#include "records/record.h"

namespace {

// Two #ifdef blocks inside the literal pick the port names and the default journal path of the
// platform. The defaults stated here are repeated as initial values in RunFlashCommand and have to
// be changed together with them.
constexpr char Help[] =
    "Usage: kv5300 flash [options]\n"
    "       kv5300 flash --station --port A [--port B ...] (--job FILE | --firmware FILE ...)\n"
    "Programs up to three Intel HEX files (firmware, fonts, headers) into the printer's flash over its\n"
    "bootloader (DIP switch 1 down): erases, programs and verifies each file in turn. Every file is\n"
    "read and checked before the port is opened: a HEX file's end-of-file record must come within\n"
    "16 MiB (32 times the largest flash), and files that give one address two values are refused.\n"
    "Files may share a sector: what a later file's erase clears of an earlier one is programmed again\n"
    "with it. Several --port options program the same files into every named port at once, one\n"
    "process per port, and end with a table of the results.\n"
    "\n"
    "With --station each port programs unit after unit, independently of the others: it waits\n"
    "for a unit (a port that does not exist yet is waited for), programs and verifies the unit\n"
    "that answers, records the attempt in the journal, shows a full-width PASS or FAIL line\n"
    "with the port and the unit's number, waits until the unit is gone (its port disappears or\n"
    "it stops answering), and waits for the next. A unit that stays connected is programmed\n"
    "once. Ctrl-C ends each port after its current unit (a second Ctrl-C cancels it), then a\n"
    "summary shows per port and in all: passed, failed, first-pass yield, units per hour,\n"
    "median and slowest unit time. A journal that cannot be written stops the station (exit\n"
    "status 1) before the next unit; otherwise it ends with status 0, whatever its units did.\n"
    "\n"
    "With --records-db the station also delivers its journal's records to that database (as\n"
    "'kv5300 records push' does), from one thread of its own: a unit never waits for the\n"
    "database. While records wait (the database is away) \"records: N waiting\" shows after\n"
    "each result (in JSON a \"records\" event); at the end the station waits up to 5 s for\n"
    "them, then names what still waits: it stays in the journal for the next station or a\n"
    "'kv5300 records push'. The password comes from the DSN, from KV5300_DB_PASSWORD or\n"
    "from --ask-password, never from CONNECTION.\n"
    "\n"
    "Options:\n"
    "  -h, --help                   Displays help on commandline options.\n"
#ifdef _WIN32
    "  --port <1-4|COMn|PATH>       COM port 1-4, any COMn, or the path of a serial\n"
    "                               device such as \\\\.\\COM12\n"
#else
    "  --port <1-4|PATH>            COM port 1-4, or the path of a serial device\n"
#endif
    "                               (default 1). Repeat it to program several\n"
    "                               printers at once.\n"
    "  --baud <BAUD>                9600, 19200, 38400, 57600, 115200 or 230400\n"
    "                               (default 38400).\n"
    "  --model <MODEL>              KV5310 or KV5320 (default KV5310).\n"
    "  --verify <readback|compare>  How each file is checked after programming\n"
    "                               (default readback). readback: reads every chunk\n"
    "                               back from flash and compares it with the file, as\n"
    "                               the flash tool window does. compare: has the\n"
    "                               controller compare each chunk in flash with the\n"
    "                               RAM it was just copied from (not the first 64\n"
    "                               bytes, which the bootloader hides) and reads\n"
    "                               nothing back, in about half the line time.\n"
    "  --progress <text|json>       Progress form: 'text' (a bar on a terminal, the\n"
    "                               window's lines otherwise) or 'json' (one JSON\n"
    "                               object per line on stdout: start, phase,\n"
    "                               progress, then done or failure).\n"
    "  --firmware <FILE>            Firmware HEX file.\n"
    "  --fonts <FILE>               Fonts HEX file.\n"
    "  --headers <FILE>             Headers HEX file (for example LOGO.HEX).\n"
    "  --job <FILE>                 A job made by 'kv5300 job create': its model,\n"
    "                               baud rate, verification and files, each of\n"
    "                               which must still match (size and SHA-256).\n"
    "                               Not with the options above but --port.\n"
    "  --station                    Program unit after unit on each port (see\n"
    "                               above); JSON progress has one line per event,\n"
    "                               each with its port and unit: waiting, found,\n"
    "                               progress, result, gone, error, summary.\n"
    "  --records <FILE>             Record every attempt in this journal (JSON\n"
    "                               Lines). A station records by default in\n"
#ifdef _WIN32
    "                               %LOCALAPPDATA%\\kv5300\\records.jsonl; a run\n"
#else
    "                               $XDG_DATA_HOME/kv5300/records.jsonl; a run\n"
#endif
    "                               without --station only with this option.\n"
    "  --records-db <CONNECTION>    With --station: an ODBC connection string\n"
    "                               (\"DSN=line\" or \"Driver=...;Server=...;\") of\n"
    "                               a database made by 'kv5300 records init-db'.\n"
    "  --ask-password               Asks for the database's password.\n"
    "  --operator <NAME>            The operator, in each record.\n"
    "  --lot <LOT>                  The production lot, in each record.\n";

// The run that Ctrl-C and SIGTERM cancel. Its cancel holds from the command's start, so one that comes
// during the file check ends the run before the port opens. Set in a signal handler (POSIX) or on
// the console's control thread (Windows).
RunCancel runCancel;

// Does nothing but pass the request on, because it may run inside a signal handler, where printing
// or allocating memory is not allowed. The run notices the request through runCancel.
void OnInterrupt() { runCancel.Cancel(); }

// Writes to stderr in either progress form, so stdout stays free for JSON lines, and returns the
// exit status of a bad command line.
int Usage(const std::string& message) {
  std::fprintf(stderr, "kv5300 flash: %s\nTry 'kv5300 flash --help'.\n", message.c_str());
  return 2;
}

// --baud's number as Qt's toInt took it: decimal digits, blanks around them and a sign allowed.
std::optional<int> DecimalArgument(const std::string& text) {
  // Example: " +38400 " is trimmed to "+38400", the sign moves the start to index 1, and the
  // digits give 38400. Text that is empty or all blanks has no first character and ends here, so
  // reading trimmed[0] below is valid.
  const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
  if (first == std::string::npos) return std::nullopt;
  const std::string trimmed = text.substr(first, text.find_last_not_of(" \t\n\v\f\r") - first + 1);
  std::size_t at = trimmed[0] == '+' || trimmed[0] == '-' ? 1 : 0;
  // A sign alone has no digits and is not a number.
  if (at == trimmed.size()) return std::nullopt;
  long long number = 0;
  for (; at < trimmed.size(); ++at) {
    if (trimmed[at] < '0' || trimmed[at] > '9') return std::nullopt;
    number = number * 10 + (trimmed[at] - '0');
    // Tested after every digit, so the sum cannot overflow however long the text is: before the
    // test it is at most ten times the limit plus 9, which long long holds. What passes also fits
    // an int, with either sign.
    if (number > 1000000000) return std::nullopt;
  }
  return static_cast<int>(trimmed[0] == '-' ? -number : number);
}

// Measured on the steady clock, so that setting the system time during a run does not distort the
// duration.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The plan for one port of the command line: a number 1..4 is that COM port, any other name a device
// path reached as COM1 of this process. A compare run has no read-back to wait for.
ProgramPlan PlanFor(const FlashSettings& settings, const std::string& port) {
  ProgramPlan plan;
  // A single character is taken as the port's digit, so "3" becomes 3. RunFlashCommand has already
  // refused port names that are neither 1 to 4 nor a device. For a number portPath stays empty.
  if (port.size() == 1) {
    plan.comPort = port[0] - '0';
  } else {
    plan.comPort = 1;
    plan.portPath = port;
  }
  plan.baudRate = settings.baud;
  plan.modelCode = settings.modelCode;
  plan.verify = settings.compare ? VerifyMode::Compare : VerifyMode::ReadBack;
  plan.pauseBeforeVerify = !settings.compare;
  // The order of settings.files is kept, and with it the order in which the files are programmed.
  plan.files = settings.files;
  return plan;
}

// What one port's run shows while it goes: the bar or the window's lines, or JSON lines.
class ShownProgress : public RunObserver {
 public:
  // Keeps references, so both outputs must outlive this object. Both are handed over in either
  // form, but only the one chosen by the settings receives calls.
  ShownProgress(const FlashSettings& settings, FlashProgress& text, JsonProgress& json)
      : json_(settings.json), text_(text), jsonOut_(json) {}
  void OnProgress(const RunProgress& progress) override {
    if (json_) {
      jsonOut_.OnProgress(progress);
    } else {
      text_.OnProgress(progress);
    }
  }

 private:
  bool json_;
  FlashProgress& text_;
  JsonProgress& jsonOut_;
};

// One port: the typed run in this process.
int RunOnePort(const FlashSettings& settings) {
  // Lives until the function returns, so an interrupt during the file check also reaches runCancel
  // instead of ending the process midway.
  const platform::InterruptHandler interruptCancels(OnInterrupt);
  const auto started = std::chrono::steady_clock::now();
  const RunDescription description{settings.ports.front(), settings.modelName, settings.baud,
                                   settings.compare ? "compare" : "readback", settings.files};
  JsonProgress json(description, stdout);
  // The start line goes out before the files are checked, so a reader of the JSON sees a start
  // even when the check then fails.
  if (settings.json) json.Start();

  // Every file is read and checked before the port is opened: a bad one costs no erase.
  ProgramPlan plan = PlanFor(settings, settings.ports.front());
  const RunResult checked = CheckProgramPlan(plan);
  if (!checked.Passed()) {
    // The failure goes out twice in JSON form: as an object on stdout for the program reading it,
    // and as text on stderr for the person at the terminal.
    if (settings.json) json.Failure("check", checked.status, checked.text, checked.detail, SecondsSince(started));
    std::fprintf(stderr, "kv5300 flash: %s\n%s\n", checked.detail.c_str(), checked.text.c_str());
    return 1;
  }
  if (plan.portPath.size() >= JobPathSize) return Usage("--port path longer than 999 characters");

  // A recorded run pins its files before the port opens, so its record names what was programmed.
  RecordBase base;
  std::string problem;
  // The tests run left to right and stop at the first failure, which leaves its reason in problem.
  // Doing this before the run means that a journal that cannot be written stops the command while
  // the flash is still untouched.
  if (!settings.records.empty() &&
      (!JournalWritable(settings.records, problem) || !MakeRecordBase(settings, base, problem))) {
    std::fprintf(stderr, "kv5300 flash: %s\n", problem.c_str());
    return 1;
  }
  // The target's details are asked for only when a record will be written.
  plan.readTargetInfo = !settings.records.empty();

  FlashProgress text(stdout, platform::IsTerminal(platform::StandardStream::Output));
  ShownProgress shown(settings, text, json);
  // Cancelled during the file check: the run ends as a cancelled connect, and the port is never opened.
  if (!runCancel.Requested()) std::fprintf(stderr, "%s\n", TextConnecting);
  // The record gets wall-clock times, whereas the durations in the JSON come from the steady clock
  // started above.
  const auto startTime = std::chrono::system_clock::now();
  const RunResult result = RunProgramPlan(plan, runCancel, &shown);
  const auto endTime = std::chrono::system_clock::now();
  // Closes the progress display before a result or an error is printed after it. In JSON form the
  // text display was never fed, so it has nothing to finish.
  if (!settings.json) text.Finish(result.Passed());
  // On disk before the result is shown.
  records::FlashRecord record;
  // Comes before the test for success, so failed and cancelled runs are recorded too. The unit
  // number is 1 because this function programs one unit and returns.
  if (!settings.records.empty() &&
      (!MakeUnitRecord(settings, base, settings.ports.front(), 1, startTime, endTime, result, record, problem) ||
       !records::AppendRecord(settings.records, record, problem))) {
    // The message gives both facts, the run's own result and the missing record. The exit status
    // is 1 even if the unit passed, so a caller that relies on the journal does not count a unit
    // the journal lacks.
    const std::string what = std::string("the run ") + records::ResultName(ResultOf(result)) + " but is not recorded";
    if (settings.json) json.Failure("record", result.status, what, problem, SecondsSince(started));
    std::fprintf(stderr, "kv5300 flash: %s: %s\n", what.c_str(), problem.c_str());
    return 1;
  }
  if (result.Passed()) {
    if (settings.json) {
      json.Done(result.text, SecondsSince(started));
    } else {
      std::printf("%s\n", result.text.c_str());
    }
    // Reached only when the run passed and, if a journal was asked for, its record was written:
    // status 0 stands for both.
    return 0;
  }
  // The window's box, then its status line; in JSON the detail has a field of its own.
  std::fprintf(stderr, "%s: %s%s%s\n", IspBoxCaption, result.text.c_str(), result.detail.empty() ? "" : "\n",
               result.detail.c_str());
  if (settings.json) {
    // Names the stage the run reached, where the earlier failures use the fixed names "check" and
    // "record". A reader can thus tell a bad file from a failed connection or a lost record.
    json.Failure(RunStageName(result.stage), result.status, result.text, result.detail, SecondsSince(started));
  }
  std::fprintf(stderr, "%s\n", TextRunFailed);
  return 1;
}

}  // namespace

// Turns the command line into one FlashSettings and then hands it to a station, a gang or a single
// run. The checks build on each other: record options need to know about --station, a job excludes
// the options it replaces, and its values overwrite the defaults set before. Nothing here opens a
// port, so any return before the last lines leaves the printers alone.
int RunFlashCommand(const command_line::Arguments& arguments) {
  command_line::Command parser;
  std::vector<std::string> ports, words;
  std::string baud = "38400", modelName = "KV5310", verify = "readback", form = "text";
  // Parallel to the labels further down: index 0 is firmware, 1 fonts, 2 headers.
  std::string paths[3];
  std::string jobPath, recordsPath, recordsDb, operatorName, lot, run;
  bool help = false, station = false, askPassword = false;
  const auto last = CLI::MultiOptionPolicy::TakeLast;
  parser.add_flag("-h,--help,--help-all", help);
  parser.add_flag("--station", station);
  parser.add_option("--job", jobPath)->multi_option_policy(last);
  parser.add_option("--records", recordsPath)->multi_option_policy(last);
  parser.add_option("--records-db", recordsDb)->multi_option_policy(last);
  parser.add_flag("--ask-password", askPassword);
  parser.add_option("--operator", operatorName)->multi_option_policy(last);
  parser.add_option("--lot", lot)->multi_option_policy(last);
  // The run a station's or gang's port records its units in: given by the process that started it.
  parser.add_option("--run-id", run)->multi_option_policy(last);
  // One value each time, as often as it is given.
  parser.add_option("--port", ports)->allow_extra_args(false);
  parser.add_option("--baud", baud)->multi_option_policy(last);
  parser.add_option("--model", modelName)->multi_option_policy(last);
  parser.add_option("--verify", verify)->multi_option_policy(last);
  parser.add_option("--progress", form)->multi_option_policy(last);
  parser.add_option("--firmware", paths[0])->multi_option_policy(last);
  parser.add_option("--fonts", paths[1])->multi_option_policy(last);
  parser.add_option("--headers", paths[2])->multi_option_policy(last);
  parser.add_option("words", words);
  std::string problem;
  // Parsing comes first, so an unknown option is refused even when --help stands beside it.
  if (!command_line::Parse(parser, arguments, problem)) return Usage(problem);
  if (help) {
    std::fputs(Help, stdout);
    return 0;
  }
  // The command has no positional arguments. A file name given without its option is refused by
  // name rather than ignored.
  if (!words.empty()) return Usage("unexpected argument " + words.front());

  FlashSettings settings;
  settings.station = station;
  settings.run = run;
  // Asks whether the option was given, not whether its text is empty, so "not given" and "given as
  // empty" stay distinct in the settings.
  if (parser.count("--operator")) settings.operatorName = operatorName;
  if (parser.count("--lot")) settings.lot = lot;
  // Without this, an empty name, for example from an unset shell variable, would look like a
  // missing option, and a station would quietly write to its default journal.
  if (parser.count("--records") && recordsPath.empty()) return Usage("--records needs a file");
  if (!recordsPath.empty()) {
    settings.records = AbsolutePathBytes(recordsPath);
  } else if (station) {
    settings.records = records::DefaultJournalPath();
  }
  // A plain run without a journal has nowhere to put these two values, so they are refused instead
  // of being dropped. The test relies on both having been copied into the settings above.
  if (!parser.count("--records") && !station && (settings.operatorName || settings.lot))
    return Usage("--operator and --lot go into records: give --records FILE (or --station)");
  // Asking for a password without naming a database also enters this block, so it is refused for
  // lack of --station or of a connection string.
  if (parser.count("--records-db") || askPassword) {
    if (!station) return Usage("--records-db goes with --station (a journal is delivered by 'kv5300 records push')");
    if (recordsDb.empty()) return Usage("--records-db needs a connection string");
    if (!records_cli::DatabaseConnection(recordsDb, askPassword, settings.recordsDb, problem)) return Usage(problem);
  }
  if (!jobPath.empty()) {
    // Looks at whether the option was given rather than at its value: --baud 38400 equals the
    // default, yet beside --job it is still a conflict. It also means that the job's files meet an
    // empty list later.
    for (const char* option : {"--baud", "--model", "--verify", "--firmware", "--fonts", "--headers"}) {
      if (parser.count(option)) return Usage(std::string("--job gives the run's settings: not with ") + option);
    }
  }
  // The default is added here and not as an initial value, so that it applies only when no port
  // was named.
  if (ports.empty()) ports.push_back("1");
  for (const std::string& port : ports) {
    const bool number = port == "1" || port == "2" || port == "3" || port == "4";
    if (!number && !platform::NamesDevice(port))
      return Usage("--port must be 1 to 4 or a device path, not '" + port + "'");
    const std::string& name = port;
    // Names are compared as typed. Each port gets a run of its own, and two runs on one port would
    // compete for it.
    if (std::find(settings.ports.begin(), settings.ports.end(), name) != settings.ports.end()) {
      return Usage("--port " + port + " is named twice");
    }
    settings.ports.push_back(name);
  }
  const std::optional<int> baudRate = DecimalArgument(baud);
  // The 0 is a placeholder that does not survive: a missing number is refused in the very next
  // test.
  settings.baud = baudRate.value_or(0);
  if (!baudRate || !isp::IsSupportedBaudRate(settings.baud)) {
    return Usage("--baud must be 9600, 19200, 38400, 57600, 115200 or 230400");
  }
  const std::optional<isp::ModelCode> model = isp::ModelCodeFromName(modelName);
  if (!model) return Usage("--model must be KV5310 or KV5320");
  settings.modelCode = *model;
  // Stores the library's own spelling of the name, not the text typed, so that progress output and
  // records show one form.
  settings.modelName = isp::ModelName(*model);
  if (verify != "readback" && verify != "compare") return Usage("--verify must be readback or compare");
  settings.compare = verify == "compare";
  if (form != "text" && form != "json") return Usage("--progress must be text or json");
  settings.json = form == "json";
  // The order of these labels is the programming order: firmware, fonts, headers, whatever order
  // the options had on the command line.
  const char* const labels[] = {"firmware", "fonts", "headers"};
  for (int i = 0; i < 3; ++i) {
    const char* label = labels[i];
    const std::string& path = paths[i];
    if (path.empty()) continue;
    const std::string absolute = AbsolutePathBytes(path);
    // Measured after the path was made absolute, because a short relative name can grow past the
    // limit. The message shows the path as typed, which the user will recognise.
    if (absolute.size() >= JobPathSize) return Usage("path longer than 999 characters: " + path);
    settings.files.push_back({label, absolute});
  }
  if (!jobPath.empty()) {
    // Refused before the first unit: a file that no longer matches the job, named.
    records::Job job;
    std::string problem;
    // The job is loaded first and its files are compared only if that worked. Either failure
    // leaves its reason in problem and ends with status 1, not 2: the command line was fine, the
    // job was not.
    if (!records::LoadJob(AbsolutePathBytes(jobPath), job, problem) || !records::CheckJobFiles(job, problem)) {
      std::fprintf(stderr, "kv5300 flash: %s\n", problem.c_str());
      return 1;
    }
    const std::optional<isp::ModelCode> jobModel = isp::ModelCodeFromName(job.model);
    if (!jobModel) return Usage("the job's model " + job.model + " is not known");
    // From here on the job's values replace those taken from the options, which at this point can
    // only be defaults, since giving one beside --job was refused above.
    settings.modelCode = *jobModel;
    settings.modelName = isp::ModelName(*jobModel);
    settings.baud = job.baud;
    settings.compare = job.verify == "compare";
    for (const records::PinnedFile& file : job.files) settings.files.push_back({file.label, file.path});
    // Must stay the last use of job: the move hands its contents to the settings, and reading its
    // model or files afterwards would find them in an unspecified state.
    settings.job = std::move(job);
  }
  // Tested after the job was read, so files from either source count.
  if (settings.files.empty()) return Usage(TextSpecifyFiles);
  // Leaves before a run id is made, so a station receives the settings with whatever --run-id
  // gave, possibly nothing.
  if (settings.station) return RunStation(settings);
  // Makes an id only when a journal is in use and none was passed in. An id given with --run-id is
  // kept, which lets several processes write their records under the same run.
  if (!settings.records.empty() && settings.run.empty()) {
    std::string problem;
    if (!records::NewRecordId(settings.run, problem)) {
      std::fprintf(stderr, "kv5300 flash: %s\n", problem.c_str());
      return 1;
    }
  }

  // The id is settled before this choice, so a gang with a journal starts with one id for all its
  // ports. A single port runs in this process.
  if (settings.ports.size() > 1) return RunGang(settings);
  return RunOnePort(settings);
}
