// The Convert Logos command: checks, output path, window changes, job, worker start.
#include "flash_tool/logo/convert_logos.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "dialogs/message_box.h"
#include "flash_tool/job_messages.h"

namespace {

void DisableForConversion(dialogs::Controls& controls) {
  using namespace LogoControlId;
  // The logo edits stay enabled; nothing else of the window leads back to Convert Logos.
  controls.SetEnabled(HeadersBrowse, false);
  controls.SetEnabled(Headers, false);
  controls.SetEnabled(LoadAll, false);
  controls.SetEnabled(ConvertLogos, false);
  for (int id = LogoBrowseFirst; id <= LogoBrowseLast; ++id) controls.SetEnabled(id, false);
  controls.SetEnabled(HeaderFileMode, false);
  controls.SetEnabled(LogoMode, false);
}

}  // namespace

bool OnConvertLogos(dialogs::Controls& controls, LogoJob& job, LogoWorkerStarter start) {
  using namespace LogoControlId;
  const std::string logo1 = controls.Text(Logo1);
  const std::string logo2 = controls.Text(Logo2);
  const std::string logo3 = controls.Text(Logo3);
  if (logo1.empty()) {
    dialogs::ShowWindowBox("Specify 1st LOGO filename", IspBoxCaption, dialogs::BoxIcon::Exclamation);
    return false;
  }
  const std::size_t slash = logo1.rfind('/');
  if (slash == std::string::npos) {
    dialogs::ShowWindowBox("Invalid 1st LOGO filename", IspBoxCaption, dialogs::BoxIcon::Exclamation);
    return false;
  }
  const std::string outputPath = logo1.substr(0, slash + 1) + "LOGO.HEX";

  job.headersBefore = controls.Text(Headers);
  controls.SetText(Headers, outputPath);
  controls.MoveCaretToEnd(Headers);
  DisableForConversion(controls);

  job.logoPaths[0] = logo1;
  job.logoPaths[1] = logo2;
  job.logoPaths[2] = logo3;
  job.outputPath = outputPath;
  job.modelCode = controls.ListSelection(Model) == 1 ? LogoModel::KV5320 : LogoModel::KV5310;
  job.errorText.clear();

  if (!start(&job)) {
    // The window waits for exactly one end message; give it the failure instead.
    job.errorText = std::string("Cannot start the logo conversion: ") + std::strerror(errno);
    job.window->Post(WM_JOB_DONE, JobDoneConversionFailed, 0);
  }
  controls.SetText(Status, "Converting Logos ... please wait");
  return true;
}
