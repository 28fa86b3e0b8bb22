// The programming job: the record the flash tool hands to its worker, the worker thread that connects,
// erases, programs and verifies each named file through the typed run (program_run.h), and the
// progress callback that turns each report into the window's message.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dialogs/posting.h"
#include "flash_tool/job_messages.h"
#include "flash_tool/programming/isp_binding.h"
#include "flash_tool/programming/program_run.h"
#include "isp/model_codes.h"
#include "platform/worker_thread.h"

constexpr std::size_t JobPathSize = 1000;  // NUL-terminated, so at most 999 characters

struct ProgramJob {
  // The flash tool window; every message of the run is posted to it. Borrowed: the window joins the
  // worker before it goes. Set once, when the job is created.
  dialogs::WindowHandle* window = nullptr;
  std::int32_t comPort = 1;
  std::int32_t baudRate = 38400;
  std::int32_t modelCode = isp::ModelKV5310;
  char firmwarePath[JobPathSize] = {};
  char fontsPath[JobPathSize] = {};
  char headersPath[JobPathSize] = {};
  // Set by CancelProgramRun; reset when the next run starts. Holds for the whole run, also when it
  // arrives before the run's first library call.
  RunCancel cancel;
  // What the library said about the failed call (file, address, the controller's answer), or "";
  // written by the worker before it posts WM_JOB_FAILED and not touched after.
  char failureDetail[sizeof(Kv5300IspResult::detail)] = {};
  // The run's thread. Its join, after the worker's last library call and its last post, is the one
  // point after which the job may be written again or released. The final message alone does not
  // mark it: after a failure the worker posts first and disconnects after.
  platform::WorkerThread worker;
};

// Copies `path` into one of the job's path buffers. False, leaving the buffer as it was, for a path of
// more than 999 characters: cut to fit, it would name another file.
bool CopyJobPath(const std::string& path, char (&into)[JobPathSize]);

// The worker's entry: runs the job that `param` points to and returns 0 on every path. Ends by
// posting WM_JOB_DONE (0, 0) or, at the first failure, WM_JOB_FAILED (stage, status).
std::uint32_t ProgramWorker(void* param);

// The progress callback: posts WM_JOB_PROGRESS (code, value) to the window of the ProgramJob that
// `context` points to and returns 1. The worker calls it for each report of the library.
std::int32_t ProgressCallback(std::int32_t code, std::int32_t value, std::int32_t ignored, void* context);

// Cancels the job's run, whenever in it the request arrives: the call in progress and every later one
// fail with the library's cancelled status until the run ends. From any thread, and from a signal
// handler once the library binding is in use.
void CancelProgramRun(ProgramJob& job);

// Starts ProgramWorker on the job's thread. False, starting nothing, while the job's previous worker
// has not ended (errno EBUSY) or when no thread can be made (errno says why).
bool StartProgramWorker(ProgramJob& job);
