// The flash tool window's handlers on the controls interface.
#include "flash_tool/handlers/isp_handlers.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/message_box.h"
#include "flash_tool/handlers/convert_logos.h"
#include "flash_tool/handlers/isp_box.h"
#include "flash_tool/handlers/isp_lists.h"
#include "flash_tool/isp_control_ids.h"
#include "flash_tool/job_messages.h"
#include "flash_tool/logo/logo_worker.h"
#include "flash_tool/programming/flash_plan.h"
#include "flash_tool/programming/job_texts.h"

namespace {

using namespace IspControlId;

constexpr const char* TextOperationComplete = "Operation Complete";
constexpr const char* TextConversionComplete = "Conversion Complete";
constexpr const char* TextThreadTerminated = "Thread Terminated";
constexpr const char* TextCancelling = "Cancelling ...";
constexpr const char* TextStillRunning = "Busy - the previous programming run has not ended yet";
constexpr const char* TextConversionFailed = "Conversion failed - correct the logo files and convert again";
constexpr const char* TextRunUnderWay =
    "Programming is under way.\n\nIf you stop now, the printer's flash is left partly programmed: it must be "
    "programmed again before the printer will start.";
constexpr const char* TextConversionUnderWay =
    "Logos are being converted into LOGO.HEX.\n\nIf you close now, the window closes once the conversion has "
    "ended, without reporting it.";
constexpr const char* AnswerKeepProgramming = "Keep programming";
constexpr const char* AnswerKeepConverting = "Keep converting";
constexpr const char* AnswerStopAndClose = "Stop and close";
constexpr const char* AnswerClose = "Close";

// After a failure the worker still disconnects; a click on Load All waits this long for it before it
// is refused.
constexpr int PreviousRunWaitMs = 300;
// A worker's end message is its last act: its thread is gone moments later.
constexpr int EndMessageJoinMs = 1000;

// A row's path into the job; a path too long for it is refused with a box that names the row.
bool CopyRunPath(int edit, const std::string& path, char (&into)[JobPathSize]) {
  if (CopyJobPath(path, into)) return true;
  ShowIspBox(PathTooLongText(edit, path));
  return false;
}

// The places where the window's rules enable Load All; while either job runs it stays disabled.
void EnableLoadAll(dialogs::Controls& controls, const IspWindowState& state) {
  if (!state.programmingRun && !state.conversionRun) controls.SetEnabled(LoadAll, true);
}

// The Headers row; Load All, the third header-file control, has its own rule.
void EnableHeadersRow(dialogs::Controls& controls, bool enable) {
  controls.SetEnabled(HeadersBrowse, enable);
  controls.SetEnabled(Headers, enable);
}

void EnableLogoControls(dialogs::Controls& controls, bool enable) {
  for (int id : {Logo1, Logo2, Logo3}) controls.SetEnabled(id, enable);
  for (int id = LogoHiddenFirst; id <= LogoHiddenLast; ++id) controls.SetEnabled(id, enable);
  for (int id = LogoBrowseFirst; id <= LogoBrowseLast; ++id) controls.SetEnabled(id, enable);
  controls.SetEnabled(ConvertLogos, enable);
}

void SelectMode(dialogs::Controls& controls, int radio) {
  controls.SetCheckState(HeaderFileMode, radio == HeaderFileMode ? 1 : 0);
  controls.SetCheckState(LogoMode, radio == LogoMode ? 1 : 0);
}

// Every named file of the job, read and checked as the library will read it, before anything is sent.
// A bad one is named with its row, path, line and reason; the run does not start.
bool CheckRunFiles(dialogs::Controls& controls, const ProgramJob& job) {
  std::vector<NamedFile> files;
  if (job.firmwarePath[0]) files.push_back({"Firmware", job.firmwarePath});
  if (job.fontsPath[0]) files.push_back({"Fonts", job.fontsPath});
  if (job.headersPath[0]) files.push_back({"Headers", job.headersPath});
  std::vector<FlashFilePlan> plans;
  std::string error;
  std::int32_t status = 0;
  if (PlanFlashFiles(files, job.modelCode, plans, error, status)) return true;
  controls.SetText(Status, TextHexCheckFailed);
  ShowIspBox(error + "\n" + TextHexCheckFailed);
  return false;
}

// A conversion that did not produce LOGO.HEX: say why, give the Headers text back and return to logo
// mode so the logos can be corrected and converted again.
JobOutcome OnConversionFailed(dialogs::Controls& controls, IspWindowState& state) {
  JobOutcome outcome;
  state.conversionRun = false;
  state.logo.worker.Join(EndMessageJoinMs);
  outcome.statusText = TextConversionFailed;
  controls.SetText(Status, outcome.statusText);
  outcome.boxText = state.logo.errorText;
  ShowIspBox(outcome.boxText);
  controls.SetText(Headers, state.logo.headersBefore);
  controls.SetEnabled(HeaderFileMode, true);
  controls.SetEnabled(LogoMode, true);
  SelectMode(controls, LogoMode);
  OnLogoMode(controls);
  return outcome;
}

// What Load All reads from the window's lists and edits for its run.
struct ProgramRunSettings {
  std::int32_t comPort = 1;
  std::int32_t baudRate = 38400;
  isp::ModelCode modelCode = isp::ModelKV5310;
  // Empty: the run has no such file.
  std::string firmwarePath;
  std::string fontsPath;
  std::string headersPath;
};

ProgramRunSettings LoadAllSettings(const dialogs::Controls& controls) {
  ProgramRunSettings settings;
  settings.baudRate = BaudRateFromIndex(controls.ListSelection(BaudRate));
  settings.comPort = ComPortFromIndex(controls.ListSelection(ComPort));
  settings.modelCode = ModelCodeFromIndex(controls.ListSelection(Model));
  settings.firmwarePath = controls.Text(Firmware);
  settings.fontsPath = controls.Text(Fonts);
  settings.headersPath = controls.Text(Headers);
  return settings;
}

bool StartProgramRun(dialogs::Controls& controls, IspWindowState& state, const ProgramRunSettings& settings) {
  // The job is the previous worker's until its thread has been joined, and a run's messages carry no
  // identity: nothing of a new run may start before that.
  if (state.programmingRun || !state.program.worker.Join(PreviousRunWaitMs)) {
    controls.SetText(Status, TextStillRunning);
    return false;
  }
  controls.SetEnabled(LoadAll, false);
  ProgramJob& job = state.program;
  if (!CopyRunPath(Firmware, settings.firmwarePath, job.firmwarePath) ||
      !CopyRunPath(Fonts, settings.fontsPath, job.fontsPath) ||
      !CopyRunPath(Headers, settings.headersPath, job.headersPath)) {
    EnableLoadAll(controls, state);
    return false;
  }
  job.baudRate = settings.baudRate;
  job.comPort = settings.comPort;
  job.modelCode = settings.modelCode;
  if (!job.firmwarePath[0] && !job.fontsPath[0] && !job.headersPath[0]) {
    controls.SetText(Status, TextSpecifyFiles);
    ShowIspBox(TextSpecifyFiles);
    EnableLoadAll(controls, state);
    return false;
  }
  if (!CheckRunFiles(controls, job)) {
    EnableLoadAll(controls, state);
    return false;
  }
  if (!StartProgramWorker(job)) {
    ShowIspBox(std::string("Cannot start the programming run: ") + std::strerror(errno));
    EnableLoadAll(controls, state);
    return false;
  }
  state.programmingRun = true;
  controls.SetText(Status, TextConnecting);
  return true;
}

}  // namespace

void InitIspWindow(dialogs::Controls& controls, IspWindowState& state, dialogs::WindowHandle* window) {
  const Kv5300IspVersion* version = Isp().version();
  controls.SetText(DllVersion,
                   version ? std::string(version->text, strnlen(version->text, sizeof version->text)) : std::string());
  for (int id : {Firmware, Fonts, Headers}) controls.SetText(id, "");
  FillIspLists(controls);
  state.program.window = window;
  state.logo.window = window;
}

bool OnLoadAll(dialogs::Controls& controls, IspWindowState& state) {
  return StartProgramRun(controls, state, LoadAllSettings(controls));
}

void OnHeaderFileMode(dialogs::Controls& controls, const IspWindowState& state) {
  EnableHeadersRow(controls, true);
  EnableLoadAll(controls, state);
  EnableLogoControls(controls, false);
}

void OnLogoMode(dialogs::Controls& controls) {
  EnableHeadersRow(controls, false);
  controls.SetEnabled(LoadAll, false);
  EnableLogoControls(controls, true);
}

bool OnConvertLogos(dialogs::Controls& controls, IspWindowState& state) {
  // A conversion replaces LOGO.HEX; a run that is programming that file must keep it until it ends.
  std::vector<std::string> pathsInUse;
  if (state.programmingRun || state.program.worker.Alive()) {
    pathsInUse = {state.program.firmwarePath, state.program.fontsPath, state.program.headersPath};
  }
  if (!StartLogoConversion(controls, state.logo, StartLogoWorker, pathsInUse)) return false;
  state.conversionRun = true;
  return true;
}

JobOutcome OnJobDone(dialogs::Controls& controls, IspWindowState& state, dialogs::WParam w) {
  if (w == JobDoneConversionFailed) return OnConversionFailed(controls, state);
  JobOutcome outcome;
  outcome.statusText = TextOperationComplete;
  controls.SetText(Status, outcome.statusText);
  if (w == JobDoneProgramming) {
    state.programmingRun = false;
    state.program.worker.Join(EndMessageJoinMs);
    outcome.completed = true;
    outcome.boxText = TextProgrammingComplete;
    ShowIspBox(outcome.boxText);
    EnableLoadAll(controls, state);
  } else if (w == JobDoneConversion) {
    state.conversionRun = false;
    state.logo.worker.Join(EndMessageJoinMs);
    outcome.completed = true;
    outcome.logoHexPath = state.logo.outputPath;
    outcome.boxText = TextConversionComplete;
    ShowIspBox(outcome.boxText);
    EnableLoadAll(controls, state);
    controls.SetEnabled(HeaderFileMode, true);
    controls.SetEnabled(LogoMode, true);
  } else {
    outcome.boxText = TextThreadTerminated;
    ShowIspBox(outcome.boxText);
  }
  SelectMode(controls, HeaderFileMode);
  OnHeaderFileMode(controls, state);
  return outcome;
}

void OnJobProgress(dialogs::Controls& controls, dialogs::WParam code, dialogs::LParam value) {
  const std::string text = ProgressText(code, value);
  if (!text.empty()) controls.SetText(Status, text);
}

JobOutcome OnJobFailed(dialogs::Controls& controls, IspWindowState& state, dialogs::WParam stage,
                       dialogs::LParam status) {
  JobOutcome outcome;
  state.programmingRun = false;
  // Usually still disconnecting; Load All waits for it.
  state.program.worker.TryJoin();
  outcome.boxText = FailureText(stage, status);
  // The library's own words on a second line: which file, which address, what the controller answered.
  const std::string detail = state.program.failureDetail;
  if (!outcome.boxText.empty() && !detail.empty()) outcome.boxText += "\n" + detail;
  if (!outcome.boxText.empty()) ShowIspBox(outcome.boxText);
  outcome.statusText = TextRunFailed;
  controls.SetText(Status, outcome.statusText);
  EnableLoadAll(controls, state);
  return outcome;
}

bool ConfirmIspClose(const IspWindowState& state) {
  if (!state.programmingRun && !state.conversionRun) return true;
  const bool programming = state.programmingRun;
  const int answer = dialogs::AskWindowBox(programming ? TextRunUnderWay : TextConversionUnderWay, IspBoxCaption,
                                           dialogs::BoxIcon::Exclamation,
                                           {programming ? AnswerKeepProgramming : AnswerKeepConverting,
                                            programming ? AnswerStopAndClose : AnswerClose});
  return answer == 1;
}

bool CancelIspRunsForClose(dialogs::Controls& controls, IspWindowState& state) {
  if (!state.program.worker.TryJoin()) {
    controls.SetText(Status, TextCancelling);
    CancelProgramRun(state.program);
  }
  return state.program.worker.Alive() || !state.logo.worker.TryJoin();
}

bool WaitForIspWorkers(IspWindowState& state, int timeoutMs) {
  const bool programEnded = state.program.worker.Join(timeoutMs);
  const bool logoEnded = state.logo.worker.Join(timeoutMs);
  return programEnded && logoEnded;
}
