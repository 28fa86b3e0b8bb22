// kv5300 config: the configuration tool's printer commands over the typed printer operations; what
// the layers below report goes to stderr as "caption: text" as it comes, with the window's own words
// where the window would show a box, and results go to stdout.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/config/apply_events.h"
#include "cli/config/apply_fleet.h"
#include "cli/config/apply_station.h"
#include "cli/config/secret_input.h"
#include "cli/path_argument.h"
#include "configurator/register_file/register_input.h"
#include "configurator/register_file/register_report.h"
#include "configurator/register_file/whole_number.h"
#include "configurator/settings/access_codes.h"
#include "configurator/settings/printer_config.h"
#include "configurator/settings/settings_operations.h"
#include "dialogs/message_box.h"
#include "platform/console.h"
#include "platform/file_access.h"
#include "platform/interrupts.h"
#include "platform/regular_file.h"
#include "records/record.h"

namespace {

namespace ops = SettingsOperations;
using config_cli::RegisterChange;
using config_cli::ValueText;
using FeatureMap::FeatureRegister;

constexpr char Usage[] =
    "Usage: kv5300 config [--port PATH] COMMAND [arguments]\n"
    "\n"
    "Commands:\n"
    "  read [--json]      read the twelve feature registers and show them as a table or as JSON\n"
    "  write FILE         write the registers of FILE (the JSON of read --json, at most 1 MiB, a regular\n"
    "                     file or - for stdin) as the window\n"
    "                     writes them; a register missing from FILE or with a null value is not written,\n"
    "                     and every value is checked before anything is sent. Each entry's \"value\" is\n"
    "                     taken; its \"shows\" part is ignored. Bits that no setting of the window bears\n"
    "                     are written as 0, and a value the window would not write (ClampDelay above 40,\n"
    "                     a font code its lists do not know) is left as the printer has it and named on\n"
    "                     stderr; that alone is no failure of the write.\n"
    "  get ID             read one register (ID 48..111, decimal or 0x-hex) and print its value\n"
    "  set ID VALUE       write VALUE (0..255, decimal or 0x-hex) into register ID\n"
    "  status             print a test text and show the printer's status byte\n"
    "  unlock, lock       send the unlock or lock command with the code of the settings file\n"
    "  diff FILE [--all] [--json]\n"
    "                     compare the registers of FILE with the printer's, each with what the window\n"
    "                     shows for it (as read shows it); only those that differ unless --all.\n"
    "                     Exit status: 0 the same, 1 differs, 3 could not read (FILE, the printer or\n"
    "                     one of its registers)\n"
    "  apply FILE         bring the printer (or each --port, all at once) to FILE: read it, write only\n"
    "                     the registers that differ, as FILE has them, and read each back; reports what\n"
    "                     changed (from -> to) and whether the printer now holds FILE. Nothing is\n"
    "                     written when a register did not answer the read; one the window would not\n"
    "                     write is left and named. Exit status: 0 only when every printer holds FILE\n"
    "  apply FILE --station [--port PORT...]\n"
    "                     each printer as it is connected: a USB printer when it arrives (port USB),\n"
    "                     and on each serial --port, polled about twice a second; a printer that\n"
    "                     answers is brought to FILE as above, recorded in the journal\n"
    "                     (kind \"config\", with its registers before and after) and shown as a PASS or\n"
    "                     FAIL line with its port and unit number; then the station waits until it is\n"
    "                     gone (its device disappears, or three polls go unanswered) and for the next.\n"
    "                     The ports are served in turn. Ctrl-C ends after the unit in hand, a second\n"
    "                     one stops its writes; then a summary per port. Exit status: 0 when it ended\n"
    "                     so, 1 when a record could not be written (the station stops there)\n"
    "  codes              store UnlockCode and LockCode (8 upper-case letters and digits each), read\n"
    "                     from stdin without echo, in the settings file (mode 0600)\n"
    "  help               show this help\n"
    "\n"
    "Options:\n"
#ifdef _WIN32
    "  --port PORT        the printer's serial port, COMn or a device path; without it the USB printer\n"
    "                     is used when present, else the system's COM1\n"
#else
    "  --port PATH        the printer's serial device; without it the USB printer is used when present,\n"
    "                     else COM1 (KV5300_COM1 names its device)\n"
#endif
    "                     (apply: give --port once for each printer)\n"
    "  --json             (read, diff) print JSON instead of a table\n"
    "  --all              (diff) list the registers that are the same too\n"
    "  --unlock           (apply) send the unlock command with the stored code first and the lock\n"
    "                     command after, whatever happened between\n"
    "  --dry-run          (apply) read and show what would be written; write nothing\n"
    "  --progress FORM    (apply) text, or json: one JSON object per line for each printer, with its port\n"
    "                     (at a station also its \"unit\", and the station's \"waiting\", \"found\",\n"
    "                     \"result\", \"gone\" and \"summary\" events)\n"
    "  --records FILE     (apply --station) the record journal (default\n"
#ifdef _WIN32
    "                     %LOCALAPPDATA%\\kv5300\\records.jsonl, as kv5300 flash --station has it)\n"
#else
    "                     $XDG_DATA_HOME/kv5300/records.jsonl, as kv5300 flash --station has it)\n"
#endif
    "  --operator NAME    (apply --station) the operator, in each record\n"
    "  --lot LOT          (apply --station) the production lot, in each record\n"
    "  --no-verify        (set, write) do not read the written registers back; set frames carry no\n"
    "                     answer, so without the read-back a locked printer looks like a success\n"
    "  -h, --help         show this help\n"
    "\n"
    "Exit status: 0 done, 1 the printer or a file failed, 2 usage (diff: see above).\n";

// Both ends are allowed. The range also stands as text, 48..111, in Usage and in the message of
// FeatureIdArgument, so a change has to be made in all three.
constexpr FeatureId LowestId = 0x30;
constexpr FeatureId HighestId = 0x6F;

// What a failed open calls for next, by the system's reason.
const char* OpenAdvice(int error, bool portGiven) {
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
#ifdef _WIN32
      return portGiven ? "check the port given with --port"
                       : "COM1 is not there: name the printer's serial port with --port COMn";
#else
      return portGiven ? "check the device path given with --port"
                       : "name the printer's serial device with --port PATH or KV5300_COM1=PATH";
#endif
    case EBUSY: return "another program is using the device; try again when it has finished";
    case EACCES:
#ifdef _WIN32
    // Windows refuses a port that another program holds open as access denied.
    case EPERM: return "another program is using the port, or you may not use it";
#else
    case EPERM: return "you may not use the device; ask for membership of its group (ls -l shows it)";
#endif
    default: return nullptr;
  }
}

// stderr of the command: the layers' messages as they come, the window's own texts, and a progress
// line on a terminal that each message clears first.
class ConfigOutput {
 public:
  void Show(const std::string& caption, const std::string& text) {
    ClearProgress();
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
  }
  void Show(const PrinterConfig::Message& message) { Show(message.caption, message.text); }
  // An application box of the window: its caption is the program's title.
  void ShowApp(const std::string& text) { Show(dialogs::ApplicationTitle(), text); }
  void ShowProgress(const std::string& line) {
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    progressShown = true;
  }
  void ClearProgress() {
    if (!progressShown) return;
    std::fputs("\r\033[K", stderr);
    progressShown = false;
  }
  PrinterConfig::MessageSink Sink() {
    return [this](const PrinterConfig::Message& message) { Show(message); };
  }
  bool progressShown = false;
  bool portGiven = false;
  std::string port;
  bool usbOnly = false;  // a station's USB unit: that printer or none, never COM1
};

// Opens the printer; after a failure, what was tried and what to do next, then the window's box.
bool OpenPrinter(PrinterConfig::Printer& printer, ConfigOutput& out) {
  const PrinterConfig::Status opened = printer.Open();
  if (opened.Ok()) return true;
  if (!opened.error.detail.empty()) {
    std::fprintf(stderr, "kv5300: %s\n", opened.error.detail.c_str());
    if (const char* advice = OpenAdvice(opened.error.systemError, out.portGiven))
      std::fprintf(stderr, "kv5300: %s\n", advice);
  }
  out.Show(ops::WindowCaption, ops::OpenFailedMessage);
  return false;
}

// Returns the usage status, so a caller can report and leave in one statement.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "kv5300 config: %s\nsee kv5300 config --help\n", message.c_str());
  return 2;
}

// Meant for bytes, which get two digits: 5 becomes 0x05. The buffer has no room for a full 32-bit
// number.
std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// The name is padded to 24 columns, so the register numbers line up from one message to the next.
std::string Named(const FeatureRegister& reg) {
  char text[48];
  std::snprintf(text, sizeof text, "%-24s 0x%02X", reg.name, reg.id);
  return text;
}

// A register number as get and set take it; nothing after a usage message.
std::optional<FeatureId> FeatureIdArgument(const std::string& text) {
  const std::optional<int> id = RegisterFile::ReadWholeNumber(text);
  // The test for an empty result comes first, as the comparisons dereference it.
  if (!id || *id < LowestId || *id > HighestId) {
    UsageError("ID must be a number 48..111, decimal or 0x-hex (0x30..0x6F), not '" + text + "'");
    return std::nullopt;
  }
  return static_cast<FeatureId>(*id);
}

constexpr char LockedHint[] = "kv5300 config: the printer may be locked; unlock it with: kv5300 config unlock\n";

int RunRead(bool json, ConfigOutput& out) {
  PrinterConfig::Printer printer({out.port}, out.Sink());
  if (!OpenPrinter(printer, out)) return 1;
  std::vector<RegisterFile::RegisterReading> readings;
  bool allAnswered = true;
  const bool terminal = platform::IsTerminal(platform::StandardStream::Error);
  const int total = static_cast<int>(FeatureMap::Registers().size());
  const auto read = printer.ReadAll([&](const PrinterConfig::Reading& reading) {
    readings.push_back(
        {reading.reg, reading.value.Ok() ? std::optional<unsigned>(*reading.value.value) : std::nullopt});
    allAnswered = allAnswered && reading.value.Ok();
    if (terminal)
      out.ShowProgress("reading registers " + std::to_string(readings.size()) + "/" + std::to_string(total));
  });
  out.ClearProgress();
  // Nothing to show when the first register did not answer: nothing else was read.
  if (!read.Ok()) {
    out.Show(ops::WindowCaption, ops::FatalWriteMessage);
    return 1;
  }
  printer.Close();
  const std::string text = json ? RegisterFile::ReadingsToJson(readings) : RegisterFile::ReadingsToTable(readings);
  std::fputs(text.c_str(), stdout);
  if (!allAnswered) std::fputs("kv5300 config: some registers did not answer\n", stderr);
  return allAnswered ? 0 : 1;
}

// A settings file is a few kilobytes; the window's Load takes at most this much too.
constexpr std::size_t LargestRegisterFile = 1 << 20;
constexpr char TooLarge[] = "more than the 1 MiB (1048576 bytes) that a settings file may have";
static_assert(LargestRegisterFile == 1048576);

// What stdin holds, to its end, but never more than one byte past the limit.
enum class StdinRead { Read, Failed, TooLarge };
StdinRead ReadStandardInputBounded(std::string& bytes) {
  char block[65536];
  for (;;) {
    const std::size_t room = LargestRegisterFile + 1 - bytes.size();
    const long got = platform::ReadStandardInput(block, std::min(sizeof block, room));
    if (got == 0) return StdinRead::Read;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return StdinRead::Failed;
    bytes.append(block, static_cast<std::size_t>(got));
    if (bytes.size() > LargestRegisterFile) return StdinRead::TooLarge;
  }
}

// Empty when path names a regular file; else what it is, as the other commands name it. Checked
// before anything opens the path: opening a FIFO waits for a writer, and a device may never end.
std::string NotARegularFile(const std::string& path) {
  platform::FileKind kind = platform::FileKind::Other;
  if (!platform::KindOfFile(path, kind)) return std::strerror(errno);
  switch (kind) {
    case platform::FileKind::Regular: return {};
    case platform::FileKind::Folder: return "it is a folder, not a settings file";
    case platform::FileKind::Fifo: return "it is a FIFO, not a settings file";
    case platform::FileKind::Device: return "it is a device, not a settings file";
    case platform::FileKind::Socket: return "it is a socket, not a settings file";
    case platform::FileKind::Other: break;
  }
  return "it is a special file, not a settings file";
}

// The whole register file, from a regular file or stdin of at most 1 MiB; false after its message.
bool ReadRegisterFile(const std::string& source, const std::string& name, std::string& json) {
  if (source == "-") {
    switch (ReadStandardInputBounded(json)) {
      case StdinRead::Read: return true;
      case StdinRead::Failed: std::fputs("kv5300 config: cannot read stdin\n", stderr); break;
      case StdinRead::TooLarge:
        std::fprintf(stderr, "kv5300 config: cannot read stdin: it holds %s\n", TooLarge);
        break;
    }
    json.clear();
    return false;
  }
  std::string reason = NotARegularFile(name);
  if (reason.empty()) {
    std::uint64_t size = 0;
    switch (platform::ReadRegularFile(name, LargestRegisterFile, json, size)) {
      case platform::RegularFileRead::Read: return true;
      case platform::RegularFileRead::Failed: reason = std::strerror(errno); break;
      case platform::RegularFileRead::Folder: reason = "it is a folder, not a settings file"; break;
      case platform::RegularFileRead::NotRegular: reason = "it is not a regular file"; break;
      case platform::RegularFileRead::TooLarge:
        reason = size > 0 ? "it holds " + std::to_string(size) + " bytes, " + TooLarge
                          : std::string("it holds ") + TooLarge;
        break;
    }
  }
  std::fprintf(stderr, "kv5300 config: cannot read %s: %s\n", name.c_str(), reason.c_str());
  return false;
}

// Reads a written register back and says what it holds: true when it holds the value.
bool Confirmed(PrinterConfig::Printer& printer, const PrinterConfig::RegisterValue& written, const std::string& named,
               bool& taken, ConfigOutput& out) {
  const PrinterConfig::Confirmation confirmation = printer.Confirm({&written, 1}).front();
  taken = confirmation.verdict != PrinterConfig::Verdict::Differs;
  switch (confirmation.verdict) {
    case PrinterConfig::Verdict::Confirmed: return true;
    case PrinterConfig::Verdict::Differs:
      std::fprintf(stderr, "kv5300 config: not taken: %s holds %s, not %s\n", named.c_str(),
                   Hex(*confirmation.held).c_str(), Hex(written.value).c_str());
      return false;
    case PrinterConfig::Verdict::NotConfirmed: break;
  }
  // A query that went out and failed is a failed Get of the window.
  if (confirmation.error.status == PrinterConfig::NoReply ||
      confirmation.error.status == PrinterConfig::FrameNotWritten)
    out.ShowApp(ops::FatalMessage);
  return false;
}

int RunWrite(const std::string& source, bool verify, ConfigOutput& out) {
  const std::string name = source == "-" ? "stdin" : source;
  std::string json;
  if (!ReadRegisterFile(source, name, json)) return 1;
  RegisterFile::WriteRequest request;
  if (!RegisterFile::LoadWriteRequest(json, request)) {
    for (const std::string& problem : request.problems)
      std::fprintf(stderr, "kv5300 config: %s: %s\n", name.c_str(), problem.c_str());
    std::fputs("kv5300 config: nothing was written\n", stderr);
    return 1;
  }
  // What the window's encoding makes of each value: the byte to send, or a reason it sends nothing.
  for (const auto& [id, value] : request.given) {
    const FeatureRegister& reg = *FeatureMap::Find(id);
    if (const auto skipped = request.skipped.find(id); skipped != request.skipped.end()) {
      std::fprintf(stderr, "kv5300 config: %s: %s; left as the printer has it\n", reg.name, skipped->second.c_str());
      continue;
    }
    const std::uint8_t encoded = request.sent.at(id);
    if (encoded != value)
      std::fprintf(stderr, "kv5300 config: %s: %s is written as %s; the window bears no setting for the other bits\n",
                   reg.name, Hex(value).c_str(), Hex(encoded).c_str());
  }
  if (request.chosen.empty()) {
    std::fprintf(stderr, "kv5300 config: %s names no register to write; nothing was written\n", name.c_str());
    return 1;
  }
  // In the window's order, SetupRevision last.
  std::vector<PrinterConfig::RegisterValue> values;
  for (const FeatureId id : ops::WriteOrder)
    if (request.chosen.count(id)) values.push_back({id, request.sent.at(id)});

  PrinterConfig::Printer printer({out.port}, out.Sink());
  std::vector<PrinterConfig::WriteResult> sent;  // in the order the printer saw them
  if (OpenPrinter(printer, out)) {
    // A first register that cannot be written stops the write, as in the window.
    sent = printer.Write(values, [&](const PrinterConfig::WriteResult& result) {
      if (result.sent.Ok() || result.asked.id != ops::WriteOrder.front()) return true;
      out.Show(ops::WindowCaption, ops::FatalWriteMessage);
      return false;
    });
  }
  // What was not reached, in register order.
  std::set<FeatureId> unsent = request.chosen;
  for (const PrinterConfig::WriteResult& result : sent) unsent.erase(result.asked.id);
  for (const FeatureId id : unsent)
    sent.push_back({{id, request.sent.at(id)}, PrinterConfig::Status::Failed({PrinterConfig::NotOpen, {}, {}, 0})});

  int failures = 0, notTaken = 0;
  for (const PrinterConfig::WriteResult& result : sent) {
    const FeatureRegister& reg = *FeatureMap::Find(result.asked.id);
    if (!result.sent.Ok()) {
      ++failures;
      std::fprintf(stderr, "kv5300 config: not written: %s\n", Named(reg).c_str());
      continue;
    }
    const unsigned value = result.asked.value;
    bool taken = true;
    if (verify && !Confirmed(printer, result.asked, Named(reg), taken, out)) {
      if (taken) {
        ++failures;
        std::fprintf(stderr, "kv5300 config: sent %s = %s, but it could not be read back\n", Named(reg).c_str(),
                     Hex(value).c_str());
      } else {
        ++notTaken;
      }
      continue;
    }
    std::printf("wrote %s = %s\n", Named(reg).c_str(), Hex(value).c_str());
  }
  if (notTaken) std::fputs(LockedHint, stderr);
  if (failures || notTaken)
    std::fprintf(stderr, "kv5300 config: %d of %zu registers were not written as asked\n", failures + notTaken,
                 sent.size());
  return !failures && !notTaken ? 0 : 1;
}

// diff's exit status when FILE, the printer or one of its registers could not be read.
constexpr int CouldNotRead = 3;

// The register file's request; false after its problems.
bool LoadRequest(const std::string& source, RegisterFile::WriteRequest& request) {
  const std::string name = source == "-" ? "stdin" : source;
  std::string json;
  if (!ReadRegisterFile(source, name, json)) return false;
  if (RegisterFile::LoadWriteRequest(json, request)) {
    if (!request.given.empty()) return true;
    std::fprintf(stderr, "kv5300 config: %s gives no register value\n", name.c_str());
    return false;
  }
  for (const std::string& problem : request.problems)
    std::fprintf(stderr, "kv5300 config: %s: %s\n", name.c_str(), problem.c_str());
  return false;
}

// The window's lines for a value; for two values only the lines that tell them apart.
std::vector<std::string> ShownDifference(const FeatureRegister& reg, unsigned value, unsigned other) {
  const std::vector<std::string> mine = RegisterFile::ShownLinesOf(reg, value);
  const std::vector<std::string> theirs = RegisterFile::ShownLinesOf(reg, other);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < mine.size(); ++i)
    if (i >= theirs.size() || mine[i] != theirs[i]) lines.push_back(mine[i]);
  return lines;
}

int RunDiff(const std::string& source, bool all, bool json, ConfigOutput& out) {
  RegisterFile::WriteRequest request;
  if (!LoadRequest(source, request)) return CouldNotRead;
  PrinterConfig::Printer printer({out.port}, out.Sink());
  if (!OpenPrinter(printer, out)) return CouldNotRead;
  const auto read = printer.ReadAll();
  if (!read.Ok()) {
    out.Show(ops::WindowCaption, ops::FatalWriteMessage);
    return CouldNotRead;
  }
  printer.Close();
  int differ = 0, unread = 0, compared = 0;
  nlohmann::json registers = nlohmann::json::array();
  std::string table;
  char line[512];
  const auto row = [&](const char* name, const std::string& id, const std::string& file, const std::string& held,
                       const std::string& shown) {
    std::snprintf(line, sizeof line, "%-24s %-5s %-6s %-7s %s\n", name, id.c_str(), file.c_str(), held.c_str(),
                  shown.c_str());
    table += line;
  };
  for (const PrinterConfig::Reading& reading : *read.value) {
    const FeatureRegister& reg = *reading.reg;
    const auto given = request.given.find(reg.id);
    if (given == request.given.end()) continue;
    ++compared;
    const unsigned fileValue = given->second;
    const bool answered = reading.value.Ok();
    const bool differs = answered && *reading.value.value != fileValue;
    differ += differs;
    unread += !answered;
    if (answered && !differs && !all) continue;
    nlohmann::json entry = RegisterChange(reg, 0, 0);
    entry.erase("from");
    entry.erase("to");
    entry["file"] = fileValue;
    entry["fileShows"] = nlohmann::json::parse(RegisterFile::ShownJsonOf(reg, fileValue));
    const std::string id = Hex(reg.id);
    if (!answered) {
      entry["printer"] = nullptr;
      entry["error"] = "no reply";
      entry["differs"] = nullptr;
      row(reg.name, id, ValueText(reg, fileValue), "-", "(the printer did not answer)");
    } else {
      const unsigned held = *reading.value.value;
      entry["printer"] = held;
      entry["printerShows"] = nlohmann::json::parse(RegisterFile::ShownJsonOf(reg, held));
      entry["differs"] = differs;
      if (!differs) {
        const std::vector<std::string> shown = RegisterFile::ShownLinesOf(reg, held);
        for (std::size_t i = 0; i < shown.size(); ++i)
          row(i ? "" : reg.name, i ? "" : id, i ? "" : ValueText(reg, fileValue), i ? "" : ValueText(reg, held),
              "same: " + shown[i]);
      } else {
        std::vector<std::string> shown;
        for (const std::string& l : ShownDifference(reg, fileValue, held)) shown.push_back("file:    " + l);
        for (const std::string& l : ShownDifference(reg, held, fileValue)) shown.push_back("printer: " + l);
        if (shown.empty()) shown.push_back("the window shows both alike: only bits that no setting bears differ");
        for (std::size_t i = 0; i < shown.size(); ++i)
          row(i ? "" : reg.name, i ? "" : id, i ? "" : ValueText(reg, fileValue), i ? "" : ValueText(reg, held),
              shown[i]);
      }
    }
    registers.push_back(std::move(entry));
  }
  const char* verdict = unread ? "could not read" : differ ? "differs" : "same";
  if (json) {
    nlohmann::json root = {{"port", out.port}, {"result", verdict}, {"compared", compared},
                           {"differ", differ}, {"unread", unread},  {"registers", std::move(registers)}};
    std::fputs((root.dump(4, ' ', false, nlohmann::json::error_handler_t::replace) + "\n").c_str(), stdout);
  } else {
    if (!table.empty()) {
      std::snprintf(line, sizeof line, "%-24s %-5s %-6s %-7s %s\n", "REGISTER", "ID", "FILE", "PRINTER", "SHOWN AS");
      std::fputs(line, stdout);
      std::fputs(table.c_str(), stdout);
    }
    std::printf("%s: %d of the file's %d registers differ%s\n", verdict, differ, compared,
                unread ? (", " + std::to_string(unread) + " did not answer").c_str() : "");
  }
  return unread ? CouldNotRead : differ ? 1 : 0;
}

// Set in a signal handler (POSIX) or on the console's control thread (Windows).
std::atomic<bool> applyInterrupted{false};
void OnApplyInterrupt() { applyInterrupted = true; }

struct ApplyOptions {
  bool unlock = false;
  bool dryRun = false;
  bool json = false;
  // A station's unit: its number (0: no station), where its outcome goes, and the station's cancel
  // (its second Ctrl-C) in place of this run's own interrupt handler.
  std::int64_t unit = 0;
  std::string unitPort{};  // the port as the station names it
  config_cli::UnitApply* outcome = nullptr;
  const std::atomic<bool>* cancel = nullptr;
};

// The registers in FeatureId order, each with the value that values has for it or none.
std::vector<records::RegisterRecord> RegisterValues(const std::map<FeatureId, std::uint8_t>& values) {
  std::vector<records::RegisterRecord> list;
  for (const FeatureRegister& reg : FeatureMap::Registers()) {
    const auto found = values.find(reg.id);
    list.push_back({reg.name, found != values.end() ? std::optional<std::uint8_t>(found->second) : std::nullopt});
  }
  return list;
}

// One printer brought to the file: open, unlock, read, write what differs and read it back, lock.
int RunApplyOne(const RegisterFile::WriteRequest& request, const ApplyOptions& options, ConfigOutput& out) {
  using nlohmann::json;
  config_cli::ApplyEvents events(options.unit > 0 ? options.unitPort : out.port, options.json, options.unit);
  // Ctrl-C (or the fleet passing it on) stops the writes, not the run: the lock command still goes.
  // A station's unit has the station's second Ctrl-C for it instead.
  applyInterrupted = false;
  const std::atomic<bool>& stopped = options.cancel ? *options.cancel : applyInterrupted;
  std::unique_ptr<platform::InterruptHandler> writesStoppedOnInterrupt;
  if (!options.cancel) writesStoppedOnInterrupt = std::make_unique<platform::InterruptHandler>(OnApplyInterrupt);
  events.Emit({{"event", "start"}, {"dryRun", options.dryRun}, {"unlock", options.unlock}});
  json changed = json::array();
  // What the printer held when it was read, and what it is known to hold at the end.
  std::map<FeatureId, std::uint8_t> before, after;
  const auto finish = [&](bool matches, const std::string& stage, const std::string& text,
                          const std::string& detail = {}) {
    json final = {{"event", matches ? "done" : "failure"}, {"matches", matches}, {"changed", changed}, {"text", text}};
    if (!matches) final["stage"] = stage;
    if (!detail.empty()) final["detail"] = detail;
    events.Emit(std::move(final));
    if (options.outcome)
      *options.outcome = {matches, matches ? std::string() : stage, text,
                          detail,  RegisterValues(before),          RegisterValues(after)};
    return matches ? 0 : 1;
  };
  const bool access = options.unlock && !options.dryRun;
  // Both codes are loaded before the port is opened: a printer left unlocked for want of its lock
  // code is worse than one not touched.
  PrinterConfig::Outcome<std::string> unlockCode = PrinterConfig::Outcome<std::string>::Of({});
  PrinterConfig::Outcome<std::string> lockCode = PrinterConfig::Outcome<std::string>::Of({});
  if (access) {
    unlockCode = PrinterConfig::LoadAccessCode(AccessCodes::UnlockKey);
    lockCode = PrinterConfig::LoadAccessCode(AccessCodes::LockKey);
  }
  const auto wipeCodes = [&] {
    if (unlockCode.value) AccessCodes::Wipe(*unlockCode.value);
    if (lockCode.value) AccessCodes::Wipe(*lockCode.value);
  };
  if (!unlockCode.Ok() || !lockCode.Ok()) {
    wipeCodes();
    return finish(false, "codes", "nothing was done: the stored codes cannot be used",
                  (!unlockCode.Ok() ? unlockCode : lockCode).error.detail);
  }
  PrinterConfig::Printer printer(PrinterConfig::Target(out.port, out.usbOnly), out.Sink());
  if (!OpenPrinter(printer, out)) {
    wipeCodes();
    return finish(false, "open", "the printer could not be opened; nothing was written");
  }
  if (access) {
    const PrinterConfig::Status sent = printer.SendAccessCode(*unlockCode.value);
    events.Emit({{"event", "unlock"}, {"sent", sent.Ok()}});
  }
  // What apply concludes, and the lock command whatever it was.
  bool matches = false;
  std::string stage, text, detail;
  const auto read = printer.ReadAll();
  if (read.Ok())
    for (const PrinterConfig::Reading& r : *read.value)
      if (r.value.Ok()) before[r.reg->id] = *r.value.value;
  const bool whole = read.Ok() && std::all_of(read.value->begin(), read.value->end(),
                                              [](const PrinterConfig::Reading& r) { return r.value.Ok(); });
  if (!whole) {
    // Once a reply is missing, a later one may be the missing one's: no value read is trusted.
    stage = "read";
    text = read.Ok() ? "not every register answered the read; nothing was written"
                     : "the printer did not answer; nothing was written";
    if (!read.Ok()) out.Show(ops::WindowCaption, ops::FatalWriteMessage);
  } else {
    std::map<FeatureId, std::uint8_t> held;
    for (const PrinterConfig::Reading& r : *read.value) held[r.reg->id] = *r.value.value;
    // What is written is known again only once it is read back.
    after = held;
    std::vector<PrinterConfig::RegisterValue> writes;
    int left = 0;
    for (const FeatureId id : ops::WriteOrder) {
      const auto given = request.given.find(id);
      if (given == request.given.end() || held.at(id) == given->second) continue;
      const FeatureRegister& reg = *FeatureMap::Find(id);
      if (const auto skipped = request.skipped.find(id); skipped != request.skipped.end()) {
        ++left;
        json event = RegisterChange(reg, held.at(id), given->second);
        event["event"] = "left";
        event["detail"] = skipped->second;
        events.Emit(std::move(event));
        continue;
      }
      writes.push_back({id, given->second});
      if (!options.dryRun) after.erase(id);
    }
    events.Emit({{"event", "read"}, {"differ", static_cast<int>(writes.size()) + left}});
    int missed = left;
    if (options.dryRun) {
      for (const PrinterConfig::RegisterValue& w : writes) {
        json event = RegisterChange(*FeatureMap::Find(w.id), held.at(w.id), w.value);
        event["event"] = "would write";
        events.Emit(std::move(event));
      }
      missed += static_cast<int>(writes.size());
    } else {
      bool notTaken = false;
      // An interrupt stops the writes after the one in hand; what was written is still read back.
      std::vector<PrinterConfig::WriteResult> sent;
      if (!stopped) sent = printer.Write(writes, [&](const PrinterConfig::WriteResult&) { return !stopped; });
      std::vector<PrinterConfig::RegisterValue> written;
      for (const PrinterConfig::WriteResult& w : sent)
        if (w.sent.Ok()) written.push_back(w.asked);
      const std::vector<PrinterConfig::Confirmation> confirmations = printer.Confirm(written);
      std::size_t next = 0;
      for (std::size_t i = 0; i < writes.size(); ++i) {
        const PrinterConfig::RegisterValue& asked = writes[i];
        json event = RegisterChange(*FeatureMap::Find(asked.id), held.at(asked.id), asked.value);
        event["event"] = "write";
        if (i >= sent.size()) {
          after[asked.id] = held.at(asked.id);  // never sent: as it was read
          event["result"] = "not written";
          event["detail"] = "interrupted before it was written";
        } else if (!sent[i].sent.Ok()) {
          event["result"] = "not written";
        } else if (const PrinterConfig::Confirmation& c = confirmations.at(next++);
                   c.verdict == PrinterConfig::Verdict::Confirmed) {
          event["result"] = "confirmed";
          after[asked.id] = asked.value;
          changed.push_back(RegisterChange(*FeatureMap::Find(asked.id), held.at(asked.id), asked.value));
        } else if (c.verdict == PrinterConfig::Verdict::Differs) {
          event["result"] = "not taken";
          event["held"] = *c.held;
          after[asked.id] = *c.held;
          notTaken = true;
        } else {
          event["result"] = "not confirmed";
          if (!c.error.detail.empty()) event["detail"] = c.error.detail;
        }
        if (event["result"] != "confirmed") ++missed;
        events.Emit(std::move(event));
      }
      if (stopped)
        detail = "interrupted: the registers after it were not written";
      else if (notTaken && !options.unlock)
        detail = "the printer may be locked; --unlock sends the stored unlock code first";
    }
    matches = missed == 0;
    stage = options.dryRun ? "dry run" : stopped ? "interrupted" : "write";
    const std::string n = std::to_string(missed);
    if (matches)
      text = changed.empty() ? "holds the file; nothing was written"
                             : "holds the file now; " + std::to_string(changed.size()) + " changed";
    else if (options.dryRun)
      text = "does not hold the file: " + n + (missed == 1 ? " register differs" : " registers differ") +
             "; nothing was written (dry run)";
    else
      text = "does not hold the file: " + n + (missed == 1 ? " register" : " registers") + " not as the file has " +
             (missed == 1 ? "it" : "them") + "; " + std::to_string(changed.size()) + " changed";
  }
  if (access) {
    const PrinterConfig::Status sent = printer.SendAccessCode(*lockCode.value);
    events.Emit({{"event", "lock"}, {"sent", sent.Ok()}});
    if (!sent.Ok() && matches) {
      matches = false;
      stage = "lock";
      text = "holds the file, but the lock command was not sent: the printer may be left unlocked";
    }
  }
  wipeCodes();
  printer.Close();
  return finish(matches, stage, text, detail);
}

// --station and what goes into its records.
struct StationOptions {
  bool station = false;
  std::string records;
  std::optional<std::string> operatorName, lot;
};

int RunApply(const std::string& source, const std::vector<std::string>& ports, const ApplyOptions& options,
             const StationOptions& station, ConfigOutput& out) {
  RegisterFile::WriteRequest request;
  if (station.station && source == "-")
    return UsageError("a station records the settings file it applies: give a file, not -");
  if (ports.size() > 1 && source == "-" && !station.station)
    return UsageError("apply to several ports reads FILE in each port's process: give a file, not -");
  // The file is checked once here, so a bad one stops every port before any is opened.
  if (!LoadRequest(source, request)) {
    std::fputs("kv5300 config: nothing was written\n", stderr);
    return 1;
  }
  if (options.unlock && !options.dryRun) {
    for (const char* key : {AccessCodes::UnlockKey, AccessCodes::LockKey}) {
      PrinterConfig::Outcome<std::string> code = PrinterConfig::LoadAccessCode(key);
      if (!code.Ok()) {
        out.ShowApp(code.error.detail);
        std::fputs("kv5300 config: nothing was written\n", stderr);
        return 1;
      }
      AccessCodes::Wipe(*code.value);
    }
  }
  if (station.station) {
    const config_cli::ApplyToUnit applyToUnit = [&](const std::string& port, std::int64_t unit) {
      ConfigOutput unitOut;
      const bool usb = port == config_cli::UsbPort;
      unitOut.port = usb ? std::string() : port;
      unitOut.portGiven = !usb;
      unitOut.usbOnly = usb;
      ApplyOptions unitOptions = options;
      config_cli::UnitApply outcome;
      unitOptions.unit = unit;
      unitOptions.unitPort = port;
      unitOptions.outcome = &outcome;
      unitOptions.cancel = &config_cli::StationCancel();
      RunApplyOne(request, unitOptions, unitOut);
      return outcome;
    };
    const std::unique_ptr<config_cli::StationDevices> devices = config_cli::SystemStationDevices();
    return config_cli::RunConfigStation({AbsolutePathBytes(source), ports, true, options.json, options.dryRun,
                                         station.records, station.operatorName, station.lot},
                                        applyToUnit, *devices);
  }
  if (ports.size() > 1) return config_cli::RunApplyFleet({source, ports, options.unlock, options.dryRun, options.json});
  return RunApplyOne(request, options, out);
}

// What Get shows for the reply: two hexadecimal digits for a byte, the text of a text reply.
std::string GetText(const PrinterCommands::QueryReply& reply) {
  if (reply.form == PrinterCommands::ReplyForm::Text) return reply.text;
  if (reply.form == PrinterCommands::ReplyForm::Byte) return PrinterCommands::RenderByteReplyHex(&reply.byte, 1);
  return {};
}

int RunGet(const std::string& idText, ConfigOutput& out) {
  const std::optional<FeatureId> id = FeatureIdArgument(idText);
  if (!id) return 2;
  PrinterConfig::Printer printer({out.port}, out.Sink());
  if (!OpenPrinter(printer, out)) return 1;
  const auto reply = printer.Query(*id);
  if (!reply.Ok()) {
    out.ShowApp(ops::FatalMessage);
    return 1;
  }
  std::printf("%s\n", GetText(*reply.value).c_str());
  return 0;
}

int RunSet(const std::string& idText, const std::string& valueText, bool verify, ConfigOutput& out) {
  const std::optional<FeatureId> id = FeatureIdArgument(idText);
  if (!id) return 2;
  const std::optional<int> value = RegisterFile::ReadWholeNumber(valueText);
  if (!value || *value < 0 || *value > 255)
    return UsageError("VALUE must be a number 0..255, decimal or 0x-hex (0x00..0xFF), not '" + valueText + "'");
  const PrinterConfig::RegisterValue asked{*id, static_cast<std::uint8_t>(*value)};
  PrinterConfig::Printer printer({out.port}, out.Sink());
  if (!OpenPrinter(printer, out)) return 1;
  if (!printer.SetRegister(asked.id, asked.value).Ok()) {
    out.ShowApp(ops::FatalMessage);
    return 1;
  }
  const std::string written = Hex(*id) + " = " + Hex(asked.value);
  if (verify && PrinterCommands::ReplyFormOf(*id) == PrinterCommands::ReplyForm::Byte) {
    bool taken = true;
    if (!Confirmed(printer, asked, Hex(*id), taken, out)) {
      if (taken) {
        std::fprintf(stderr, "kv5300 config: sent %s, but it could not be read back\n", written.c_str());
      } else {
        std::fputs(LockedHint, stderr);
      }
      return 1;
    }
  } else if (verify) {
    std::printf("wrote %s (register %s answers no byte, so it was not read back)\n", written.c_str(), Hex(*id).c_str());
    return 0;
  }
  std::printf("wrote %s\n", written.c_str());
  return 0;
}

int RunStatus(ConfigOutput& out) {
  PrinterConfig::Printer printer({out.port}, out.Sink());
  if (!OpenPrinter(printer, out)) return 1;
  const PrinterConfig::Outcome<std::uint8_t> status = printer.StatusTestPrint();
  if (!status.Ok()) {
    switch (status.error.status) {
      case PrinterConfig::FrameNotWritten: out.ShowApp(ops::FatalWriteMessage); break;
      case PrinterConfig::EnqNotWritten: out.ShowApp("write error"); break;
      default: out.ShowApp("read error"); break;
    }
    return 1;
  }
  std::printf("%s\n", PrinterCommands::RenderStatus(*status.value).c_str());
  return 0;
}

int RunAccessCommand(bool unlock, ConfigOutput& out) {
  // The code is checked before the port is opened: a code that cannot be sent needs no printer.
  const char* key = unlock ? AccessCodes::UnlockKey : AccessCodes::LockKey;
  PrinterConfig::Outcome<std::string> code = PrinterConfig::LoadAccessCode(key);
  if (!code.Ok()) {
    out.ShowApp(code.error.detail);
    return 1;
  }
  PrinterConfig::Printer printer({out.port}, out.Sink());
  const bool sent = OpenPrinter(printer, out) && printer.SendAccessCode(*code.value).Ok();
  AccessCodes::Wipe(*code.value);
  if (!sent) return 1;
  std::printf("sent the %s command with the %s of %s\n", unlock ? "unlock" : "lock", key,
              AccessCodes::SettingsFilePath().c_str());
  return 0;
}

int RunCodes() {
  std::string unlockCode, lockCode, problem;
  // The second code is asked for only after the first was read, in the order that the message
  // below names.
  const bool read = config_cli::ReadSecretLine("UnlockCode: ", unlockCode) &&
                    config_cli::ReadSecretLine("LockCode: ", lockCode);
  if (!read) {
    AccessCodes::Wipe(unlockCode);
    std::fputs("kv5300 config: codes expects two lines on stdin: UnlockCode, then LockCode\n", stderr);
    return 1;
  }
  const bool stored = AccessCodes::Store(unlockCode, lockCode, problem);
  // Both codes are wiped as soon as Store is done with them, whether it succeeded or not, and
  // before anything is printed.
  AccessCodes::Wipe(unlockCode);
  AccessCodes::Wipe(lockCode);
  if (!stored) {
    std::fprintf(stderr, "kv5300 config: %s\n", problem.c_str());
    return 1;
  }
  std::printf("stored UnlockCode and LockCode in %s\n", AccessCodes::SettingsFilePath().c_str());
  return 0;
}

}  // namespace

int RunConfigCommand(const command_line::Arguments& arguments) {
  command_line::Command parser;
  std::vector<std::string> ports;
  std::string progress = "text";
  bool json = false, noVerify = false, help = false, all = false, unlock = false, dryRun = false, station = false;
  std::string recordsPath, operatorName, lot;
  std::vector<std::string> words;
  const CLI::Option* portOption = parser.add_option("--port", ports)->allow_extra_args(false);
  parser.add_flag("--json", json);
  parser.add_flag("--no-verify", noVerify);
  parser.add_flag("--all", all);
  parser.add_flag("--unlock", unlock);
  parser.add_flag("--dry-run", dryRun);
  parser.add_flag("--station", station);
  const auto last = CLI::MultiOptionPolicy::TakeLast;
  parser.add_option("--records", recordsPath)->multi_option_policy(last);
  parser.add_option("--operator", operatorName)->multi_option_policy(last);
  parser.add_option("--lot", lot)->multi_option_policy(last);
  const CLI::Option* progressOption =
      parser.add_option("--progress", progress)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  parser.add_flag("-h,--help", help);
  parser.add_option("words", words);
  std::string problem;
  if (!command_line::Parse(parser, arguments, problem)) return UsageError(problem);
  if (help || (!words.empty() && words.front() == "help")) {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (words.empty()) return UsageError("a command is needed");
  const std::string& command = words.front();
  const std::vector<std::string> rest(words.begin() + 1, words.end());

  const struct {
    const char* name;
    int arguments;
    const char* form;
  } commands[] = {{"read", 0, "read [--json]"},
                  {"write", 1, "write FILE"},
                  {"diff", 1, "diff FILE [--all] [--json]"},
                  {"apply", 1, "apply FILE [--unlock] [--dry-run] [--progress text|json] [--station]"},
                  {"get", 1, "get ID"},
                  {"set", 2, "set ID VALUE"},
                  {"status", 0, "status"},
                  {"unlock", 0, "unlock"},
                  {"lock", 0, "lock"},
                  {"codes", 0, "codes"}};
  const auto* found = std::find_if(std::begin(commands), std::end(commands),
                                   [&](const auto& c) { return command == c.name; });
  if (found == std::end(commands)) return UsageError("unknown command '" + command + "'");
  if (rest.size() != static_cast<std::size_t>(found->arguments))
    return UsageError(std::string("the command is: ") + found->form);
  if (json && command != "read" && command != "diff") return UsageError("--json belongs to read and diff");
  if (noVerify && command != "set" && command != "write") return UsageError("--no-verify belongs to set and write");
  if (all && command != "diff") return UsageError("--all belongs to diff");
  if ((unlock || dryRun || progressOption->count() > 0) && command != "apply")
    return UsageError("--unlock, --dry-run and --progress belong to apply");
  if (progress != "text" && progress != "json") return UsageError("--progress must be text or json");
  const bool recordOptions = parser.count("--records") || parser.count("--operator") || parser.count("--lot");
  if ((station || recordOptions) && command != "apply") return UsageError("--station and its records belong to apply");
  if (recordOptions && !station) return UsageError("--records, --operator and --lot go with --station");
  if (parser.count("--records") && recordsPath.empty()) return UsageError("--records needs a file");
  StationOptions stationOptions;
  stationOptions.station = station;
  stationOptions.records = recordsPath.empty() ? records::DefaultJournalPath() : AbsolutePathBytes(recordsPath);
  if (parser.count("--operator")) stationOptions.operatorName = operatorName;
  if (parser.count("--lot")) stationOptions.lot = lot;
  if (command == "codes") return RunCodes();

  ConfigOutput out;
  if (portOption->count() > 0) {
    if (std::any_of(ports.begin(), ports.end(), [](const std::string& p) { return p.empty(); }))
      return UsageError("--port needs a device path");
    // Only apply serves several printers; the others take the last --port, as they always have.
    if (command != "apply") ports.erase(ports.begin(), ports.end() - 1);
    for (auto port = ports.begin(); port != ports.end(); ++port)
      if (std::find(ports.begin(), port, *port) != port) return UsageError("--port " + *port + " is given twice");
    out.port = ports.front();
    out.portGiven = true;
  }
  // SIGINT and SIGTERM give the port back before the program ends.
  const platform::DevicesReleasedOnEnd portGivenBackOnEnd;
  const bool verify = !noVerify;
  if (command == "read") return RunRead(json, out);
  if (command == "write") return RunWrite(rest.at(0), verify, out);
  if (command == "diff") return RunDiff(rest.at(0), all, json, out);
  if (command == "apply") return RunApply(rest.at(0), ports, {unlock, dryRun, progress == "json"}, stationOptions, out);
  if (command == "get") return RunGet(rest.at(0), out);
  if (command == "set") return RunSet(rest.at(0), rest.at(1), verify, out);
  if (command == "status") return RunStatus(out);
  return RunAccessCommand(command == "unlock", out);
}
