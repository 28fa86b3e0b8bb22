// The messages the flash tool's workers post to its window.
#pragma once

#include <cstdint>

#include "dialogs/posting.h"
#include "isp/progress_codes.h"

constexpr std::uint32_t WM_JOB_DONE = dialogs::WmUser + 257;      // wParam: JobDone…, lParam 0
constexpr std::uint32_t WM_JOB_PROGRESS = dialogs::WmUser + 258;  // wParam: progress code, lParam: value
constexpr std::uint32_t WM_JOB_FAILED = dialogs::WmUser + 259;    // wParam: JobStage, lParam: library status

// wParam of WM_JOB_DONE.
constexpr dialogs::WParam JobDoneProgramming = 0;
constexpr dialogs::WParam JobDoneConversion = 1;
// A logo conversion that failed; the reason is in the LogoJob. Not 2: WM_JOB_DONE (2, 0) stays the
// plain unknown end that the window answers with "Thread Terminated".
constexpr dialogs::WParam JobDoneConversionFailed = 3;
static_assert(JobDoneConversionFailed != JobDoneProgramming && JobDoneConversionFailed != JobDoneConversion &&
              JobDoneConversionFailed != 2);

// wParam of WM_JOB_FAILED.
enum JobStage : dialogs::WParam { StageConnect = 0, StageErase = 1, StageProgram = 2, StageVerify = 3 };

// Progress codes of WM_JOB_PROGRESS.
constexpr dialogs::WParam ProgressErasingSector = isp::ProgressErasingSector;
constexpr dialogs::WParam ProgressProgrammingAddress = isp::ProgressProgrammingAddress;
constexpr dialogs::WParam ProgressVerifyingAddress = isp::ProgressVerifyingAddress;
