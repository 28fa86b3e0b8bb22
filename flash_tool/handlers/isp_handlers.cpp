// The flash tool window's handlers on the controls interface.
#include "flash_tool/handlers/isp_handlers.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/message_box.h"
#include "flash_tool/handlers/isp_lists.h"
#include "flash_tool/isp_control_ids.h"
#include "flash_tool/job_messages.h"
#include "flash_tool/logo/convert_logos.h"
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

void Box(const std::string& text) { dialogs::ShowWindowBox(text, IspBoxCaption, dialogs::BoxIcon::Exclamation); }

void CopyPath(const std::string& text, char (&into)[JobPathSize]) {
  const std::size_t length = text.size() < PathTextLimit ? text.size() : PathTextLimit;
  std::memcpy(into, text.data(), length);
  into[length] = '\0';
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
  Box(error + "\n" + TextHexCheckFailed);
  return false;
}

// A conversion that did not produce LOGO.HEX: say why, give the Headers text back and return to logo
// mode so the logos can be corrected and converted again.
void OnConversionFailed(dialogs::Controls& controls, IspWindowState& state) {
  state.conversionRun = false;
  state.logo.worker.Join(EndMessageJoinMs);
  controls.SetText(Status, TextConversionFailed);
  Box(state.logo.errorText);
  controls.SetText(Headers, state.logo.headersBefore);
  controls.SetEnabled(HeaderFileMode, true);
  controls.SetEnabled(LogoMode, true);
  SelectMode(controls, LogoMode);
  OnLogoMode(controls);
}

}  // namespace

void InitIspWindow(dialogs::Controls& controls, IspWindowState& state, dialogs::WindowHandle* window) {
  const Kv5300IspVersion* version = Isp().ordinal1();
  controls.SetText(DllVersion,
                   version ? std::string(version->text, strnlen(version->text, sizeof version->text)) : std::string());
  for (int id : {Firmware, Fonts, Headers}) controls.SetText(id, "");
  FillIspLists(controls);
  state.program.window = window;
  state.logo.window = window;
}

bool OnLoadAll(dialogs::Controls& controls, IspWindowState& state) {
  // The job is the previous worker's until its thread has been joined, and a run's messages carry no
  // identity: nothing of a new run may start before that.
  if (state.programmingRun || !state.program.worker.Join(PreviousRunWaitMs)) {
    controls.SetText(Status, TextStillRunning);
    return false;
  }
  controls.SetEnabled(LoadAll, false);
  ProgramJob& job = state.program;
  const std::int32_t baudRate = BaudRateFromIndex(controls.ListSelection(BaudRate));
  const std::int32_t comPort = ComPortFromIndex(controls.ListSelection(ComPort));
  const ModelCode modelCode = ModelCodeFromIndex(controls.ListSelection(Model));
  CopyPath(controls.Text(Firmware), job.firmwarePath);
  CopyPath(controls.Text(Fonts), job.fontsPath);
  CopyPath(controls.Text(Headers), job.headersPath);
  job.baudRate = baudRate;
  job.comPort = comPort;
  job.modelCode = modelCode;
  if (!job.firmwarePath[0] && !job.fontsPath[0] && !job.headersPath[0]) {
    controls.SetText(Status, TextSpecifyFiles);
    Box(TextSpecifyFiles);
    EnableLoadAll(controls, state);
    return false;
  }
  if (!CheckRunFiles(controls, job)) {
    EnableLoadAll(controls, state);
    return false;
  }
  if (!StartProgramWorker(job)) {
    Box(std::string("Cannot start the programming run: ") + std::strerror(errno));
    EnableLoadAll(controls, state);
    return false;
  }
  state.programmingRun = true;
  controls.SetText(Status, TextConnecting);
  return true;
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
  if (!OnConvertLogos(controls, state.logo, StartLogoWorker, pathsInUse)) return false;
  state.conversionRun = true;
  return true;
}

void OnJobDone(dialogs::Controls& controls, IspWindowState& state, dialogs::WParam w) {
  if (w == JobDoneConversionFailed) {
    OnConversionFailed(controls, state);
    return;
  }
  controls.SetText(Status, TextOperationComplete);
  if (w == JobDoneProgramming) {
    state.programmingRun = false;
    state.program.worker.Join(EndMessageJoinMs);
    Box(TextProgrammingComplete);
    EnableLoadAll(controls, state);
  } else if (w == JobDoneConversion) {
    state.conversionRun = false;
    state.logo.worker.Join(EndMessageJoinMs);
    Box(TextConversionComplete);
    EnableLoadAll(controls, state);
    controls.SetEnabled(HeaderFileMode, true);
    controls.SetEnabled(LogoMode, true);
  } else {
    Box(TextThreadTerminated);
  }
  SelectMode(controls, HeaderFileMode);
  OnHeaderFileMode(controls, state);
}

void OnJobProgress(dialogs::Controls& controls, dialogs::WParam code, dialogs::LParam value) {
  const std::string text = ProgressText(code, value);
  if (!text.empty()) controls.SetText(Status, text);
}

void OnJobFailed(dialogs::Controls& controls, IspWindowState& state, dialogs::WParam stage, dialogs::LParam status) {
  state.programmingRun = false;
  // Usually still disconnecting; Load All waits for it.
  state.program.worker.TryJoin();
  const std::string text = FailureText(stage, status);
  // The library's own words on a second line: which file, which address, what the controller answered.
  const std::string detail = state.program.failureDetail;
  if (!text.empty()) Box(detail.empty() ? text : text + "\n" + detail);
  controls.SetText(Status, TextRunFailed);
  EnableLoadAll(controls, state);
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
