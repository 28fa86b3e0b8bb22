// kv5300 flash: one programming run through the flash tool's job, worker and library, with the
// window's defaults (port 1, 38400 baud, KV5310), its progress texts and its failure texts.
#include <QCommandLineParser>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/commands.h"
#include "cli/flash/flash_progress.h"
#include "cli/path_argument.h"
#include "dialogs/memory_panel.h"
#include "dialogs/message_box.h"
#include "flash_tool/handlers/isp_handlers.h"
#include "flash_tool/isp_control_ids.h"
#include "flash_tool/programming/job_texts.h"
#include "flash_tool/programming/program_job.h"

namespace {

void OnInterrupt(int) { Kv5300Isp_Cancel(); }

int Usage(const QString& message) {
  std::fprintf(stderr, "kv5300 flash: %s\nTry 'kv5300 flash --help'.\n", message.toLocal8Bit().constData());
  return 2;
}

bool CopyPath(const QString& path, char (&into)[JobPathSize], QString& error) {
  const std::string bytes = AbsolutePathBytes(path);
  if (bytes.size() >= JobPathSize) {
    error = "path longer than 999 characters: " + path;
    return false;
  }
  std::memset(into, 0, JobPathSize);
  std::memcpy(into, bytes.data(), bytes.size());
  return true;
}

}  // namespace

int RunFlashCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Programs up to three Intel HEX files (firmware, fonts, headers) into the printer's flash over its\n"
      "bootloader (DIP switch 1 down): erases, programs and verifies each file in turn.");
  parser.addHelpOption();
  parser.addOptions({
      {"port", "COM port 1-4, or the path of a serial device (default 1).", "1-4|PATH", "1"},
      {"baud", "9600, 19200 or 38400 (default 38400).", "BAUD", "38400"},
      {"model", "KV5310 or KV5320 (default KV5310).", "MODEL", "KV5310"},
      {"firmware", "Firmware HEX file.", "FILE"},
      {"fonts", "Fonts HEX file.", "FILE"},
      {"headers", "Headers HEX file (for example LOGO.HEX).", "FILE"},
  });
  if (!parser.parse(arguments)) return Usage(parser.errorText());
  if (parser.isSet("help")) {
    // The parser names the executable; this command is "kv5300 flash".
    QString help = parser.helpText();
    help.replace(0, help.indexOf('\n'), "Usage: kv5300 flash [options]");
    std::fputs(help.toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (!parser.positionalArguments().isEmpty()) return Usage("unexpected argument " + parser.positionalArguments().first());

  // The window's state and handlers on an in-memory panel; the job is filled from the options, which
  // go beyond the window's lists.
  dialogs::MessageQueue queue;
  dialogs::MemoryPanel panel;
  IspWindowState state;
  InitIspWindow(panel, state, &queue);
  ProgramJob& job = state.program;

  const QString port = parser.value("port");
  if (port == "1" || port == "2" || port == "3" || port == "4") {
    job.comPort = port.toInt();
  } else if (!port.isEmpty() && port.contains('/')) {
    // The library takes COM numbers only; a path becomes COM1 of this process.
    if (Kv5300Isp_SetPortPath(1, port.toLocal8Bit().constData()) != 1) {
      return Usage("--port path longer than 999 characters");
    }
    job.comPort = 1;
  } else {
    return Usage("--port must be 1 to 4 or a device path, not '" + port + "'");
  }
  const QString baud = parser.value("baud");
  if (baud != "9600" && baud != "19200" && baud != "38400") return Usage("--baud must be 9600, 19200 or 38400");
  job.baudRate = baud.toInt();
  const QString model = parser.value("model").toUpper();
  if (model == "KV5310") {
    job.modelCode = 1023;
  } else if (model == "KV5320") {
    job.modelCode = 1024;
  } else {
    return Usage("--model must be KV5310 or KV5320");
  }
  QString error;
  if (!CopyPath(parser.value("firmware"), job.firmwarePath, error) || !CopyPath(parser.value("fonts"), job.fontsPath, error) ||
      !CopyPath(parser.value("headers"), job.headersPath, error)) {
    return Usage(error);
  }
  if (!job.firmwarePath[0] && !job.fontsPath[0] && !job.headersPath[0]) return Usage(TextSpecifyFiles);

  std::vector<FlashFilePlan> plans;
  const char* labels[3] = {"firmware", "fonts", "headers"};
  const char* paths[3] = {job.firmwarePath, job.fontsPath, job.headersPath};
  for (int i = 0; i < 3; ++i) {
    if (paths[i][0]) plans.push_back(PlanFlashFile(labels[i], paths[i], job.modelCode));
  }
  FlashProgress progress(std::move(plans), stdout, ::isatty(STDOUT_FILENO) != 0);

  if (!StartProgramWorker(job)) {
    std::fprintf(stderr, "kv5300 flash: cannot start the programming worker: %s\n", std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr, "%s\n", TextConnecting);
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);

  int exitStatus = 1;
  for (bool finished = false; !finished;) {
    const auto message = queue.Take(1000);
    if (!message) continue;
    switch (message->message) {
      case WM_JOB_PROGRESS:
        progress.OnProgress(message->wParam, message->lParam);
        OnJobProgress(panel, message->wParam, message->lParam);
        break;
      case WM_JOB_DONE:
        progress.Finish(true);
        OnJobDone(panel, state, message->wParam);
        if (message->wParam == JobDoneProgramming) {
          std::printf("%s\n", TextProgrammingComplete);
          exitStatus = 0;
        }
        finished = true;
        break;
      case WM_JOB_FAILED: {
        progress.Finish(false);
        OnJobFailed(panel, state, message->wParam, message->lParam);
        const char* detail = Kv5300Isp_LastFailure()->detail;
        if (detail[0]) std::fprintf(stderr, "kv5300 flash: %s\n", detail);
        std::fprintf(stderr, "%s\n", panel.Text(IspControlId::Status).c_str());
        finished = true;
        break;
      }
      default: break;
    }
  }
  // After a failure the worker still disconnects; the port is free only when it has ended.
  WaitForIspWorkers(state);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  return exitStatus;
}
