// LogoJob: the record that the flash tool window fills for one logo conversion and hands to LogoWorker.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "dialogs/posting.h"
#include "isp/model_codes.h"
#include "platform/worker_thread.h"

// The printer model chosen in the MODEL list.
using ModelCode = isp::ModelCode;

constexpr int LogoSlotCount = 8;

struct LogoJob {
  // The flash tool window; the worker posts its end message here. Borrowed: the window joins the
  // worker before it goes. Set once, when the job is created.
  dialogs::WindowHandle* window = nullptr;
  ModelCode modelCode = isp::ModelKV5310;
  // Slots 1 to 8 (index 0 to 7); an empty path marks an empty slot. Convert Logos fills slots 1 to 3.
  std::array<std::string, LogoSlotCount> logoPaths;
  // Full path of the LOGO.HEX file to write.
  std::string outputPath;
  // The Headers text from before the conversion, so that a failed conversion can put it back.
  std::string headersBefore;
  // Why the last conversion failed; written by the worker before it posts JobDoneConversionFailed,
  // empty after a conversion that succeeded.
  std::string errorText;
  // The conversion's thread. Its join, after the worker's post, is the one point after which the job
  // may be filled again or released.
  platform::WorkerThread worker;
};
