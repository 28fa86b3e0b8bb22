// The flash tool window.
#include "flash_tool/window/isp_dialog.h"

#include "flash_tool/handlers/isp_handlers.h"
#include "flash_tool/isp_control_ids.h"
#include "flash_tool/job_messages.h"
#include "flash_tool/window/isp_template.h"

namespace {

using namespace IspControlId;

// While the window waits for a worker to end it keeps painting at this pace.
constexpr int CloseWaitSliceMs = 50;

}  // namespace

IspDialog::IspDialog() : dialogs::ToolkitDialog(IspDialogTemplate()) {
  // Building the dialog loads the application icon; it is the window's large and small icon alike.
  SetIcon(IspIconResource);
  BindCommands();
}

IspDialog::~IspDialog() {
  closing_ = true;
  CancelIspRunsForClose(ControlsById(), state_);
  WaitForIspWorkers(state_);
}

std::string IspDialog::ChooseExistingFile(const std::vector<BrowseFilter>& filters) {
  std::vector<dialogs::FileFilter> shown;
  shown.reserve(filters.size());
  for (const BrowseFilter& filter : filters) shown.push_back({filter.label, filter.pattern});
  return ChooseOpenFile(std::string(), shown);
}

bool IspDialog::OnInitDialog() {
  InitIspWindow(ControlsById(), state_, &Handle());
  return true;
}

void IspDialog::BindCommands() {
  dialogs::CommandTable& table = Commands();
  dialogs::Controls& controls = ControlsById();
  table.OnClick(LoadAll, [this, &controls] { OnLoadAll(controls, state_); });
  for (const BrowseRow& row : BrowseRows()) {
    table.OnClick(row.button, [this, &row] { OnBrowseFile(row); });
  }
  table.OnClick(HeaderFileMode, [this, &controls] { OnHeaderFileMode(controls, state_); });
  table.OnClick(LogoMode, [&controls] { OnLogoMode(controls); });
  table.OnClick(ConvertLogos, [this, &controls] { OnConvertLogos(controls, state_); });
  table.OnClick(Ok, [this] { OnClose(dialogs::IdOk); });
  table.OnClick(Cancel, [this] { OnClose(dialogs::IdCancel); });
  table.OnMessage(WM_JOB_DONE, [this](dialogs::WParam w, dialogs::LParam l) { OnJobEnd({WM_JOB_DONE, w, l}); });
  table.OnMessage(WM_JOB_PROGRESS, [this, &controls](dialogs::WParam code, dialogs::LParam value) {
    if (!closing_) OnJobProgress(controls, code, value);
  });
  table.OnMessage(WM_JOB_FAILED, [this](dialogs::WParam w, dialogs::LParam l) { OnJobEnd({WM_JOB_FAILED, w, l}); });
}

void IspDialog::OnJobEnd(const JobEnd& end) {
  // Once closing, the end of a cancelled run is not reported: the window is going. While the close
  // question is open, its box would stack on the question; it waits for the answer.
  if (closing_) return;
  if (asking_) {
    heldEnds_.push_back(end);
    return;
  }
  dialogs::Controls& controls = ControlsById();
  if (end.message == WM_JOB_DONE) {
    OnJobDone(controls, state_, end.wParam);
  } else {
    OnJobFailed(controls, state_, end.wParam, end.lParam);
  }
}

void IspDialog::OnBrowseFile(const BrowseRow& row) {
  const std::string path = chooser_ ? chooser_(*row.filters) : ChooseExistingFile(*row.filters);
  if (!path.empty()) {
    dialogs::Controls& controls = ControlsById();
    controls.SetText(row.edit, path);
    controls.MoveCaretToEnd(row.edit);
  }
}

void IspDialog::OnWindowDestroyed() {
  // A close already under way sees WindowDestroyed once its question has been dismissed.
  if (!inClose_) OnClose(dialogs::IdCancel);
}

void IspDialog::OnClose(int result) {
  inClose_ = true;
  if (!WindowDestroyed()) {
    asking_ = true;
    const bool close = ConfirmIspClose(state_);
    asking_ = false;
    if (!close && !WindowDestroyed()) {
      inClose_ = false;
      // The run goes on; what ended meanwhile is reported now, as usual.
      std::vector<JobEnd> held;
      held.swap(heldEnds_);
      for (const JobEnd& end : held) OnJobEnd(end);
      return;
    }
  }
  heldEnds_.clear();
  closing_ = true;
  if (CancelIspRunsForClose(ControlsById(), state_)) {
    // Painted while waiting; the workers' last messages are taken and dropped.
    while (!WaitForIspWorkers(state_, CloseWaitSliceMs)) {
      PumpPostedMessages();
    }
  }
  EndDialog(result);
}
