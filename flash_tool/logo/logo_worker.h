// LogoWorker: the logo conversion thread. Builds the image from the job's logos, writes LOGO.HEX and
// posts one WM_JOB_DONE to the job's window.
#pragma once

#include <cstdint>

#include "flash_tool/logo/logo_job.h"

// Runs one conversion; returns 0. Its last act is the post: WM_JOB_DONE with JobDoneConversion, or with
// JobDoneConversionFailed after putting the reason into job->errorText. An existing LOGO.HEX is replaced
// only by a complete image.
std::uint32_t LogoWorker(LogoJob* job);

// Starts LogoWorker on the job's thread, at normal priority with the default stack size. Returns false,
// with errno set, while the job's previous conversion has not been joined (EBUSY) or when the thread
// cannot be created.
bool StartLogoWorker(LogoJob* job);
