// The typed programming run over the library's ordinal table.
#include "flash_tool/programming/program_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "flash_tool/programming/isp_binding.h"
#include "flash_tool/programming/job_texts.h"
#include "isp/isp_status.h"
#include "isp/progress_codes.h"
#include "platform/clock.h"

namespace {

constexpr std::uint32_t PauseBeforeVerifyMs = 500;

// What a run connects with: the controller's crystal, a reset into the bootloader through the modem
// lines with its pulse and boot wait, and the values it passes in the reserved places.
constexpr double CrystalMHz = 12.0;
constexpr std::int32_t ModemReset = 1;
constexpr std::int32_t ResetPulseMs = 200;
constexpr std::int32_t BootDelayMs = 200;
constexpr std::int32_t Reserved = 0;
constexpr std::int32_t ReservedBaudRate = 115200;

// The failure texts' stage numbers: connecting, erasing, programming, verifying.
std::uintptr_t TextStage(RunStage stage) {
  switch (stage) {
    case RunStage::Erase: return 1;
    case RunStage::Program: return 2;
    case RunStage::Verify: return 3;
    default: return 0;
  }
}

// One run in progress: what the library's progress callback needs to place a report.
class Run {
 public:
  Run(const ProgramPlan& plan, RunObserver* observer)
      : plan_(plan), observer_(observer), isp_(Isp()), started_(std::chrono::steady_clock::now()) {}

  RunResult Go(const RunCancel& cancel);

 private:
  static std::int32_t OnLibraryProgress(std::int32_t code, std::int32_t value, std::int32_t, void* context);
  void Report(std::int32_t code, std::int32_t value);
  RunResult Failed(RunStage stage, const IspResult& result);
  void CountBytes(RunResult& result) const;
  void ReadTargetInfo();
  double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count(); }

  const ProgramPlan& plan_;
  RunObserver* observer_;
  const IspBinding& isp_;
  std::chrono::steady_clock::time_point started_;
  bool connecting_ = false;  // from the connect call on
  // The call in progress, and the last report's file and code (a file's stage starts at a change).
  RunStage stage_ = RunStage::Connect;
  std::size_t file_ = 0;
  bool reported_ = false;
  std::size_t lastFile_ = 0;
  std::int32_t lastCode_ = 0;
  std::int32_t partId_ = -1, bootMajor_ = -1, bootMinor_ = -1;
};

// A controller that will not say (a refused command) is still programmed: what it is stays unknown.
void Run::ReadTargetInfo() {
  if (!plan_.readTargetInfo || !isp_.targetInfo) return;
  std::int32_t part = -1, major = -1, minor = -1;
  if (isp_.targetInfo(&part, &major, &minor)->status != 1) return;
  partId_ = part;
  bootMajor_ = major;
  bootMinor_ = minor;
}

std::int32_t Run::OnLibraryProgress(std::int32_t code, std::int32_t value, std::int32_t, void* context) {
  static_cast<Run*>(context)->Report(code, value);
  return 1;
}

void Run::Report(std::int32_t code, std::int32_t value) {
  if (!observer_) return;
  RunProgress p;
  p.stage = stage_;
  p.fileIndex = file_;
  p.file = &plan_.files[file_];
  p.code = code;
  p.value = value;
  p.address = static_cast<std::uint32_t>(value);
  p.stageStarts = !reported_ || lastFile_ != file_ || lastCode_ != code;
  reported_ = true;
  lastFile_ = file_;
  lastCode_ = code;
  if (plan_.checked.size() == plan_.files.size()) {
    const FlashFilePlan& checked = plan_.checked[file_];
    const bool erasing = code == isp::ProgressErasingSector;
    const std::vector<std::uint32_t>& steps = erasing ? checked.sectors : checked.chunks;
    // A report names the step that starts: the steps before it are done.
    const auto at = std::find(steps.begin(), steps.end(), static_cast<std::uint32_t>(value));
    if (at != steps.end()) {
      p.step = static_cast<std::size_t>(at - steps.begin());
      p.steps = steps.size();
      if (erasing && p.step < checked.sectorStarts.size()) p.address = checked.sectorStarts[p.step];
    }
  }
  if (isp_.lineCounts) isp_.lineCounts(&p.bytesWritten, &p.bytesRead);
  observer_->OnProgress(p);
}

void Run::CountBytes(RunResult& result) const {
  // Before its connect a run has moved nothing; the counts are still the last connection's.
  if (connecting_ && isp_.lineCounts) isp_.lineCounts(&result.bytesWritten, &result.bytesRead);
}

RunResult Run::Failed(RunStage stage, const IspResult& library) {
  RunResult result;
  result.stage = stage;
  result.status = library.status;
  result.text = FailureText(TextStage(stage), library.status);
  result.detail.assign(library.detail, strnlen(library.detail, sizeof library.detail));
  // The library names the port by the COM number it was given; a port given by its path is named so.
  const std::string alias = "COM" + std::to_string(plan_.comPort) + ": ";
  if (!plan_.portPath.empty() && result.detail.rfind(alias, 0) == 0) result.detail.erase(0, alias.size());
  CountBytes(result);
  result.partId = partId_;
  result.bootMajor = bootMajor_;
  result.bootMinor = bootMinor_;
  result.seconds = Seconds();
  if (observer_) observer_->OnFailure(result);
  return result;
}

RunResult Run::Go(const RunCancel& cancel) {
  if (isp_.setVerifyMode) {
    isp_.setVerifyMode(plan_.verify == VerifyMode::Compare ? KV5300ISP_VERIFY_COMPARE : KV5300ISP_VERIFY_READBACK);
  }
  if (!plan_.portPath.empty() && (!isp_.setPortPath || isp_.setPortPath(plan_.comPort, plan_.portPath.c_str()) != 1)) {
    IspResult refused{};
    refused.status = isp::StatusInvalidParameters;
    if (plan_.portPath.size() >= 1000) {
      std::snprintf(refused.detail, sizeof refused.detail, "the port path is longer than 999 characters: %.150s...",
                    plan_.portPath.c_str());
    } else if (plan_.comPort < 1 || plan_.comPort > 4) {
      std::snprintf(refused.detail, sizeof refused.detail, "cannot reach %.200s as COM%d: COM numbers are 1 to 4",
                    plan_.portPath.c_str(), static_cast<int>(plan_.comPort));
    } else {
      std::snprintf(refused.detail, sizeof refused.detail, "this library cannot name the port %.200s by its path",
                    plan_.portPath.c_str());
    }
    return Failed(RunStage::Connect, refused);
  }

  isp_.beginRun();
  // The first call forgets any cancel; one that came for this run before it must still hold.
  if (cancel.Requested()) isp_.cancel();
  isp_.setOptions(1, "C:\\fmtest.fmd");
  std::uint32_t noBlock[2] = {0, 0};
  connecting_ = true;
  const IspResult* r = isp_.connect(CrystalMHz, plan_.comPort, plan_.baudRate, plan_.modelCode, Reserved, Reserved,
                                    Reserved, ModemReset, ResetPulseMs, BootDelayMs, Reserved, ReservedBaudRate,
                                    noBlock);
  if (r->status != 1) return Failed(RunStage::Connect, *r);
  ReadTargetInfo();
  if (observer_) observer_->OnConnected(partId_, bootMajor_, bootMinor_);
  for (file_ = 0; file_ < plan_.files.size(); ++file_) {
    const char* path = plan_.files[file_].path.c_str();
    stage_ = RunStage::Erase;
    r = isp_.erase(-2, 0, 1, OnLibraryProgress, this, path);
    if (r->status == 1) {
      stage_ = RunStage::Program;
      r = isp_.program(path, 0, 0, 0, 1, 0, 0, 0, 0, 0, OnLibraryProgress, this);
    }
    if (r->status == 1) {
      if (plan_.pauseBeforeVerify && !cancel.Requested()) platform::SleepMs(PauseBeforeVerifyMs);
      stage_ = RunStage::Verify;
      r = isp_.verify(path, 1, OnLibraryProgress, this);
    }
    if (r->status != 1) {
      RunResult result = Failed(stage_, *r);
      isp_.disconnect();
      result.seconds = Seconds();
      return result;
    }
  }
  RunResult result;
  result.stage = RunStage::Done;
  result.status = 1;
  result.text = TextProgrammingComplete;
  result.partId = partId_;
  result.bootMajor = bootMajor_;
  result.bootMinor = bootMinor_;
  CountBytes(result);
  isp_.disconnect();
  result.seconds = Seconds();
  return result;
}

// Gives the port's COM number back to the platform's mapping when the run named a path for it.
class PortPathGivenBack {
 public:
  explicit PortPathGivenBack(const ProgramPlan& plan) : plan_(plan) {}
  ~PortPathGivenBack() {
    const IspBinding& isp = Isp();
    if (!plan_.portPath.empty() && isp.setPortPath) isp.setPortPath(plan_.comPort, nullptr);
  }
  PortPathGivenBack(const PortPathGivenBack&) = delete;
  PortPathGivenBack& operator=(const PortPathGivenBack&) = delete;

 private:
  const ProgramPlan& plan_;
};

}  // namespace

const char* RunStageName(RunStage stage) {
  switch (stage) {
    case RunStage::Check: return "check";
    case RunStage::Connect: return "connect";
    case RunStage::Erase: return "erase";
    case RunStage::Program: return "program";
    case RunStage::Verify: return "verify";
    case RunStage::Done: return "done";
  }
  return "unknown";
}

std::string ProgramPlan::PortName() const { return portPath.empty() ? "COM" + std::to_string(comPort) : portPath; }

void RunCancel::Cancel() {
  requested_.store(true);
  Isp().cancel();
}

RunResult CheckProgramPlan(ProgramPlan& plan) {
  const auto started = std::chrono::steady_clock::now();
  RunResult result;
  std::string error;
  std::int32_t status = 0;
  if (PlanFlashFiles(plan.files, plan.modelCode, plan.checked, error, status)) {
    result.stage = RunStage::Done;
    result.status = 1;
  } else {
    plan.checked.clear();
    result.stage = RunStage::Check;
    result.status = status;
    result.text = TextHexCheckFailed;
    result.detail = error;
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

RunResult RunProgramPlan(const ProgramPlan& plan, const RunCancel& cancel, RunObserver* observer) {
  const PortPathGivenBack givenBack(plan);
  Run run(plan, observer);
  return run.Go(cancel);
}
