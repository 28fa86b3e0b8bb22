// The check of a run's HEX files before anything is sent: every kind of bad file is refused with the
// row's name, the path, the line and the reason, and a FIFO, a device or a folder is refused without
// being opened (opening a FIFO would wait for a writer).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "flash_tool/programming/flash_plan.h"
#include "isp/model_codes.h"
#include "tests/flash_tool/logo/logo_test_support.h"
#include "tests/isp/hex_fixture.h"

namespace {

TEST(FlashPlan, RefusesEveryBadFileAndNamesItsRowPathLineAndReason) {
  logo_test::TempDir dir;
  const std::string good = isp_test::WriteFile(dir.Path("good.hex"), isp_test::HexText(0x2000, {1, 2, 3, 4}));
  std::string badChecksum = isp_test::HexText(0x2000, {1, 2, 3, 4});
  badChecksum[badChecksum.find("\r\n", badChecksum.find("\r\n") + 2) - 1] ^= 1;  // line 2's checksum
  isp_test::WriteFile(dir.Path("checksum.hex"), badChecksum);
  isp_test::WriteFile(dir.Path("garbage.hex"), "this is no HEX file\n");
  isp_test::WriteFile(dir.Path("empty.hex"), ":00000001FF\r\n");
  isp_test::WriteFile(dir.Path("outside.hex"), isp_test::HexText(0x7FFF0, {1, 2}));
  std::filesystem::create_directory(dir.Path("folder.hex"));

  struct Case {
    std::string label, path;
    std::vector<std::string> said;  // parts of the error, in no order
    std::int32_t status;
  };
  std::vector<Case> cases = {
      {"Firmware", dir.Path("checksum.hex"), {"Firmware file ", "checksum.hex", "line 2", "checksum"}, -11},
      {"Fonts", dir.Path("garbage.hex"), {"Fonts file ", "garbage.hex", "line 1", "':'"}, -11},
      {"Headers", dir.Path("empty.hex"), {"Headers file ", "empty.hex", "no data records"}, -11},
      {"Firmware", dir.Path("outside.hex"), {"Firmware file ", "outside.hex", "outside the flash of the KV5310"}, -5},
      {"Headers", dir.Path("missing.hex"), {"Headers file ", "missing.hex", "cannot open", "No such file"}, -15},
      {"Firmware", dir.Path("folder.hex"), {"Firmware file ", "folder.hex is a folder, not a HEX file"}, -15},
  };
#ifndef _WIN32
  // Windows has neither FIFOs in its file system nor device nodes.
  ASSERT_EQ(::mkfifo(dir.Path("fifo.hex").c_str(), 0600), 0);
  cases.push_back({"Fonts", dir.Path("fifo.hex"), {"Fonts file ", "fifo.hex is a FIFO, not a HEX file"}, -15});
  cases.push_back({"Headers", "/dev/null", {"Headers file /dev/null is a device, not a HEX file"}, -15});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<FlashFilePlan> plans;
    std::string error;
    std::int32_t status = 0;
    // The good file first: the bad one is found wherever it stands.
    EXPECT_FALSE(PlanFlashFiles({{"Fonts", good}, {c.label, c.path}}, isp::ModelKV5310, plans, error, status));
    for (const std::string& part : c.said) EXPECT_NE(error.find(part), std::string::npos) << part << " in " << error;
    EXPECT_EQ(status, c.status);
  }

  std::vector<FlashFilePlan> plans;
  std::string error;
  std::int32_t status = 0;
  ASSERT_TRUE(PlanFlashFiles({{"Firmware", good}}, isp::ModelKV5310, plans, error, status)) << error;
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].dataBytes, 4u);
}

// Files of one run may share a sector but not an address: a byte two files give two values could
// hold only one of them at the end. The plan says what the library will report for files that share
// a sector: the later file's program writes the earlier file's bytes there again, in its chunks.
TEST(FlashPlan, FilesOfARunMayShareSectorsButNotBytes) {
  logo_test::TempDir dir;
  auto file = [&](const std::string& name, std::uint32_t at, const std::vector<std::uint8_t>& bytes) {
    return isp_test::WriteFile(dir.Path(name), isp_test::HexText(at, bytes));
  };
  const std::vector<std::uint8_t> firmwareBytes = isp_test::Pattern(0x800, 1);
  const std::string firmware = file("fw.hex", 0x0, firmwareBytes);
  const std::string fonts = file("fonts.hex", 0x800, isp_test::Pattern(0x100, 2));
  const std::string headers = file("headers.hex", 0x28000, isp_test::Pattern(0x300, 3));
  // The firmware's own bytes again: no conflict.
  std::vector<std::uint8_t> again(firmwareBytes.begin() + 0x7F0, firmwareBytes.end());
  const std::string repeating = file("repeating.hex", 0x7F0, again);
  again[5] ^= 0x40;
  const std::string conflicting = file("conflicting.hex", 0x7F0, again);

  std::vector<FlashFilePlan> plans;
  std::string error;
  std::int32_t status = 0;
  ASSERT_TRUE(PlanFlashFiles({{"Firmware", firmware}, {"Fonts", fonts}, {"Headers", headers}}, isp::ModelKV5310, plans,
                             error, status))
      << error;
  ASSERT_EQ(plans.size(), 3u);
  EXPECT_EQ(plans[0].chunks, (std::vector<std::uint32_t>{0x0}));
  EXPECT_EQ(plans[1].sectors, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(plans[1].chunks, (std::vector<std::uint32_t>{0x0})) << "the fonts' chunk carries the firmware again";
  EXPECT_EQ(plans[1].dataBytes, 0x100u) << "of its own file";
  EXPECT_EQ(plans[2].chunks, (std::vector<std::uint32_t>{0x28000})) << "a sector of its own: as before";
  ASSERT_TRUE(PlanFlashFiles({{"Firmware", firmware}, {"Fonts", repeating}}, isp::ModelKV5310, plans, error, status))
      << error;

  // The third file against the first: the message names the one that gave the byte first.
  EXPECT_FALSE(PlanFlashFiles({{"Firmware", firmware}, {"Fonts", fonts}, {"Headers", conflicting}}, isp::ModelKV5310,
                              plans, error, status));
  char values[512];
  std::snprintf(values, sizeof values, "gives 0x%02X at 0x7F5, where the Firmware file %s gives 0x%02X", again[5],
                firmware.c_str(), firmwareBytes[0x7F5]);
  EXPECT_EQ(error, "Headers file " + conflicting + " " + values +
                       " (sector 0): one run cannot program both; correct one of the files");
  EXPECT_EQ(status, -5);
}

}  // namespace
