// The typed run over the shipped library against simulated controllers: plans that follow each other
// in one process, each with its own port, verify mode and result, as a station's units would.
#include <gtest/gtest.h>

#include <memory>

#include "flash_tool/programming/program_run.h"
#include "isp/hex_image.h"
#include "isp/model_codes.h"
#include "simulators/target/target_simulator.h"

namespace {

const std::string Examples = std::string(KV5300_EXAMPLES) + "/firmware";

// Keeps the simulators alive until the test ends. Each is held by its own pointer, so the
// reference Start returned for the first stays valid when the vector grows for the second.
class Targets {
 public:
  // The model code is overwritten whatever the caller passed, so all targets match the one model
  // the test uses.
  simulators::TargetSimulator& Start(simulators::TargetOptions options = {}) {
    options.modelCode = isp::ModelKV5310;
    sims_.push_back(std::make_unique<simulators::TargetSimulator>());
    std::string error;
    EXPECT_TRUE(sims_.back()->Start(options, error)) << error;
    return *sims_.back();
  }

 private:
  std::vector<std::unique_ptr<simulators::TargetSimulator>> sims_;
};

// Compares only addresses the HEX file gives, from 0x40 on; gaps in the file and the first 0x40
// bytes are not looked at. FAIL leaves just this function, so the caller goes on to its next file.
void ExpectProgrammed(simulators::TargetSimulator& sim, const std::string& path) {
  isp::HexImage image;
  ASSERT_EQ(isp::ReadHexFile(path, 0x40000, image).error, isp::HexError::None);
  const std::vector<std::uint8_t> flash = sim.Flash();
  for (std::uint32_t a = 0x40; a < image.End(); ++a) {
    if (image.Given(a) && flash[a] != image.At(a)) FAIL() << path << " differs at 0x" << std::hex << a;
  }
}

TEST(ProgramRunSim, PlansFollowEachOtherInOneProcessEachWithItsOwnResult) {
  Targets targets;
  auto& good = targets.Start();
  simulators::TargetOptions refusing;
  refusing.refuse = "E";
  auto& refuses = targets.Start(refusing);

  ProgramPlan plan;
  plan.comPort = 1;
  plan.files = {{"firmware", Examples + "/firmware.hex"}, {"headers", Examples + "/headers.hex"}};
  ASSERT_TRUE(CheckProgramPlan(plan).Passed());
  const RunCancel cancel;

  struct Step {
    const char* name;
    std::string port;
    VerifyMode verify;
    RunStage stage;
    std::int32_t status;
    std::string text, detailStart;
    bool movedBytes;
  };
  // The order matters: the good target is used again after a refused erase and a failed connect,
  // which shows that neither failure carries over into a later run.
  const Step steps[] = {
      {"compare", good.Path(), VerifyMode::Compare, RunStage::Done, 1, "Programming Complete", "", true},
      {"a refused erase", refuses.Path(), VerifyMode::ReadBack, RunStage::Erase, -18, "Invalid command sent (erasing)",
       "the target answered 'E ", true},
      // Nothing was opened: none of the previous run's bytes count for this one.
      {"a port that is not there", "/nonexistent/kv5300-port", VerifyMode::ReadBack, RunStage::Connect, -2,
       "COM port error (connecting)", "cannot open /nonexistent/kv5300-port: ", false},
      {"read-back, the first target again", good.Path(), VerifyMode::ReadBack, RunStage::Done, 1,
       "Programming Complete", "", true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Only the port, the verify mode and the pause are set for each step; the files and the result
    // of the single check above serve all four runs.
    plan.portPath = s.port;
    plan.verify = s.verify;
    plan.pauseBeforeVerify = false;
    const RunResult r = RunProgramPlan(plan, cancel);
    EXPECT_EQ(r.stage, s.stage) << r.detail;
    EXPECT_EQ(r.status, s.status);
    EXPECT_EQ(r.text, s.text);
    // An empty detailStart matches any detail, so the two passing steps do not check theirs.
    EXPECT_EQ(r.detail.rfind(s.detailStart, 0), 0u) << r.detail;
    EXPECT_EQ(r.bytesWritten > 0 && r.bytesRead > 0, s.movedBytes) << r.bytesWritten << " " << r.bytesRead;
    EXPECT_GT(r.seconds, 0);
  }
  // Both files are compared after the last run, so headers that wiped part of the firmware while
  // being programmed would be noticed.
  ExpectProgrammed(good, Examples + "/firmware.hex");
  ExpectProgrammed(good, Examples + "/headers.hex");
}

}  // namespace
