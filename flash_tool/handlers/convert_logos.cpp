// The Convert Logos command: checks, output path, window changes, job, worker start.
#include "flash_tool/handlers/convert_logos.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "flash_tool/handlers/isp_box.h"
#include "flash_tool/handlers/isp_lists.h"
#include "flash_tool/isp_control_ids.h"
#include "flash_tool/job_messages.h"
#include "platform/file_paths.h"

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

void DisableForConversion(dialogs::Controls& controls) {
  using namespace IspControlId;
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

bool StartLogoConversion(dialogs::Controls& controls, LogoJob& job, LogoWorkerStarter start,
                         const std::vector<std::string>& pathsInUse) {
  using namespace IspControlId;
  constexpr int LogoEdits[] = {Logo1, Logo2, Logo3};
  std::array<std::string, 3> logos;
  for (std::size_t slot = 0; slot < logos.size(); ++slot) logos[slot] = controls.Text(LogoEdits[slot]);
  const std::string& logo1 = logos[0];
  if (logo1.empty()) {
    ShowIspBox("Specify 1st LOGO filename");
    return false;
  }
  // Held to what an edit gives, as every path of the flash tool; never cut to fit: cut, a path would
  // name another file.
  for (std::size_t slot = 0; slot < logos.size(); ++slot) {
    if (logos[slot].size() > PathTextLimit) {
      ShowIspBox(PathTooLongText(LogoEdits[slot], logos[slot]));
      return false;
    }
  }
  const std::size_t slash = platform::LastPathSeparator(logo1);
  if (slash == std::string::npos) {
    ShowIspBox("Invalid 1st LOGO filename");
    return false;
  }
  const std::string outputPath = logo1.substr(0, slash + 1) + "LOGO.HEX";
  // LOGO.HEX becomes the headers path of the next run, which holds no more than an edit gives.
  if (outputPath.size() > PathTextLimit) {
    ShowIspBox("The LOGO.HEX path would be longer than " + std::to_string(PathTextLimit) +
               " characters; move the logo files to a folder with a shorter path: " + outputPath);
    return false;
  }
  for (const std::string& inUse : pathsInUse) {
    if (!inUse.empty() && SameFile(outputPath, inUse)) {
      ShowIspBox("Cannot convert logos now: " + outputPath +
                 " is being programmed into the printer. Convert again when the run has ended.");
      return false;
    }
  }

  job.headersBefore = controls.Text(Headers);
  controls.SetText(Headers, outputPath);
  controls.MoveCaretToEnd(Headers);
  DisableForConversion(controls);

  for (std::size_t slot = 0; slot < logos.size(); ++slot) job.logoPaths[slot] = logos[slot];
  job.outputPath = outputPath;
  job.modelCode = ModelCodeFromIndex(controls.ListSelection(Model));
  job.errorText.clear();

  if (!start(&job)) {
    // The window waits for exactly one end message; give it the failure instead.
    job.errorText = std::string("Cannot start the logo conversion: ") + std::strerror(errno);
    job.window->Post(WM_JOB_DONE, JobDoneConversionFailed, 0);
  }
  controls.SetText(Status, "Converting Logos ... please wait");
  return true;
}
