// The programming job: the record the flash tool hands to its worker, the worker thread that connects,
// erases, programs and verifies each named file through the library, and the progress callback.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "dialogs/posting.h"
#include "flash_tool/job_messages.h"
#include "flash_tool/programming/isp_binding.h"

constexpr std::size_t JobPathSize = 1000;  // NUL-terminated, so at most 999 characters

// Whether the job's worker is still alive. The worker posts a failure before its disconnect call, so
// the final message alone does not say that the library and the port are free again; this does.
class WorkerLifetime {
 public:
  // False when a worker is still alive; otherwise marks one as started.
  bool TryBegin();
  // Called by the worker after its last library call.
  void End();
  bool Running();
  // Waits up to timeoutMs (-1: no limit) for the worker's end; false when it is still running.
  bool WaitEnded(int timeoutMs);

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool running_ = false;
};

struct ProgramJob {
  dialogs::WindowHandle* window = nullptr;
  std::int32_t comPort = 1;
  std::int32_t baudRate = 38400;
  std::int32_t modelCode = 1023;
  char firmwarePath[JobPathSize] = {};
  char fontsPath[JobPathSize] = {};
  char headersPath[JobPathSize] = {};
  WorkerLifetime worker;
};

// The worker's entry: runs the job that `param` points to and returns 0 on every path. Ends by
// posting WM_JOB_DONE (0, 0) or, at the first failure, WM_JOB_FAILED (stage, status).
std::uint32_t ProgramWorker(void* param);

// The library's progress callback: posts WM_JOB_PROGRESS (code, value) to the window of the
// ProgramJob that `context` points to and returns 1.
std::int32_t ProgressCallback(std::int32_t code, std::int32_t value, std::int32_t ignored, void* context);

// Starts ProgramWorker on its own detached thread. False, starting nothing, while the job's previous
// worker is still alive (errno EBUSY) or when no thread can be made (errno says why).
bool StartProgramWorker(ProgramJob& job);
