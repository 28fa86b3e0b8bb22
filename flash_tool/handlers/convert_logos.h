// Convert Logos' steps on the controls interface, with the worker's start given by the caller:
// OnConvertLogos (isp_handlers.h) runs them with the window's state and LogoWorker's thread, tests
// with a start of their own.
#pragma once

#include <string>
#include <vector>

#include "dialogs/controls.h"
#include "flash_tool/logo/logo_job.h"

// Starts the worker for a filled job; returns false, with errno set, when it cannot.
using LogoWorkerStarter = bool (*)(LogoJob* job);

// Checks Logo 1, derives LOGO.HEX from Logo 1's folder, puts it into the Headers field, disables the
// window's controls for the conversion, fills `job` and starts the worker with `start`. Returns true
// when a conversion started; false after a check's message box, with nothing else changed. Besides
// Logo 1's two checks, a logo path or a LOGO.HEX path longer than a job's path can hold (999
// characters) and a LOGO.HEX that is the same file as one of `pathsInUse` (files a programming run is
// writing into the printer) are refused. A worker
// that cannot be started is reported as a failed conversion to the job's window.
bool StartLogoConversion(dialogs::Controls& controls, LogoJob& job, LogoWorkerStarter start,
                         const std::vector<std::string>& pathsInUse = {});
