// LOGO.HEX read back by srec_cat, an Intel HEX reader from outside the project: the image bytes and
// their addresses must be exactly what the builder was given.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/posting.h"
#include "flash_tool/job_messages.h"
#include "flash_tool/logo/logo_image.h"
#include "flash_tool/logo/logo_worker.h"
#include "tests/flash_tool/logo/logo_test_support.h"
#include "tests/support/child_program.h"

namespace {

bool HaveSrecord() {
  return !testing_support::FindOnPath("srec_cat").empty() && !testing_support::FindOnPath("srec_info").empty();
}

// The tool's output and errors, and whether it exited with status 0.
std::pair<bool, std::string> RunTool(const std::vector<std::string>& arguments) {
  const testing_support::ProgramRun run = testing_support::RunProgram(arguments);
  return {run.finished && run.status == 0, run.out + run.err};
}

TEST(SrecReadbackTest, ImageBytesAndAddressesMatchWhatTheBuilderWasGiven) {
  if (!HaveSrecord()) GTEST_SKIP() << "srec_cat (package srecord) is not installed";
  logo_test::TempDir dir;
  // Logos with printer commands at both ends, one empty slot, and an image that ends in a short record.
  const logo_test::Bytes first = logo_test::With(logo_test::Filler(1000), 0, {0x1B, '@', 0x1B, 'J', 9});
  const logo_test::Bytes third = logo_test::With(logo_test::Filler(333), -3, {0x1B, 'j', 2});
  logo_test::WriteFile(dir.Path("FIRST.PRN"), first);
  logo_test::WriteFile(dir.Path("THIRD.PRN"), third);

  const std::vector<std::pair<ModelCode, unsigned>> models = {{isp::ModelKV5310, 0x28000}, {isp::ModelKV5320, 0x58000}};
  for (const auto& [model, base] : models) {
    SCOPED_TRACE(model);
    dialogs::MessageQueue window;
    LogoJob job;
    job.window = &window;
    job.modelCode = model;
    job.logoPaths[0] = dir.Path("FIRST.PRN");
    job.logoPaths[2] = dir.Path("THIRD.PRN");
    job.outputPath = dir.Path("LOGO.HEX");
    LogoWorker(&job);
    ASSERT_EQ(window.TryTake()->wParam, JobDoneConversion) << job.errorText;

    std::vector<std::uint8_t> given;
    std::string error;
    ASSERT_TRUE(BuildLogoImage(job.logoPaths, given, error)) << error;
    ASSERT_EQ(given.size(), 128u + 8u + 1000u + 8u + 333u);

    char range[64];
    std::snprintf(range, sizeof range, "Data:   %06X - %06X", base, base + static_cast<unsigned>(given.size()) - 1);
    const auto [infoRan, info] = RunTool({"srec_info", dir.Path("LOGO.HEX"), "-intel"});
    EXPECT_TRUE(infoRan) << info;
    EXPECT_NE(info.find(range), std::string::npos) << info;

    char offset[32];
    std::snprintf(offset, sizeof offset, "-0x%X", base);
    const auto [catRan, cat] = RunTool(
        {"srec_cat", dir.Path("LOGO.HEX"), "-intel", "-offset", offset, "-o", dir.Path("IMAGE.BIN"), "-binary"});
    ASSERT_TRUE(catRan) << cat;
    EXPECT_EQ(logo_test::ReadFile(dir.Path("IMAGE.BIN")), given);
  }
}

}  // namespace
