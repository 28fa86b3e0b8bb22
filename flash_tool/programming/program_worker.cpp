// ProgramWorker: one connection, then erase, program, pause and verify for each named file.
#include <cerrno>
#include <cstdio>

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

void PostFailed(ProgramJob* job, JobStage stage, const IspResult* result) {
  std::snprintf(job->failureDetail, sizeof job->failureDetail, "%s", result->detail);
  job->window->Post(WM_JOB_FAILED, stage, result->status);
}

}  // namespace

std::int32_t ProgressCallback(std::int32_t code, std::int32_t value, std::int32_t, void* context) {
  auto* job = static_cast<ProgramJob*>(context);
  job->window->Post(WM_JOB_PROGRESS, static_cast<dialogs::WParam>(code), value);
  return 1;
}

std::uint32_t ProgramWorker(void* param) {
  ProgramJob* job = static_cast<ProgramJob*>(param);
  const IspBinding& isp = Isp();

  isp.beginRun();
  // The first call forgets any cancel; one that came for this run before it must still hold.
  if (job->cancelRequested.load()) isp.cancel();
  isp.setOptions(1, "C:\\fmtest.fmd");
  std::uint32_t noBlock[2] = {0, 0};
  const IspResult* result = isp.connect(CrystalMHz, job->comPort, job->baudRate, job->modelCode, Reserved, Reserved,
                                        Reserved, ModemReset, ResetPulseMs, BootDelayMs, Reserved, ReservedBaudRate,
                                        noBlock);
  if (result->status != 1) {
    PostFailed(job, StageConnect, result);
    return 0;
  }
  for (const char* path : {job->firmwarePath, job->fontsPath, job->headersPath}) {
    if (path[0] == '\0') continue;
    result = isp.erase(-2, 0, 1, ProgressCallback, job, path);
    if (result->status != 1) {
      PostFailed(job, StageErase, result);
      isp.disconnect();
      return 0;
    }
    result = isp.program(path, 0, 0, 0, 1, 0, 0, 0, 0, 0, ProgressCallback, job);
    if (result->status != 1) {
      PostFailed(job, StageProgram, result);
      isp.disconnect();
      return 0;
    }
    platform::SleepMs(PauseBeforeVerifyMs);
    result = isp.verify(path, 1, ProgressCallback, job);
    if (result->status != 1) {
      PostFailed(job, StageVerify, result);
      isp.disconnect();
      return 0;
    }
  }
  isp.disconnect();
  job->window->Post(WM_JOB_DONE, JobDoneProgramming, 0);
  return 0;
}

void CancelProgramRun(ProgramJob& job) {
  job.cancelRequested.store(true);
  Isp().cancel();
}

bool StartProgramWorker(ProgramJob& job) {
  // A cancel belongs to the run it was asked for; the previous worker must have ended to forget it.
  if (!job.worker.TryJoin()) {
    errno = EBUSY;
    return false;
  }
  job.cancelRequested.store(false);
  job.failureDetail[0] = '\0';
  return job.worker.Start(ProgramThread, &job);
}
