// The texts a programming run shows: progress lines by code and failure texts by stage and status.
#include <gtest/gtest.h>

#include "flash_tool/programming/job_texts.h"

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
  struct Case {
    std::uintptr_t stage;
    std::intptr_t status;
    const char* text;
  };
  // The same status reads differently by stage: -2 is a COM port error at 0, a failed connect at
  // 3, and empty at the unlisted stage 7.
  const Case cases[] = {
      {0, -3, "Could not connect at baudrate (connecting)"},
      {0, -2, "COM port error (connecting)"},
      {0, -7, "Unknown error occurred (connecting)"},
      {1, -10, "Unknown error occurred (erasing)"},
      {1, -15, "Unable to open hex file (erasing)"},
      {1, 2, "Unknown error occurred (erasing)"},
      {2, -11, "Incorrect checksum in hex file (programming)"},
      {2, -14, "Error filling memory (programming)"},
      {2, -23, "Error executing JIT module (programming)"},
      {3, -2, "Failed to connect to comm port (verifyinging)"},
      {3, -17, "Failed to verify programming (verifying)"},
      {3, -20, "Cancelled (verifying)"},
      {7, -2, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureText(c.stage, c.status), c.text) << c.stage << " " << c.status;
}

TEST(JobTexts, EveryBoxOfTheFlashToolHasItsCaption) { EXPECT_STREQ(IspBoxCaption, "KV5300_ISP"); }

}  // namespace
