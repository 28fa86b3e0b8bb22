// kv5300 flash: programming runs through the flash tool's job, worker and library, with the
// window's defaults (port 1, 38400 baud, KV5310), its progress texts and its failure texts; more
// baud rates, compare verification, JSON progress, and several ports at once for production lines.

#include <algorithm>
#include <atomic>
#include <chrono>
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
#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/port_names.h"

namespace {

constexpr char Help[] =
    "Usage: kv5300 flash [options]\n"
    "Programs up to three Intel HEX files (firmware, fonts, headers) into the printer's flash over its\n"
    "bootloader (DIP switch 1 down): erases, programs and verifies each file in turn. Every file is\n"
    "read and checked before the port is opened: a HEX file's end-of-file record must come within\n"
    "16 MiB (32 times the largest flash), and files that give one address two values are refused.\n"
    "Files may share a sector: what a later file's erase clears of an earlier one is programmed again\n"
    "with it. Several --port options program the same files into every named port at once, one\n"
    "process per port, and end with a table of the results.\n"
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
    "  --headers <FILE>             Headers HEX file (for example LOGO.HEX).\n";

// The run that Ctrl-C cancels, once its worker has started; before that only the flag is set.
// Set in a signal handler (POSIX) or on the console's control thread (Windows).
std::atomic<bool> interrupted{false};
std::atomic<ProgramJob*> interruptedRun{nullptr};

void OnInterrupt() {
  interrupted = true;
  if (ProgramJob* job = interruptedRun.load()) CancelProgramRun(*job);
}

// Ctrl-C and SIGTERM cancel the run instead of ending the process, from the start: a gang that
// passes them on must get each port's result.
class InterruptCancelsRun {
 public:
  InterruptCancelsRun() : handler_(OnInterrupt) {}
  ~InterruptCancelsRun() { interruptedRun.store(nullptr); }
  InterruptCancelsRun(const InterruptCancelsRun&) = delete;
  InterruptCancelsRun& operator=(const InterruptCancelsRun&) = delete;

 private:
  platform::InterruptHandler handler_;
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

int Usage(const std::string& message) {
  std::fprintf(stderr, "kv5300 flash: %s\nTry 'kv5300 flash --help'.\n", message.c_str());
  return 2;
}

// --baud's number as Qt's toInt took it: decimal digits, blanks around them and a sign allowed.
std::optional<int> DecimalArgument(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
  if (first == std::string::npos) return std::nullopt;
  const std::string trimmed = text.substr(first, text.find_last_not_of(" \t\n\v\f\r") - first + 1);
  std::size_t at = trimmed[0] == '+' || trimmed[0] == '-' ? 1 : 0;
  if (at == trimmed.size()) return std::nullopt;
  long long number = 0;
  for (; at < trimmed.size(); ++at) {
    if (trimmed[at] < '0' || trimmed[at] > '9') return std::nullopt;
    number = number * 10 + (trimmed[at] - '0');
    if (number > 1000000000) return std::nullopt;
  }
  return static_cast<int>(trimmed[0] == '-' ? -number : number);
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
  FlashProgress progress(plans, stdout, platform::IsTerminal(platform::StandardStream::Output));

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

int RunFlashCommand(const command_line::Arguments& arguments) {
  command_line::Command parser;
  std::vector<std::string> ports, words;
  std::string baud = "38400", modelName = "KV5310", verify = "readback", form = "text";
  std::string paths[3];
  bool help = false;
  const auto last = CLI::MultiOptionPolicy::TakeLast;
  parser.add_flag("-h,--help,--help-all", help);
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
  if (!command_line::Parse(parser, arguments, problem)) return Usage(problem);
  if (help) {
    std::fputs(Help, stdout);
    return 0;
  }
  if (!words.empty()) return Usage("unexpected argument " + words.front());

  FlashSettings settings;
  if (ports.empty()) ports.push_back("1");
  for (const std::string& port : ports) {
    const bool number = port == "1" || port == "2" || port == "3" || port == "4";
    if (!number && !platform::NamesDevice(port))
      return Usage("--port must be 1 to 4 or a device path, not '" + port + "'");
    const std::string& name = port;
    if (std::find(settings.ports.begin(), settings.ports.end(), name) != settings.ports.end()) {
      return Usage("--port " + port + " is named twice");
    }
    settings.ports.push_back(name);
  }
  const std::optional<int> baudRate = DecimalArgument(baud);
  settings.baud = baudRate.value_or(0);
  if (!baudRate || !isp::IsSupportedBaudRate(settings.baud)) {
    return Usage("--baud must be 9600, 19200, 38400, 57600, 115200 or 230400");
  }
  const std::optional<isp::ModelCode> model = isp::ModelCodeFromName(modelName);
  if (!model) return Usage("--model must be KV5310 or KV5320");
  settings.modelCode = *model;
  settings.modelName = isp::ModelName(*model);
  if (verify != "readback" && verify != "compare") return Usage("--verify must be readback or compare");
  settings.compare = verify == "compare";
  if (form != "text" && form != "json") return Usage("--progress must be text or json");
  settings.json = form == "json";
  const char* const labels[] = {"firmware", "fonts", "headers"};
  for (int i = 0; i < 3; ++i) {
    const char* label = labels[i];
    const std::string& path = paths[i];
    if (path.empty()) continue;
    const std::string absolute = AbsolutePathBytes(path);
    if (absolute.size() >= JobPathSize) return Usage("path longer than 999 characters: " + path);
    settings.files.push_back({label, absolute});
  }
  if (settings.files.empty()) return Usage(TextSpecifyFiles);

  if (settings.ports.size() > 1) return RunGang(settings);
  return RunOnePort(settings);
}
