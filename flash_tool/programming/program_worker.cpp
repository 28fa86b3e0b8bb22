// ProgramWorker: one connection, then erase, program, pause and verify for each named file.
#include "flash_tool/programming/program_job.h"
#include "platform/clock.h"

namespace {

constexpr std::uint32_t PauseBeforeVerifyMs = 500;

// What the worker connects with: the controller's crystal, a reset into the bootloader through the
// modem lines with its pulse and boot wait, and the values it passes in the reserved places.
constexpr double CrystalMHz = 12.0;
constexpr std::int32_t ModemReset = 1;
constexpr std::int32_t ResetPulseMs = 200;
constexpr std::int32_t BootDelayMs = 200;
constexpr std::int32_t Reserved = 0;
constexpr std::int32_t ReservedBaudRate = 115200;

void ProgramThread(void* job) { ProgramWorker(job); }

void PostFailed(dialogs::WindowHandle* window, JobStage stage, std::int32_t status) {
  window->Post(WM_JOB_FAILED, stage, status);
}

}  // namespace

std::int32_t ProgressCallback(std::int32_t code, std::int32_t value, std::int32_t, void* context) {
  auto* job = static_cast<ProgramJob*>(context);
  job->window->Post(WM_JOB_PROGRESS, static_cast<dialogs::WParam>(code), value);
  return 1;
}

std::uint32_t ProgramWorker(void* param) {
  ProgramJob* job = static_cast<ProgramJob*>(param);
  dialogs::WindowHandle* window = job->window;
  const IspBinding& isp = Isp();

  isp.beginRun();
  isp.setOptions(1, "C:\\fmtest.fmd");
  std::uint32_t noBlock[2] = {0, 0};
  const IspResult* result = isp.connect(CrystalMHz, job->comPort, job->baudRate, job->modelCode, Reserved, Reserved,
                                        Reserved, ModemReset, ResetPulseMs, BootDelayMs, Reserved, ReservedBaudRate,
                                        noBlock);
  if (result->status != 1) {
    PostFailed(window, StageConnect, result->status);
    return 0;
  }
  for (const char* path : {job->firmwarePath, job->fontsPath, job->headersPath}) {
    if (path[0] == '\0') continue;
    result = isp.erase(-2, 0, 1, ProgressCallback, job, path);
    if (result->status != 1) {
      PostFailed(window, StageErase, result->status);
      isp.disconnect();
      return 0;
    }
    result = isp.program(path, 0, 0, 0, 1, 0, 0, 0, 0, 0, ProgressCallback, job);
    if (result->status != 1) {
      PostFailed(window, StageProgram, result->status);
      isp.disconnect();
      return 0;
    }
    platform::SleepMs(PauseBeforeVerifyMs);
    result = isp.verify(path, 1, ProgressCallback, job);
    if (result->status != 1) {
      PostFailed(window, StageVerify, result->status);
      isp.disconnect();
      return 0;
    }
  }
  isp.disconnect();
  window->Post(WM_JOB_DONE, JobDoneProgramming, 0);
  return 0;
}

bool StartProgramWorker(ProgramJob& job) { return job.worker.Start(ProgramThread, &job); }
