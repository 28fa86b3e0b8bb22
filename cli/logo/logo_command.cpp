// kv5300 logo: converts logo print files into LOGO.HEX through the flash tool's Convert Logos steps,
// on an in-memory panel with the window's control ids.
#include <pthread.h>

#include <QCommandLineParser>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/path_argument.h"
#include "dialogs/memory_panel.h"
#include "dialogs/message_box.h"
#include "dialogs/posting.h"
#include "flash_tool/job_messages.h"
#include "flash_tool/logo/convert_logos.h"
#include "flash_tool/logo/logo_worker.h"

namespace {

constexpr char LogoUsage[] =
    "Usage: kv5300 logo COMMAND [options]\n"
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

// The worker runs on its own thread as in the window; the command joins it before it ends, so the
// queue it posts to outlives it.
pthread_t workerThread;
bool workerRunning = false;

void* WorkerThread(void* job) {
  LogoWorker(static_cast<LogoJob*>(job));
  return nullptr;
}

bool StartJoinableWorker(LogoJob* job) {
  const int status = pthread_create(&workerThread, nullptr, WorkerThread, job);
  if (status != 0) {
    errno = status;
    return false;
  }
  workerRunning = true;
  return true;
}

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
  const QString model = parser.value(modelOption).toUpper();
  if (model != "KV5310" && model != "KV5320") {
    return UsageError(ConvertUsage, "unknown model '" + parser.value(modelOption).toStdString() +
                                        "' (KV5310 or KV5320)");
  }

  dialogs::MemoryPanel panel;
  const int logoIds[] = {LogoControlId::Logo1, LogoControlId::Logo2, LogoControlId::Logo3};
  for (int i = 0; i < logos.size(); ++i) panel.SetText(logoIds[i], SlotPath(logos.at(i)));
  panel.AddListEntry(LogoControlId::Model, "KV5310");
  panel.AddListEntry(LogoControlId::Model, "KV5320");
  panel.SetListSelection(LogoControlId::Model, model == "KV5320" ? 1 : 0);

  dialogs::MessageQueue window;
  LogoJob job;
  job.window = &window;
  // A refused Logo 1 has shown its box; like a usage error, nothing was converted.
  if (!OnConvertLogos(panel, job, StartJoinableWorker)) return 2;

  std::optional<dialogs::PostedMessage> done;
  while (!done || done->message != WM_JOB_DONE) done = window.Take(1000);
  if (workerRunning) pthread_join(workerThread, nullptr);
  workerRunning = false;

  if (done->wParam != JobDoneConversion) {
    dialogs::ShowWindowBox(job.errorText, IspBoxCaption, dialogs::BoxIcon::Exclamation);
    return 1;
  }
  dialogs::ShowWindowBox("Conversion Complete", IspBoxCaption, dialogs::BoxIcon::Exclamation);
  std::printf("%s\n", panel.Text(LogoControlId::Headers).c_str());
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
