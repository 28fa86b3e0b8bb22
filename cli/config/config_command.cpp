// kv5300 config: the configuration tool's printer commands over the typed printer operations; what
// the layers below report goes to stderr as "caption: text" as it comes, with the window's own words
// where the window would show a box, and results go to stdout.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/config/secret_input.h"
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

namespace {

namespace ops = SettingsOperations;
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
    "  --json             (read) print JSON instead of a table\n"
    "  --no-verify        (set, write) do not read the written registers back; set frames carry no\n"
    "                     answer, so without the read-back a locked printer looks like a success\n"
    "  -h, --help         show this help\n"
    "\n"
    "Exit status: 0 done, 1 the printer or a file failed, 2 usage.\n";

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

int UsageError(const std::string& message) {
  std::fprintf(stderr, "kv5300 config: %s\nsee kv5300 config --help\n", message.c_str());
  return 2;
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

std::string Named(const FeatureRegister& reg) {
  char text[48];
  std::snprintf(text, sizeof text, "%-24s 0x%02X", reg.name, reg.id);
  return text;
}

// A register number as get and set take it; nothing after a usage message.
std::optional<FeatureId> FeatureIdArgument(const std::string& text) {
  const std::optional<int> id = RegisterFile::ReadWholeNumber(text);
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
  const bool read = config_cli::ReadSecretLine("UnlockCode: ", unlockCode) &&
                    config_cli::ReadSecretLine("LockCode: ", lockCode);
  if (!read) {
    AccessCodes::Wipe(unlockCode);
    std::fputs("kv5300 config: codes expects two lines on stdin: UnlockCode, then LockCode\n", stderr);
    return 1;
  }
  const bool stored = AccessCodes::Store(unlockCode, lockCode, problem);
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
  std::string port;
  bool json = false, noVerify = false, help = false;
  std::vector<std::string> words;
  const CLI::Option* portOption =
      parser.add_option("--port", port)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  parser.add_flag("--json", json);
  parser.add_flag("--no-verify", noVerify);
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
  } commands[] = {{"read", 0, "read [--json]"}, {"write", 1, "write FILE"}, {"get", 1, "get ID"},
                  {"set", 2, "set ID VALUE"},   {"status", 0, "status"},    {"unlock", 0, "unlock"},
                  {"lock", 0, "lock"},          {"codes", 0, "codes"}};
  const auto* found = std::find_if(std::begin(commands), std::end(commands),
                                   [&](const auto& c) { return command == c.name; });
  if (found == std::end(commands)) return UsageError("unknown command '" + command + "'");
  if (rest.size() != static_cast<std::size_t>(found->arguments))
    return UsageError(std::string("the command is: ") + found->form);
  if (json && command != "read") return UsageError("--json belongs to read");
  if (noVerify && command != "set" && command != "write") return UsageError("--no-verify belongs to set and write");
  if (command == "codes") return RunCodes();

  ConfigOutput out;
  if (portOption->count() > 0) {
    if (port.empty()) return UsageError("--port needs a device path");
    out.port = port;
    out.portGiven = true;
  }
  // SIGINT and SIGTERM give the port back before the program ends.
  const platform::DevicesReleasedOnEnd portGivenBackOnEnd;
  const bool verify = !noVerify;
  if (command == "read") return RunRead(json, out);
  if (command == "write") return RunWrite(rest.at(0), verify, out);
  if (command == "get") return RunGet(rest.at(0), out);
  if (command == "set") return RunSet(rest.at(0), rest.at(1), verify, out);
  if (command == "status") return RunStatus(out);
  return RunAccessCommand(command == "unlock", out);
}
