// The logo conversion thread and its start.
#include "flash_tool/logo/logo_worker.h"

#include <string>
#include <vector>

#include "flash_tool/job_messages.h"
#include "flash_tool/logo/logo_hex_file.h"
#include "flash_tool/logo/logo_image.h"

std::uint32_t LogoWorker(LogoJob* job) {
  // The window writes the job only before it starts a worker; work from copies all the same.
  const std::array<std::string, LogoSlotCount> logoPaths = job->logoPaths;
  const std::string outputPath = job->outputPath;
  const ModelCode modelCode = job->modelCode;

  std::vector<std::uint8_t> image;
  std::string error;
  const bool written = BuildLogoImage(logoPaths, image, error) && WriteLogoHex(outputPath, modelCode, image, error);
  job->errorText = written ? std::string() : error;
  // The post is the worker's last touch of the job.
  job->window->Post(WM_JOB_DONE, written ? JobDoneConversion : JobDoneConversionFailed, 0);
  return 0;
}

namespace {

void LogoThread(void* job) { LogoWorker(static_cast<LogoJob*>(job)); }

}  // namespace

bool StartLogoWorker(LogoJob* job) { return job->worker.Start(LogoThread, job); }
