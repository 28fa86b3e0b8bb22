// kv5300 config: the configuration tool's printer commands on an in-memory panel with the window's
// control ids; message boxes go to stderr as "caption: text", results to stdout.
#include <unistd.h>

#include <QCommandLineParser>
#include <QFile>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/config/secret_input.h"
#include "configurator/link/printer_link.h"
#include "configurator/register_file/register_input.h"
#include "configurator/register_file/register_report.h"
#include "configurator/settings/access_codes.h"
#include "configurator/settings/control_ids.h"
#include "configurator/settings/settings_operations.h"
#include "dialogs/memory_panel.h"
#include "dialogs/message_box.h"

namespace {

namespace ops = SettingsOperations;

constexpr char Usage[] =
    "Usage: kv5300 config [--port PATH] COMMAND [arguments]\n"
    "\n"
    "Commands:\n"
    "  read [--json]      read the twelve feature registers and show them as a table or as JSON\n"
    "  write FILE         write the registers of FILE (the JSON of read --json; - for stdin); a register\n"
    "                     missing from FILE is not written, and every value is checked before anything\n"
    "                     is sent. Each entry's \"value\" is written; its \"shows\" part is ignored. Bits\n"
    "                     that no setting of the window bears are written as 0, as the window does.\n"
    "  get ID             read one register (ID 48..111, decimal or 0x-hex) and print its value\n"
    "  set ID VALUE       write VALUE (0..255, decimal or 0x-hex) into register ID\n"
    "  status             print a test text and show the printer's status byte\n"
    "  unlock, lock       send the unlock or lock command with the code of the settings file\n"
    "  codes              store UnlockCode and LockCode (8 upper-case letters and digits each), read\n"
    "                     from stdin without echo, in the settings file (mode 0600)\n"
    "\n"
    "Options:\n"
    "  --port PATH        the printer's serial device; without it the USB printer is used when present,\n"
    "                     else COM1 (KV5300_COM1 names its device)\n"
    "  --json             (read) print JSON instead of a table\n"
    "  -h, --help         show this help\n"
    "\n"
    "Exit status: 0 done, 1 the printer or a file failed, 2 usage.\n";

// Prints boxes as "caption: text" on stderr; the status box, the result of `status`, is kept instead.
class ConfigBoxes : public dialogs::MessageBoxes {
 public:
  void Show(dialogs::BoxKind kind, const std::string& text, const std::string& caption, dialogs::BoxIcon) override {
    if (keepStatus && kind == dialogs::BoxKind::Window && caption == ops::StatusCaption) return;
    ClearProgress();
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
  }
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
  bool keepStatus = false;
  bool progressShown = false;
};

class InstalledBoxes {
 public:
  explicit InstalledBoxes(ConfigBoxes& boxes) : previous_(dialogs::InstalledMessageBoxes()) {
    dialogs::InstallMessageBoxes(&boxes);
  }
  ~InstalledBoxes() { dialogs::InstallMessageBoxes(previous_); }

 private:
  dialogs::MessageBoxes* previous_;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "kv5300 config: %s\n\n%s", message.c_str(), Usage);
  return 2;
}

int ExitStatus(int result) {
  if (result == ops::Done) return 0;
  return result == ops::Rejected ? 2 : 1;
}

// A number given in decimal or with a 0x prefix.
bool ParseNumber(const QString& text, int& value) {
  bool ok = false;
  const QString trimmed = text.trimmed();
  if (trimmed.startsWith("0x", Qt::CaseInsensitive)) {
    const QString digits = trimmed.mid(2);
    if (digits.isEmpty() || digits.startsWith('+') || digits.startsWith('-')) return false;
    value = digits.toInt(&ok, 16);
  } else {
    value = trimmed.toInt(&ok, 10);
  }
  return ok;
}

int RunRead(bool json, ConfigBoxes& boxes) {
  dialogs::MemoryPanel panel;
  FeatureMap::FillFontLists(panel);
  std::vector<RegisterFile::RegisterReading> readings;
  const bool terminal = isatty(STDERR_FILENO) == 1;
  const int total = static_cast<int>(FeatureMap::Registers().size());
  const int result = ops::ReadAll(panel, [&](const FeatureMap::FeatureRegister& reg, int status, const std::string& text) {
    readings.push_back({&reg, status == 0 ? RegisterFile::ReplyValue(reg, text) : std::nullopt});
    if (terminal)
      boxes.ShowProgress("reading registers " + std::to_string(readings.size()) + "/" + std::to_string(total));
  });
  boxes.ClearProgress();
  // Nothing to show when the first register did not answer: Read All stopped there.
  if (readings.size() < FeatureMap::Registers().size()) return 1;
  const std::string out = json ? RegisterFile::ReadingsToJson(readings, panel).toJson().toStdString()
                               : RegisterFile::ReadingsToTable(readings, panel);
  std::fputs(out.c_str(), stdout);
  if (result != ops::Done) std::fputs("kv5300 config: some registers did not answer\n", stderr);
  return ExitStatus(result);
}

int RunWrite(const QString& source) {
  QFile file;
  QByteArray json;
  if (source == "-") {
    if (!file.open(stdin, QIODevice::ReadOnly)) return UsageError("cannot read stdin");
    json = file.readAll();
  } else {
    file.setFileName(source);
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "kv5300 config: cannot read %s: %s\n", source.toLocal8Bit().constData(),
                   file.errorString().toLocal8Bit().constData());
      return 1;
    }
    json = file.readAll();
  }
  dialogs::MemoryPanel panel;
  FeatureMap::FillFontLists(panel);
  std::set<FeatureId> chosen;
  std::vector<std::string> problems;
  if (!RegisterFile::LoadWriteRequest(json, panel, chosen, problems)) {
    const std::string name = source == "-" ? "stdin" : source.toLocal8Bit().toStdString();
    for (const std::string& problem : problems) std::fprintf(stderr, "kv5300 config: %s: %s\n", name.c_str(), problem.c_str());
    std::fputs("kv5300 config: nothing was written\n", stderr);
    return 1;
  }
  const int result = ops::WriteAll(panel, [&](const FeatureMap::FeatureRegister& reg) { return chosen.count(reg.id) > 0; });
  if (result == ops::Done) {
    for (const FeatureMap::FeatureRegister& reg : FeatureMap::Registers()) {
      if (!chosen.count(reg.id)) continue;
      std::printf("wrote %-24s 0x%02X = 0x%02X\n", reg.name, reg.id, *FeatureMap::Encode(reg, panel));
    }
  }
  return ExitStatus(result);
}

int RunGet(const QString& idText) {
  int id = 0;
  if (!ParseNumber(idText, id)) return UsageError("ID must be a number, decimal or 0x-hex");
  dialogs::MemoryPanel panel;
  panel.SetText(ControlIds::FeatureIdEdit, std::to_string(id));
  const int result = ops::GetValue(panel);
  if (result == ops::Done) std::printf("%s\n", panel.Text(ControlIds::ValueEdit).c_str());
  return ExitStatus(result);
}

int RunSet(const QString& idText, const QString& valueText) {
  int id = 0, value = 0;
  if (!ParseNumber(idText, id)) return UsageError("ID must be a number, decimal or 0x-hex");
  if (!ParseNumber(valueText, value) || value < 0 || value > 255)
    return UsageError("VALUE must be a number 0..255, decimal or 0x-hex");
  dialogs::MemoryPanel panel;
  panel.SetText(ControlIds::FeatureIdEdit, std::to_string(id));
  panel.SetText(ControlIds::ValueEdit, std::to_string(value));
  return ExitStatus(ops::SetValue(panel));
}

int RunStatus(ConfigBoxes& boxes) {
  boxes.keepStatus = true;
  std::string status;
  const int result = ops::StatusTestPrint(&status);
  if (result == ops::Done) std::printf("%s\n", status.c_str());
  return ExitStatus(result);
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

int RunConfigCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  const QCommandLineOption portOption("port", "serial device", "PATH");
  const QCommandLineOption jsonOption("json", "print JSON");
  const QCommandLineOption helpOption(QStringList{"h", "help"}, "show this help");
  parser.addOption(portOption);
  parser.addOption(jsonOption);
  parser.addOption(helpOption);
  if (!parser.parse(arguments)) return UsageError(parser.errorText().toStdString());
  if (parser.isSet(helpOption)) {
    std::fputs(Usage, stdout);
    return 0;
  }
  const QStringList words = parser.positionalArguments();
  if (words.isEmpty()) return UsageError("a command is needed");
  const QString command = words.first();
  const QStringList rest = words.mid(1);

  const struct {
    const char* name;
    int arguments;
  } commands[] = {{"read", 0}, {"write", 1}, {"get", 1}, {"set", 2}, {"status", 0}, {"unlock", 0}, {"lock", 0},
                  {"codes", 0}};
  int expected = -1;
  for (const auto& c : commands)
    if (command == c.name) expected = c.arguments;
  if (expected < 0) return UsageError("unknown command '" + command.toStdString() + "'");
  if (rest.size() != expected)
    return UsageError(command.toStdString() + " takes " + std::to_string(expected) + " argument(s)");
  if (parser.isSet(jsonOption) && command != "read") return UsageError("--json belongs to read");
  if (command == "codes") return RunCodes();

  if (parser.isSet(portOption)) {
    const QString port = parser.value(portOption);
    if (port.isEmpty()) return UsageError("--port needs a device path");
    PrinterLink::UsePort(port.toLocal8Bit().toStdString());
  }
  ConfigBoxes boxes;
  InstalledBoxes installed(boxes);
  if (command == "read") return RunRead(parser.isSet(jsonOption), boxes);
  if (command == "write") return RunWrite(rest.at(0));
  if (command == "get") return RunGet(rest.at(0));
  if (command == "set") return RunSet(rest.at(0), rest.at(1));
  if (command == "status") return RunStatus(boxes);
  if (command == "unlock") return ExitStatus(ops::Unlock());
  return ExitStatus(ops::Lock());
}
