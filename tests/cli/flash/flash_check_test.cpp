// kv5300 flash check and kv5300 flash info end to end against a simulated controller served by this
// test process: what a unit holds, asked without changing it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include "isp/hex_image.h"
#include "simulators/target/target_simulator.h"
#include "tests/cli/flash/kv5300_process.h"
#include "tests/isp/hex_fixture.h"

namespace {

using cli_test::Kv5300;
using cli_test::ProgramRun;
using isp_test::HexText;
using isp_test::Pattern;

// The simulator lives in this process while the program runs as a child against its path, so a
// test can set and read the flash directly, behind the program's back.
class FlashLook : public ::testing::Test {
 protected:
  // A failed ASSERT leaves this helper but not the test that called it.
  void Start(int model) {
    simulators::TargetOptions options;
    options.modelCode = model;
    std::string error;
    ASSERT_TRUE(sim_.Start(options, error)) << error;
  }
  static std::string File(const std::string& name, std::uint32_t base, const std::vector<std::uint8_t>& data) {
    // The process id in the name keeps test processes that run at the same time from overwriting
    // one another's files.
    std::string dir = ::testing::TempDir();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return isp_test::WriteFile(dir + std::to_string(::getpid()) + "_" + name, HexText(base, data));
  }
  // The file's bytes put into the simulated flash, as a programming run would leave them.
  void Hold(std::uint32_t base, const std::vector<std::uint8_t>& data) {
    // Starts from the present contents, so ranges put in by earlier calls survive. The copy has no
    // bounds check: base plus the data's size must fit in the flash.
    std::vector<std::uint8_t> flash = sim_.Flash();
    std::copy(data.begin(), data.end(), flash.begin() + base);
    sim_.SetFlash(flash);
  }
  simulators::TargetSimulator sim_;
};

TEST_F(FlashLook, CheckTellsHoldsDiffersAndBlankAndWritesNothing) {
  Start(1023);
  const std::vector<std::uint8_t> firmware = Pattern(0x1200, 1), fonts = Pattern(700, 2);
  const std::string firmwarePath = File("fw.hex", 0x0, firmware);
  const std::string fontsPath = File("fonts.hex", 0x10000, fonts);
  std::vector<std::uint8_t> changed = fonts;
  // Flipping one bit makes the byte differ whatever the pattern gave. The first difference is then
  // 0x10000 + 300, which is 65836.
  changed[300] ^= 0x40;
  const std::string changedPath = File("changed.hex", 0x10000, changed);
  const std::string blankPath = File("blank.hex", 0x20000, Pattern(64, 3));
  std::vector<std::uint8_t> vectors = firmware;
  for (int i = 0; i < 0x40; ++i) vectors[static_cast<std::size_t>(i)] = 0xFF;
  // The first 0x40 bytes of the file are deliberately not put into the flash. The check must still
  // say "holds" and name 0x00-0x3F as not checked.
  Hold(0x40, std::vector<std::uint8_t>(vectors.begin() + 0x40, vectors.end()));
  Hold(0x10000, fonts);
  // Taken after both Hold calls, so the comparison at the end covers both check runs.
  const std::vector<std::uint8_t> before = sim_.Flash();

  const ProgramRun text = Kv5300({"flash", "check", "--port", sim_.Path(), firmwarePath, fontsPath});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find(firmwarePath + ": holds\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(fontsPath + ": holds\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("0x00-0x3F not checked"), std::string::npos) << "the hidden vectors are named";

  const ProgramRun json = Kv5300(
      {"flash", "check", "--port", sim_.Path(), "--json", fontsPath, changedPath, blankPath});
  // Status 3 means that the check ran and some file is not held. The next test shows 1 for a run
  // that fails and 2 for bad arguments.
  EXPECT_EQ(json.status, 3) << json.err;
  const nlohmann::json result = nlohmann::json::parse(json.out);
  ASSERT_EQ(result["files"].size(), 3u) << json.out;
  EXPECT_TRUE(result["files"][0]["holds"]);
  EXPECT_FALSE(result["files"][1]["holds"]);
  EXPECT_EQ(result["files"][1]["firstDifference"], 0x10000 + 300);
  EXPECT_FALSE(result["files"][2]["holds"]) << "a blank range holds nothing of the file";
  EXPECT_EQ(result["files"][2]["firstDifference"], 0x20000);
  EXPECT_EQ(result["model"], "KV5310");
  EXPECT_EQ(sim_.Flash(), before) << "nothing erased or written";
}

TEST_F(FlashLook, CheckFailsClearlyWithoutTheRightUnit) {
  // This code makes the simulator a KV5320, while the program expects a KV5310 unless --model says
  // otherwise.
  Start(1024);
  const std::string path = File("fw.hex", 0x1000, Pattern(256, 4));
  const ProgramRun wrongModel = Kv5300({"flash", "check", "--port", sim_.Path(), path});
  EXPECT_EQ(wrongModel.status, 1);
  EXPECT_NE(wrongModel.err.find("the controller is a KV5320, not a KV5310"), std::string::npos) << wrongModel.err;
  // The model is given correctly here, which leaves the missing file as the cause of the failure.
  const ProgramRun missing = Kv5300({"flash", "check", "--port", sim_.Path(), "--model", "KV5320", path + ".none"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(path + ".none"), std::string::npos) << missing.err;
  EXPECT_EQ(Kv5300({"flash", "check", "--port", sim_.Path()}).status, 2) << "no files";
  EXPECT_EQ(Kv5300({"flash", "check", "--model", "KV9", path}).status, 2);
}

TEST_F(FlashLook, InfoNamesThePartTheBootloaderAndTheBlankSectors) {
  Start(1024);
  // Sixteen bytes are enough to put a whole sector in use; this address lies in sector 1.
  Hold(0x1000, Pattern(16, 5));
  Hold(0x78000, Pattern(16, 6));  // sector 22, the first of the 4 kB ones after the 32 kB sectors
  const ProgramRun text = Kv5300({"flash", "info", "--port", sim_.Path()});
  EXPECT_EQ(text.status, 0) << text.err;
  // The whole output is compared. Blank 0, 2-21 and 23-26 are 25 sectors, and with 1 and 22 in use
  // that makes the 27 counted in the JSON below.
  EXPECT_EQ(text.out,
            "part id: 196389 (KV5320)\nbootloader: 2.12\nblank sectors: 0, 2-21, 23-26\nsectors in use: 1, 22\n");

  const ProgramRun json = Kv5300({"flash", "info", "--port", sim_.Path(), "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json result = nlohmann::json::parse(json.out);
  EXPECT_EQ(result["partId"], 196389);
  EXPECT_EQ(result["bootloader"]["minor"], 12);
  ASSERT_EQ(result["sectors"].size(), 27u);
  EXPECT_EQ(result["sectors"][22]["start"], 0x78000);
  EXPECT_FALSE(result["sectors"][22]["blank"]);
  EXPECT_TRUE(result["sectors"][26]["blank"]);

  // With the simulator stopped nothing answers on its path. In JSON form the failure is still
  // reported on stdout, with the stage it happened in.
  sim_.Stop();
  const ProgramRun gone = Kv5300({"flash", "info", "--port", sim_.Path(), "--json"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(nlohmann::json::parse(gone.out)["failure"]["stage"], "connect") << gone.out;
}

}  // namespace
