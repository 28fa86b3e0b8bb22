// A programming run as one typed operation: a plan (port, line, model, files, how to verify) goes
// in; typed progress goes to an observer while it runs; a typed result (stage, library status, text,
// detail, bytes on the line, seconds) comes out. The flash tool window's worker, kv5300 flash and
// each port of the gang make their runs through it.
//
// The library keeps one run's state per process, so one run at a time per process; runs may follow
// each other in one process, each plan setting what it needs (verify mode, port path) and giving
// back what it changed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "flash_tool/programming/flash_plan.h"
#include "isp/model_codes.h"

enum class VerifyMode { ReadBack, Compare };

// Where a run ended. Check: a file was refused before anything was sent; Connect to Verify: the
// library call that failed; Done: every file was programmed and verified.
enum class RunStage { Check, Connect, Erase, Program, Verify, Done };

// "check", "connect", "erase", "program", "verify", "done".
const char* RunStageName(RunStage stage);

struct ProgramPlan {
  // The library's COM number 1..4.
  std::int32_t comPort = 1;
  // A device path (on Windows also COMn) reached as COM `comPort` for this run only; empty: the
  // platform's COMn. At most 999 characters.
  std::string portPath;
  std::int32_t baudRate = 38400;
  isp::ModelCode modelCode = isp::ModelKV5310;
  VerifyMode verify = VerifyMode::ReadBack;
  // The window's 500 ms between programming and verifying each file. A compare run has nothing to
  // wait for: its checks were made while programming.
  bool pauseBeforeVerify = true;
  // Ask the connected controller for its part id and bootloader version before the first erase (one
  // command), for a caller that records which unit it programmed.
  bool readTargetInfo = false;
  // Programmed in this order; each label ("firmware", "Fonts" …) is the caller's, handed back in
  // progress.
  std::vector<NamedFile> files;
  // What CheckProgramPlan found in each file, in the order of `files`; empty for a plan that was not
  // checked, whose progress then carries no steps.
  std::vector<FlashFilePlan> checked;

  // The port as the messages name it: the path, or "COMn".
  std::string PortName() const;
};

// One report of the library, placed in the plan.
struct RunProgress {
  RunStage stage = RunStage::Erase;  // Erase, Program or Verify
  std::size_t fileIndex = 0;         // into the plan's files
  const NamedFile* file = nullptr;
  std::int32_t code = 0;   // the library's code: 1 erasing, 3 programming, 6 verifying
  std::int32_t value = 0;  // as reported: the sector while erasing, else the chunk's address
  // The flash address: the chunk's, or the erased sector's start (the sector number when the plan
  // was not checked).
  std::uint32_t address = 0;
  // The step this report starts, of the stage's steps for this file (sectors or chunks); both 0 when
  // the plan was not checked or the report names no step of it.
  std::size_t step = 0, steps = 0;
  bool stageStarts = false;  // the first report of this file's stage
  // On the line since the connect.
  std::uint64_t bytesWritten = 0, bytesRead = 0;

  // Of the stage's steps done before this one.
  int Percent() const { return steps ? static_cast<int>(step * 100 / steps) : 0; }
};

struct RunResult {
  RunStage stage = RunStage::Connect;
  std::int32_t status = 0;  // the library's: 1 success; for Check what its erase would have said
  // "Programming Complete", the flash tool's failure text for the stage and status, or for Check
  // "HEX file refused - nothing was erased or programmed".
  std::string text;
  // The library's own words on the failed call (file, address, the controller's answer), or the
  // check's (file, line, reason); empty after a success.
  std::string detail;
  // On the line during the run, connect included.
  std::uint64_t bytesWritten = 0, bytesRead = 0;
  double seconds = 0;  // from the run's start to its end (disconnect included)
  // The controller's part id and bootloader version (major, minor), when the plan asked and the
  // controller said; -1 otherwise.
  std::int32_t partId = -1, bootMajor = -1, bootMinor = -1;

  bool Passed() const { return stage == RunStage::Done; }
};

// The caller's side of a running run, called on the run's thread; what it is handed lives for the call.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void OnProgress(const RunProgress& progress) { (void)progress; }
  // The failure, as soon as it is known: before the library's disconnect, which may take a while on
  // a dead line. `result.seconds` does not count the disconnect yet.
  virtual void OnFailure(const RunResult& result) { (void)result; }
  // The controller has answered and been connected, before the first erase; with the part id and
  // bootloader version when the plan asked for them (-1 when it did not, or the controller would not
  // say).
  virtual void OnConnected(std::int32_t partId, std::int32_t bootMajor, std::int32_t bootMinor) {
    (void)partId;
    (void)bootMajor;
    (void)bootMinor;
  }
};

// A cancel that holds for a whole run, whenever it comes: before the run's first library call (the
// library forgets a cancel when a run begins, so the run repeats it), during a call, or between
// calls. It stays until Reset, so a cancel asked for before a run starts cancels that run.
class RunCancel {
 public:
  // From any thread, and from a signal handler once the library binding is in use.
  void Cancel();
  bool Requested() const { return requested_.load(); }
  // Before the next run, once the previous one has ended.
  void Reset() { requested_.store(false); }

 private:
  std::atomic<bool> requested_{false};
};

// Reads and checks every file of the plan for its model (a regular file of valid Intel HEX inside the
// flash, with data) and fills `plan.checked`. The result is Done when all pass, else at stage Check,
// naming the file, and nothing has been sent.
RunResult CheckProgramPlan(ProgramPlan& plan);

// Connects, then erases, programs, pauses (when the plan asks) and verifies each file in turn, and
// disconnects; the first failure ends it, after the disconnect (none after a failed connect). The
// files are not read here: an unchecked plan gets the library's answers about them.
RunResult RunProgramPlan(const ProgramPlan& plan, const RunCancel& cancel, RunObserver* observer = nullptr);
