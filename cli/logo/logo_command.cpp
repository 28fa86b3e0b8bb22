// kv5300 logo: converts logo print files into LOGO.HEX through the flash tool's Convert Logos steps,
// on an in-memory panel with the window's control ids.
#include <QCommandLineParser>
#include <QFile>

#include <cstdio>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/path_argument.h"
#include "dialogs/memory_panel.h"
#include "dialogs/message_box.h"
#include "dialogs/posting.h"
#include "flash_tool/handlers/isp_handlers.h"
#include "flash_tool/handlers/isp_lists.h"
#include "flash_tool/isp_control_ids.h"
#include "flash_tool/job_messages.h"
#include "isp/model_codes.h"

namespace {

constexpr char LogoUsage[] = "Usage: kv5300 logo COMMAND [options]\n"
                             "\n"
                             "Commands:\n"
                             "  convert   convert up to three logo print files into LOGO.HEX\n"
                             "\n"
                             "kv5300 logo COMMAND --help shows the options of a command.\n";

constexpr char ConvertUsage[] =
    "Usage: kv5300 logo convert [--model KV5310|KV5320] LOGO1 [LOGO2 [LOGO3]]\n"
    "\n"
    "Converts the logo print files into one headers image, LOGO.HEX, written in the folder of LOGO1,\n"
    "and prints its path. An empty argument (\"\") leaves its slot empty, so LOGO1 and LOGO3 can be\n"
    "given without LOGO2.\n"
    "\n"
    "Options:\n"
    "  --model MODEL   printer model, KV5310 (default) or KV5320; it chooses the image's address\n"
    "  -h, --help      shows this help\n";

int UsageError(const char* usage, const std::string& message) {
  std::fprintf(stderr, "kv5300 logo: %s\n\n%s", message.c_str(), usage);
  return 2;
}

// A path as the window's Browse would give it: absolute and clean, its bytes as given; "" stays empty.
std::string SlotPath(const QString& argument) { return AbsolutePathBytes(argument); }

int RunConvert(const QStringList& arguments) {
  QCommandLineParser parser;
  const QCommandLineOption modelOption("model", "printer model", "MODEL", "KV5310");
  const QCommandLineOption helpOption(QStringList{"h", "help"}, "shows this help");
  parser.addOption(modelOption);
  parser.addOption(helpOption);
  if (!parser.parse(arguments)) return UsageError(ConvertUsage, parser.errorText().toStdString());
  if (parser.isSet(helpOption)) {
    std::fputs(ConvertUsage, stdout);
    return 0;
  }
  const QStringList logos = parser.positionalArguments();
  if (logos.isEmpty()) return UsageError(ConvertUsage, "convert needs at least LOGO1");
  if (logos.size() > 3) return UsageError(ConvertUsage, "convert takes at most three logo files");
  const std::optional<isp::ModelCode> model = isp::ModelCodeFromName(parser.value(modelOption).toStdString());
  if (!model) {
    return UsageError(ConvertUsage,
                      "unknown model '" + parser.value(modelOption).toStdString() + "' (KV5310 or KV5320)");
  }

  dialogs::MemoryPanel panel;
  const int logoIds[] = {IspControlId::Logo1, IspControlId::Logo2, IspControlId::Logo3};
  for (int i = 0; i < logos.size(); ++i) panel.SetText(logoIds[i], SlotPath(logos.at(i)));
  FillIspLists(panel);
  panel.SetListSelection(IspControlId::Model, ModelIndex(*model));

  // The window's state and handlers on an in-memory panel: Convert Logos, then the end message.
  dialogs::MessageQueue window;
  IspWindowState state;
  state.logo.window = &window;
  // A refused conversion has shown its box; like a usage error, nothing was converted.
  if (!OnConvertLogos(panel, state)) return 2;

  std::optional<dialogs::PostedMessage> done;
  while (!done || done->message != WM_JOB_DONE) done = window.Take(1000);
  const JobOutcome end = OnJobDone(panel, state, done->wParam);
  WaitForIspWorkers(state);
  if (!end.completed) return 1;
  std::printf("%s\n", end.logoHexPath.c_str());
  return 0;
}

}  // namespace

int RunLogoCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  const QCommandLineOption helpOption(QStringList{"h", "help"}, "shows this help");
  parser.addOption(helpOption);
  // Everything after the command belongs to the command's own parser.
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
  if (!parser.parse(arguments)) return UsageError(LogoUsage, parser.errorText().toStdString());
  const QStringList rest = parser.positionalArguments();
  if (rest.isEmpty()) {
    if (parser.isSet(helpOption)) {
      std::fputs(LogoUsage, stdout);
      return 0;
    }
    return UsageError(LogoUsage, "missing command");
  }
  if (rest.first() == "convert") return RunConvert(QStringList{arguments.first() + " convert"} + rest.mid(1));
  return UsageError(LogoUsage, "unknown command '" + rest.first().toStdString() + "'");
}
