// The texts a programming run shows: progress lines by code, and failure texts by stage and status as
// the failure table gives them.
#include <gtest/gtest.h>

#include "flash_tool/programming/job_texts.h"
#include "tests/flash_tool/handlers/failure_table.h"

namespace {

// Pins the shown strings exactly: a progress line is picked by its code with the value formatted
// in, a failure text by stage and status together.
TEST(JobTexts, ProgressLines) {
  EXPECT_EQ(ProgressText(1, 12), "erasing block 12");
  EXPECT_EQ(ProgressText(1, -1), "erasing block -1");
  // Addresses are printed in lowercase hex, right-aligned to eight columns: 0x8000 gets four
  // spaces of padding after the separating one, 0x7c000 three, and 0x12345678 fills the field.
  EXPECT_EQ(ProgressText(3, 0x8000), "programming address:     8000");
  EXPECT_EQ(ProgressText(6, 0x7c000), "verifying address:    7c000");
  EXPECT_EQ(ProgressText(6, 0x12345678), "verifying address: 12345678");
  EXPECT_EQ(ProgressText(2, 5), "");
}

TEST(JobTexts, FailureTextByStageAndStatus) {
  for (const failure_table::FailureRow& row : failure_table::FailureTable) {
    for (std::uintptr_t stage = 0; stage <= 3; ++stage) {
      EXPECT_EQ(FailureText(stage, row.status), failure_table::Text(stage, row.status)) << stage << " " << row.status;
    }
  }
  // No stage beyond verifying has a text.
  EXPECT_EQ(FailureText(4, -20), "");
  EXPECT_EQ(FailureText(7, -2), "");
}

TEST(JobTexts, EveryBoxOfTheFlashToolHasItsCaption) { EXPECT_STREQ(IspBoxCaption, "KV5300_ISP"); }

}  // namespace
