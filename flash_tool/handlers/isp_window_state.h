// What the flash tool window keeps besides its controls: its two jobs and whether each runs. One per
// window, created when the window initialises and kept until it closes.
#pragma once

#include "flash_tool/logo/logo_job.h"
#include "flash_tool/programming/program_job.h"

struct IspWindowState {
  ProgramJob program;
  LogoJob logo;
  // From a start to the handling of that job's end message. Load All stays disabled through both,
  // whatever the mode rules would enable.
  bool programmingRun = false;
  bool conversionRun = false;
};
