// ProgramWorker: the window's programming run, made by the typed run and reported to the window as
// its three messages.
#include <cerrno>
#include <cstdio>

#include "flash_tool/programming/program_job.h"
#include "flash_tool/programming/program_run.h"

namespace {

void ProgramThread(void* job) { ProgramWorker(job); }

// The window's message for a failed stage.
JobStage StageOf(RunStage stage) {
  switch (stage) {
    case RunStage::Erase: return StageErase;
    case RunStage::Program: return StageProgram;
    case RunStage::Verify: return StageVerify;
    default: return StageConnect;
  }
}

// The run as the window sees it: each report a WM_JOB_PROGRESS, a failure WM_JOB_FAILED before the
// disconnect, with the library's detail left in the job for the box.
class PostsToTheWindow : public RunObserver {
 public:
  explicit PostsToTheWindow(ProgramJob& job) : job_(job) {}
  void OnProgress(const RunProgress& p) override { ProgressCallback(p.code, p.value, 0, &job_); }
  void OnFailure(const RunResult& result) override {
    std::snprintf(job_.failureDetail, sizeof job_.failureDetail, "%s", result.detail.c_str());
    job_.window->Post(WM_JOB_FAILED, StageOf(result.stage), result.status);
  }

 private:
  ProgramJob& job_;
};

// The job's run: its port by number, its named files in the order firmware, fonts, headers, read
// back with the window's pause before each verification.
ProgramPlan PlanOf(const ProgramJob& job) {
  ProgramPlan plan;
  plan.comPort = job.comPort;
  plan.baudRate = job.baudRate;
  plan.modelCode = job.modelCode;
  plan.verify = VerifyMode::ReadBack;
  plan.pauseBeforeVerify = true;
  const std::pair<const char*, const char*> files[] = {{"Firmware", job.firmwarePath},
                                                       {"Fonts", job.fontsPath},
                                                       {"Headers", job.headersPath}};
  for (const auto& [label, path] : files) {
    if (path[0] != '\0') plan.files.push_back({label, path});
  }
  return plan;
}

}  // namespace

std::int32_t ProgressCallback(std::int32_t code, std::int32_t value, std::int32_t, void* context) {
  auto* job = static_cast<ProgramJob*>(context);
  job->window->Post(WM_JOB_PROGRESS, static_cast<dialogs::WParam>(code), value);
  return 1;
}

std::uint32_t ProgramWorker(void* param) {
  ProgramJob* job = static_cast<ProgramJob*>(param);
  PostsToTheWindow window(*job);
  const RunResult result = RunProgramPlan(PlanOf(*job), job->cancel, &window);
  if (result.Passed()) job->window->Post(WM_JOB_DONE, JobDoneProgramming, 0);
  return 0;
}

void CancelProgramRun(ProgramJob& job) { job.cancel.Cancel(); }

bool StartProgramWorker(ProgramJob& job) {
  // A cancel belongs to the run it was asked for; the previous worker must have ended to forget it.
  if (!job.worker.TryJoin()) {
    errno = EBUSY;
    return false;
  }
  job.cancel.Reset();
  job.failureDetail[0] = '\0';
  return job.worker.Start(ProgramThread, &job);
}
