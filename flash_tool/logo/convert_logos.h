// OnConvertLogos: the Convert Logos command of the flash tool window, written against the controls
// interface so that the window and the kv5300 command run the same steps.
#pragma once

#include "dialogs/controls.h"
#include "flash_tool/isp_box_caption.h"
#include "flash_tool/logo/logo_job.h"

// Controls of the flash tool window that the command reads or changes.
namespace LogoControlId {
constexpr int Logo1 = 1001;
constexpr int Logo2 = 1009;
constexpr int Logo3 = 1010;
constexpr int ConvertLogos = 1005;
constexpr int LogoBrowseFirst = 1018;  // Browse buttons of Logo 1 to 8: 1018 to 1025
constexpr int LogoBrowseLast = 1025;
constexpr int Model = 1031;
constexpr int Headers = 1035;
constexpr int HeadersBrowse = 1037;
constexpr int LoadAll = 1039;
constexpr int HeaderFileMode = 1040;
constexpr int LogoMode = 1041;
constexpr int Status = 1038;
}  // namespace LogoControlId

// Starts the worker for a filled job; returns false, with errno set, when it cannot.
using LogoWorkerStarter = bool (*)(LogoJob* job);

// Checks Logo 1, derives LOGO.HEX from Logo 1's folder, puts it into the Headers field, disables the
// window's controls for the conversion, fills `job` and starts the worker with `start`. Returns true
// when a conversion started; false after a check's message box, with nothing else changed. A worker
// that cannot be started is reported as a failed conversion to the job's window.
bool OnConvertLogos(dialogs::Controls& controls, LogoJob& job, LogoWorkerStarter start);
