// kv5300 flash: programming runs through the flash tool's job, worker and library, with the
// window's defaults (port 1, 38400 baud, KV5310), its progress texts and its failure texts; more
// baud rates, compare verification, JSON progress, and several ports at once for production lines.
#include <QCommandLineParser>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "cli/commands.h"
#include "cli/flash/flash_progress.h"
#include "cli/flash/flash_settings.h"
#include "cli/flash/gang_run.h"
#include "cli/flash/json_progress.h"
#include "cli/path_argument.h"
#include "dialogs/memory_panel.h"
#include "dialogs/message_box.h"
#include "flash_tool/handlers/isp_handlers.h"
#include "flash_tool/programming/job_texts.h"
#include "flash_tool/programming/program_job.h"
#include "isp/isp_status.h"
#include "isp/model_codes.h"
#include "isp/programming_session.h"

namespace {

// The run that Ctrl-C cancels, once its worker has started; before that only the flag is set.
volatile std::sig_atomic_t interrupted = 0;
std::atomic<ProgramJob*> interruptedRun{nullptr};

void OnInterrupt(int) {
  interrupted = 1;
  if (ProgramJob* job = interruptedRun.load()) CancelProgramRun(*job);
}

// Ctrl-C and SIGTERM cancel the run instead of ending the process, from the start: a gang that
// passes them on must get each port's result.
class InterruptCancelsRun {
 public:
  InterruptCancelsRun() {
    interrupted = 0;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
  }
  ~InterruptCancelsRun() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    interruptedRun.store(nullptr);
  }
  InterruptCancelsRun(const InterruptCancelsRun&) = delete;
  InterruptCancelsRun& operator=(const InterruptCancelsRun&) = delete;
};

// Shows no box while it lives. The window's "Programming Complete" box would repeat on stderr what
// this command prints as its result.
class NoBoxes : public dialogs::MessageBoxes {
 public:
  NoBoxes() : previous_(dialogs::InstalledMessageBoxes()) { dialogs::InstallMessageBoxes(this); }
  ~NoBoxes() override { dialogs::InstallMessageBoxes(previous_); }
  NoBoxes(const NoBoxes&) = delete;
  NoBoxes& operator=(const NoBoxes&) = delete;
  void Show(dialogs::BoxKind, const std::string&, const std::string&, dialogs::BoxIcon) override {}

 private:
  dialogs::MessageBoxes* previous_;
};

int Usage(const QString& message) {
  std::fprintf(stderr, "kv5300 flash: %s\nTry 'kv5300 flash --help'.\n", message.toLocal8Bit().constData());
  return 2;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One port: the flash tool's worker drives the library in this process.
int RunOnePort(const FlashSettings& settings) {
  const InterruptCancelsRun interruptCancels;
  const auto started = std::chrono::steady_clock::now();
  const RunDescription description{settings.ports.front(), settings.modelName, settings.baud,
                                   settings.compare ? "compare" : "readback", settings.files};
  JsonProgress json(description, stdout);
  if (settings.json) json.Start();

  // Every file is read and checked before the port is opened: a bad one costs no erase.
  std::vector<FlashFilePlan> plans;
  std::string error;
  std::int32_t status = 0;
  if (!PlanFlashFiles(settings.files, settings.modelCode, plans, error, status)) {
    if (settings.json) json.Failure("check", status, TextHexCheckFailed, error, SecondsSince(started));
    std::fprintf(stderr, "kv5300 flash: %s\n%s\n", error.c_str(), TextHexCheckFailed);
    return 1;
  }
  if (settings.json) json.SetPlans(plans);
  FlashProgress progress(plans, stdout, ::isatty(STDOUT_FILENO) != 0);

  // The window's state and handlers on an in-memory panel. The run's settings come from the options,
  // which go past the window's lists, and start it through Load All's own steps.
  dialogs::MessageQueue queue;
  dialogs::MemoryPanel panel;
  IspWindowState state;
  InitIspWindow(panel, state, &queue);
  ProgramRunSettings run;
  const std::string& port = settings.ports.front();
  if (port.size() == 1) {
    run.comPort = port[0] - '0';
  } else {
    // The library takes COM numbers only; a path becomes COM1 of this process.
    if (Kv5300Isp_SetPortPath(1, port.c_str()) != 1) return Usage("--port path longer than 999 characters");
    run.comPort = 1;
  }
  run.baudRate = settings.baud;
  run.modelCode = settings.modelCode;
  for (const NamedFile& f : settings.files) {
    std::string& path = f.label == "firmware" ? run.firmwarePath : f.label == "fonts" ? run.fontsPath : run.headersPath;
    path = f.path;
  }
  Kv5300Isp_SetVerifyMode(settings.compare ? KV5300ISP_VERIFY_COMPARE : KV5300ISP_VERIFY_READBACK);

  // The arguments were checked as Load All checks them, so only a worker that cannot be started is
  // refused here; the handler's box has said why.
  if (interrupted) {
    // Cancelled during the file check: the run ends as a cancelled connect does, and the port is never opened.
    queue.Post(WM_JOB_FAILED, StageConnect, isp::StatusCancelled);
  } else if (!StartProgramRun(panel, state, run)) {
    if (settings.json) json.Failure("connect", 0, "cannot start the programming worker", "", SecondsSince(started));
    return 1;
  } else {
    std::fprintf(stderr, "%s\n", TextConnecting);
    // The job holds a cancel for its whole run; one that came while the worker started is repeated.
    interruptedRun.store(&state.program);
    if (interrupted) CancelProgramRun(state.program);
  }

  int exitStatus = 1;
  for (bool finished = false; !finished;) {
    const auto message = queue.Take(1000);
    if (!message) continue;
    switch (message->message) {
      case WM_JOB_PROGRESS:
        if (settings.json) {
          json.OnProgress(message->wParam, message->lParam);
        } else {
          progress.OnProgress(message->wParam, message->lParam);
        }
        OnJobProgress(panel, message->wParam, message->lParam);
        break;
      case WM_JOB_DONE: {
        if (!settings.json) progress.Finish(true);
        std::optional<NoBoxes> resultPrintedBelow;
        if (message->wParam == JobDoneProgramming) resultPrintedBelow.emplace();
        const JobOutcome end = OnJobDone(panel, state, message->wParam);
        resultPrintedBelow.reset();
        if (end.completed) {
          if (settings.json) {
            json.Done(end.boxText, SecondsSince(started));
          } else {
            std::printf("%s\n", end.boxText.c_str());
          }
          exitStatus = 0;
        }
        finished = true;
        break;
      }
      case WM_JOB_FAILED: {
        const char* detail = Kv5300Isp_LastFailure()->detail;
        if (!settings.json) progress.Finish(false);
        const JobOutcome end = OnJobFailed(panel, state, message->wParam, message->lParam);
        if (settings.json) {
          // The box's first line; the detail has a field of its own.
          json.Failure(StageName(message->wParam), static_cast<std::int32_t>(message->lParam),
                       FailureText(message->wParam, message->lParam), detail, SecondsSince(started));
        }
        std::fprintf(stderr, "%s\n", end.statusText.c_str());
        finished = true;
        break;
      }
      default: break;
    }
  }
  // After a failure the worker still disconnects; the port is free only when it has ended.
  WaitForIspWorkers(state);
  return exitStatus;
}

}  // namespace

int RunFlashCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Programs up to three Intel HEX files (firmware, fonts, headers) into the printer's flash over its\n"
      "bootloader (DIP switch 1 down): erases, programs and verifies each file in turn. Every file is\n"
      "read and checked before the port is opened. Several --port options program the same files into\n"
      "every named port at once, one process per port, and end with a table of the results.");
  parser.addHelpOption();
  parser.addOptions({
      {"port",
       "COM port 1-4, or the path of a serial device (default 1). Repeat it to program several "
       "printers at once.",
       "1-4|PATH"},
      {"baud", "9600, 19200, 38400, 57600, 115200 or 230400 (default 38400).", "BAUD", "38400"},
      {"model", "KV5310 or KV5320 (default KV5310).", "MODEL", "KV5310"},
      {"verify",
       "How each file is checked after programming (default readback). readback: reads every "
       "chunk back from flash and compares it with the file, as the flash tool window does. compare: "
       "has the controller compare each chunk in flash with the RAM it was just copied from (not the "
       "first 64 bytes, which the bootloader hides) and reads nothing back, in about half the line "
       "time.",
       "readback|compare", "readback"},
      {"progress",
       "Progress form: 'text' (a bar on a terminal, the window's lines otherwise) or 'json' "
       "(one JSON object per line on stdout: start, phase, progress, then done or failure).",
       "text|json", "text"},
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
  if (!parser.positionalArguments().isEmpty())
    return Usage("unexpected argument " + parser.positionalArguments().first());

  FlashSettings settings;
  QStringList ports = parser.values("port");
  if (ports.isEmpty()) ports << "1";
  for (const QString& port : ports) {
    const bool number = port == "1" || port == "2" || port == "3" || port == "4";
    if (!number && !port.contains('/')) return Usage("--port must be 1 to 4 or a device path, not '" + port + "'");
    const std::string name = PathBytes(port);
    if (std::find(settings.ports.begin(), settings.ports.end(), name) != settings.ports.end()) {
      return Usage("--port " + port + " is named twice");
    }
    settings.ports.push_back(name);
  }
  bool baudOk = false;
  settings.baud = parser.value("baud").toInt(&baudOk);
  if (!baudOk || !isp::IsSupportedBaudRate(settings.baud)) {
    return Usage("--baud must be 9600, 19200, 38400, 57600, 115200 or 230400");
  }
  const std::optional<isp::ModelCode> model = isp::ModelCodeFromName(parser.value("model").toStdString());
  if (!model) return Usage("--model must be KV5310 or KV5320");
  settings.modelCode = *model;
  settings.modelName = isp::ModelName(*model);
  const QString verify = parser.value("verify");
  if (verify != "readback" && verify != "compare") return Usage("--verify must be readback or compare");
  settings.compare = verify == "compare";
  const QString form = parser.value("progress");
  if (form != "text" && form != "json") return Usage("--progress must be text or json");
  settings.json = form == "json";
  for (const char* label : {"firmware", "fonts", "headers"}) {
    const QString path = parser.value(label);
    if (path.isEmpty()) continue;
    const std::string absolute = AbsolutePathBytes(path);
    if (absolute.size() >= JobPathSize) return Usage("path longer than 999 characters: " + path);
    settings.files.push_back({label, absolute});
  }
  if (settings.files.empty()) return Usage(TextSpecifyFiles);

  if (settings.ports.size() > 1) return RunGang(settings);
  return RunOnePort(settings);
}
