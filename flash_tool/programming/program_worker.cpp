// ProgramWorker: one connection, then erase, program, pause and verify for each named file.
#include <pthread.h>

#include <cerrno>

#include "flash_tool/programming/program_job.h"
#include "platform/clock.h"

namespace {

constexpr std::uint32_t PauseBeforeVerifyMs = 500;

void* ProgramThread(void* param) {
  ProgramWorker(param);
  return nullptr;
}

void PostFailed(dialogs::WindowHandle* window, JobStage stage, std::int32_t status) {
  window->Post(WM_JOB_FAILED, stage, status);
}

}  // namespace

bool WorkerLifetime::TryBegin() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) return false;
  running_ = true;
  return true;
}

void WorkerLifetime::End() {
  // Notified under the lock: a waiter that sees the end may release the job at once, and the
  // condition variable lives in it.
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  ended_.notify_all();
}

bool WorkerLifetime::Running() {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

bool WorkerLifetime::WaitEnded(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timeoutMs < 0) {
    ended_.wait(lock, [this] { return !running_; });
    return true;
  }
  return ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !running_; });
}

std::int32_t ProgressCallback(std::int32_t code, std::int32_t value, std::int32_t, void* context) {
  auto* job = static_cast<ProgramJob*>(context);
  job->window->Post(WM_JOB_PROGRESS, static_cast<dialogs::WParam>(code), value);
  return 1;
}

std::uint32_t ProgramWorker(void* param) {
  ProgramJob* job = static_cast<ProgramJob*>(param);
  dialogs::WindowHandle* window = job->window;
  const IspBinding& isp = Isp();

  isp.ordinal46();
  isp.ordinal13(1, "C:\\fmtest.fmd");
  std::uint32_t noBlock[2] = {0, 0};
  const IspResult* result = isp.ordinal11(12.0, job->comPort, job->baudRate, job->modelCode, 0, 0, 0, 1, 200, 200,
                                          0, 115200, noBlock);
  if (result->status != 1) {
    PostFailed(window, StageConnect, result->status);
    job->worker.End();
    return 0;
  }
  for (const char* path : {job->firmwarePath, job->fontsPath, job->headersPath}) {
    if (path[0] == '\0') continue;
    result = isp.ordinal16(-2, 0, 1, ProgressCallback, job, path);
    if (result->status != 1) {
      PostFailed(window, StageErase, result->status);
      isp.ordinal12();
      job->worker.End();
      return 0;
    }
    result = isp.ordinal19(path, 0, 0, 0, 1, 0, 0, 0, 0, 0, ProgressCallback, job);
    if (result->status != 1) {
      PostFailed(window, StageProgram, result->status);
      isp.ordinal12();
      job->worker.End();
      return 0;
    }
    platform::SleepMs(PauseBeforeVerifyMs);
    result = isp.ordinal20(path, 1, ProgressCallback, job);
    if (result->status != 1) {
      PostFailed(window, StageVerify, result->status);
      isp.ordinal12();
      job->worker.End();
      return 0;
    }
  }
  isp.ordinal12();
  // Ended before the message, so whoever handles it finds the library and the port free.
  job->worker.End();
  window->Post(WM_JOB_DONE, JobDoneProgramming, 0);
  return 0;
}

bool StartProgramWorker(ProgramJob& job) {
  if (!job.worker.TryBegin()) {
    errno = EBUSY;
    return false;
  }
  pthread_t thread;
  const int status = pthread_create(&thread, nullptr, ProgramThread, &job);
  if (status != 0) {
    job.worker.End();
    errno = status;
    return false;
  }
  pthread_detach(thread);
  return true;
}
