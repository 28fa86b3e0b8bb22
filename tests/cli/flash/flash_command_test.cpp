// kv5300 flash end to end: the command-line program against the kv5300_target_sim program.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <memory>

#include "isp/hex_image.h"
#include "isp/programming_session.h"
#include "tests/cli/flash/kv5300_process.h"
#include "tests/flash_tool/handlers/failure_table.h"
#include "tests/support/child_program.h"
#include "tests/support/wait_until.h"

namespace {

using cli_test::Kv5300;
using cli_test::ProgramRun;
using cli_test::Slurp;

const std::string Bin = KV5300_BIN_DIR;
const std::string Examples = std::string(KV5300_EXAMPLES) + "/firmware";

// The simulator program, with its line's path read from its first line.
class SimulatorProcess {
 public:
  // Returns once the simulator has printed its first line, has ended, or the minute is up. Path()
  // is empty unless a complete line came, so a caller can check it before use.
  explicit SimulatorProcess(std::vector<std::string> args) {
    args.insert(args.begin(), Bin + "/kv5300_target_sim");
    sim_ = std::make_unique<testing_support::ChildProgram>(args);
    std::string out;
    testing_support::WaitUntil(
        [&] {
          // Written to the outer variable, so the text of the last poll is still there after the
          // wait. The check on Running stops the wait early for a simulator that died.
          out = sim_->Out();
          return out.find('\n') != std::string::npos || !sim_->Running();
        },
        std::chrono::seconds(60));
    path_ = out.substr(0, out.find('\n'));
    // Without a line end the substr above took the whole text, which may be half a path or
    // nothing; neither may pass for a port.
    if (out.find('\n') == std::string::npos) path_.clear();
  }
  ~SimulatorProcess() {
    // Asks the simulator to end and then waits for it, so code after the object's scope runs when
    // the process is done with its files.
    sim_->Signal(SIGTERM);
    sim_->Wait();
  }
  const std::string& Path() const { return path_; }

 private:
  std::unique_ptr<testing_support::ChildProgram> sim_;
  std::string path_;
};

TEST(FlashCommand, ProgramsTwoFilesAndTheFlashHoldsThem) {
  const std::string flashFile = ::testing::TempDir() + "/kv5310_flash.bin";
  // The name is the same in every run, so a file left by an earlier one must not be taken for this
  // run's result.
  std::remove(flashFile.c_str());
  std::string path;
  {
    SimulatorProcess sim({"--model", "1023", "--flash", flashFile});
    ASSERT_FALSE(sim.Path().empty());
    const ProgramRun r = Kv5300({"flash", "--port", sim.Path(), "--firmware", Examples + "/firmware.hex", "--headers",
                                 Examples + "/headers.hex"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The result, once: on stdout, not again as the window's box on stderr.
    EXPECT_NE(r.out.find("Programming Complete"), std::string::npos) << r.out;
    // First and last occurrence at the same place means that the text appears exactly once.
    EXPECT_EQ(r.out.find("Programming Complete"), r.out.rfind("Programming Complete")) << r.out;
    EXPECT_EQ(r.err.find("Programming Complete"), std::string::npos) << r.err;
    // Not a terminal: the window's progress lines, one per report.
    EXPECT_NE(r.out.find("erasing block 12\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("programming address:    28000\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("verifying address:     2000\n"), std::string::npos) << r.out;
  }
  // Read after the block above has closed, because leaving it is what ends the simulator that
  // writes this file.
  const std::string flash = Slurp(flashFile);
  // 0x40000 is 262144 bytes, the whole flash, so the indexing below stays inside the text for any
  // address the image may hold.
  ASSERT_EQ(flash.size(), 0x40000u);
  for (const char* name : {"/firmware.hex", "/headers.hex"}) {
    isp::HexImage image;
    ASSERT_EQ(isp::ReadHexFile(Examples + name, 0x40000, image).error, isp::HexError::None);
    // Starts past the first 64 bytes, where the vectors are and where the flash need not read as
    // the file does. Addresses the file leaves out are skipped.
    for (std::uint32_t a = 0x40; a < image.End(); ++a) {
      // The cast matters where char is signed: 0xFF would otherwise be -1 and differ from the
      // image's 255.
      if (image.Given(a) && static_cast<std::uint8_t>(flash[a]) != image.At(a)) {
        FAIL() << name << " differs at 0x" << std::hex << a;
      }
    }
  }
}

TEST(FlashCommand, FailingRunsShowTheFlashToolsTextAndTheDetail) {
  struct Case {
    std::vector<std::string> simArgs;
    std::vector<std::string> flashArgs;
    std::string text;
    std::string detail;
  };
  const std::string headers = Examples + "/headers.hex";
  // 0x28000 is 163840 in decimal, so the refused copy command and the read-back and compare
  // messages all speak of the same address.
  const Case cases[] = {
      {{"--corrupt-readback"}, {}, "KV5300_ISP: " + failure_table::Text(3, -17), "read-back at 0x28000"},
      {{"--refuse", "C"}, {}, "KV5300_ISP: " + failure_table::Text(2, -10), "'C 163840"},
      // One wrong byte written: a compare finds it while programming, a read-back while verifying.
      {{"--corrupt-copy"},
       {"--verify", "compare"},
       "KV5300_ISP: " + failure_table::Text(2, -10),
       "flash at 0x28000 differs from the data copied there"},
      {{"--corrupt-copy"},
       {"--verify", "readback"},
       "KV5300_ISP: " + failure_table::Text(3, -17),
       "read-back at 0x28000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " " + c.detail);
    std::vector<std::string> args = c.simArgs;
    args.insert(args.end(), {"--model", "KV5310"});
    // Created inside the loop, so a case meets its own simulator with its own fault, and that one
    // has ended before the next case starts.
    SimulatorProcess sim(args);
    std::vector<std::string> flash = {"flash", "--port", sim.Path(), "--headers", headers};
    flash.insert(flash.end(), c.flashArgs.begin(), c.flashArgs.end());
    const ProgramRun r = Kv5300(flash);
    EXPECT_EQ(r.status, 1) << c.text;
    // The line end makes this match the complete message; the detail below may stand anywhere in
    // stderr.
    EXPECT_NE(r.err.find(c.text + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.detail), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Failed - check pwr, switches, cables, entries?"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Programming Complete"), std::string::npos);
  }
}

TEST(FlashCommand, APortThatCannotBeOpenedIsNamedAsItWasGiven) {
  const std::string port = ::testing::TempDir() + "/no-such-serial-port";
  // The message is expected on stderr in both forms, so asking for JSON progress does not take it
  // away from someone reading the terminal.
  for (const char* form : {"text", "json"}) {
    SCOPED_TRACE(form);
    const ProgramRun r = Kv5300({"flash", "--port", port, "--progress", form, "--headers", Examples + "/headers.hex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("KV5300_ISP: COM port error (connecting)\ncannot open " + port + ": "), std::string::npos)
        << r.err;
    // Both streams are searched, since the wrong name in either would mislead.
    EXPECT_EQ((r.out + r.err).find("COM1"), std::string::npos) << "named by the COM number it was reached by";
  }
}

// Neither f.hex nor line.json is created here. Status 2 with the argument's own message, instead
// of the 1 of a failed run, shows that the arguments are judged before such files matter.
TEST(FlashCommand, RefusesBadArgumentsBeforeTouchingThePort) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"flash"}, "Specify one or more files"},
      {{"flash", "--fonts", "f.hex", "--baud", "14400"}, "--baud"},
      {{"flash", "--fonts", "f.hex", "--verify", "both"}, "--verify"},
      {{"flash", "--fonts", "f.hex", "--progress", "xml"}, "--progress"},
      {{"flash", "--fonts", "f.hex", "--port", "2", "--port", "2"}, "named twice"},
      {{"flash", "--fonts", "f.hex", "--model", "KV5330"}, "--model"},
      {{"flash", "--fonts", "f.hex", "--port", "5"}, "--port"},
      {{"flash", "--fonts", "f.hex", "extra"}, "unexpected argument"},
      {{"flash", "--job", "line.json", "--firmware", "f.hex"}, "not with --firmware"},
      {{"flash", "--job", "line.json", "--baud", "9600"}, "not with --baud"},
      {{"flash", "--fonts", "f.hex", "--operator", "ann"}, "give --records FILE"},
      {{"flash", "--fonts", "f.hex", "--records", ""}, "--records needs a file"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = Kv5300(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
