// The window's answers to its three job messages on a panel: every cell of the failure table (the one
// copy of it, failure_table.h, that the other tests' failure texts come from), the progress texts, each
// kind of end, and a conversion that failed.
#include <string>
#include <vector>

#include "tests/flash_tool/handlers/failure_table.h"
#include "tests/flash_tool/handlers/handlers_fixture.h"
#include "tests/flash_tool/logo/logo_test_support.h"

namespace handlers_test {
namespace {

using JobMessagesTest = HandlersTest;

using failure_table::FailureRow;
using failure_table::FailureTable;
using failure_table::OtherStatusText;

// Runs the full grid, each table row against stages 0 to 3. A row holds one text per stage, and a
// null entry means the status has no wording of its own there, so the expected text falls back to
// OtherStatusText for that same stage.
TEST_F(JobMessagesTest, FailureShowsTheTextOfItsStageAndStatusAndEnablesLoadAll) {
  for (const FailureRow& row : FailureTable) {
    for (dialogs::WParam stage = 0; stage <= 3; ++stage) {
      SCOPED_TRACE("stage " + std::to_string(stage) + " status " + std::to_string(row.status));
      // The recorded boxes pile up across calls, so they are emptied here; otherwise the count of
      // one below would fail from the second pass on.
      boxes.boxes.clear();
      // LoadAll starts off so that finding it on afterwards proves OnJobFailed turned it on.
      panel.SetEnabled(id::LoadAll, false);
      panel.SetCheckState(id::LogoMode, 1);
      const JobOutcome failed = OnJobFailed(panel, state, stage, row.status);
      // An ASSERT, because the lines below index the first box and must not run on an empty list.
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.boxes[0].text, row.texts[stage] ? row.texts[stage] : OtherStatusText[stage]);
      EXPECT_FALSE(failed.completed);
      EXPECT_EQ(failed.boxText, boxes.boxes[0].text);
      EXPECT_EQ(failed.statusText, "Failed - check pwr, switches, cables, entries?");
      EXPECT_EQ(boxes.boxes[0].caption, "KV5300_ISP");
      EXPECT_EQ(boxes.boxes[0].icon, dialogs::BoxIcon::Exclamation);
      EXPECT_EQ(panel.Text(id::Status), "Failed - check pwr, switches, cables, entries?");
      EXPECT_TRUE(panel.IsEnabled(id::LoadAll));
      EXPECT_EQ(panel.CheckState(id::LogoMode), 1) << "the radio buttons keep their states";
    }
  }
}

// Stage 7 lies past the four stages with texts. Only the box and boxText drop out; the status line
// and LoadAll end up as for any other failure.
TEST_F(JobMessagesTest, FailureOfAStageBeyondVerifyingShowsNoBoxButEndsTheRunAlike) {
  panel.SetEnabled(id::LoadAll, false);
  const JobOutcome failed = OnJobFailed(panel, state, 7, -2);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(failed.boxText, "");
  EXPECT_EQ(failed.statusText, "Failed - check pwr, switches, cables, entries?");
  EXPECT_EQ(panel.Text(id::Status), "Failed - check pwr, switches, cables, entries?");
  EXPECT_TRUE(panel.IsEnabled(id::LoadAll));
}

TEST_F(JobMessagesTest, ProgressTextsByCode) {
  // Code 1 prints its value in decimal, codes 3 and 6 in lower-case hex without a prefix.
  // Addresses are right-aligned: spaces and digits after the colon make nine characters, so 0x8000
  // gets five spaces and 0x7c000 four.
  const std::vector<std::tuple<dialogs::WParam, dialogs::LParam, std::string>> cases = {
      {1, 12, "erasing block 12"},
      {3, 0x8000, "programming address:     8000"},
      {6, 0x10, "verifying address:       10"},
      {6, 0x7c000, "verifying address:    7c000"},
      // Codes without a text of their own leave the line as it was.
      {2, 99, "before"},
      {0, 1, "before"},
      {7, 0x8000, "before"},
  };
  for (const auto& [code, value, text] : cases) {
    // A fresh marker for each case: without it, a code that leaves the line alone would show the
    // previous case's text.
    panel.SetText(id::Status, "before");
    OnJobProgress(panel, code, value);
    EXPECT_EQ(panel.Text(id::Status), text) << code << " " << value;
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

// The three ends differ in box text and in completed, which is false for w = 2 alone; the status
// text and the final panel state are the same for all.
TEST_F(JobMessagesTest, EndsShowTheirBoxSelectHeaderFileModeAndApplyItsRule) {
  struct Case {
    dialogs::WParam w;
    const char* box;
  };
  const Case cases[] = {{0, "Programming Complete"}, {1, "Conversion Complete"}, {2, "Thread Terminated"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("w " + std::to_string(c.w));
    // Must come before the overrides below, which set single controls away from the start state;
    // it also clears what the previous case left behind.
    ApplyStartState(panel);
    panel.SetEnabled(id::LoadAll, false);
    panel.SetEnabled(id::HeaderFileMode, c.w != 1);  // a conversion disables both radios
    panel.SetEnabled(id::LogoMode, c.w != 1);
    // Both marks start opposite to the result expected, so a handler that left them alone would
    // fail.
    panel.SetCheckState(id::HeaderFileMode, 0);
    panel.SetCheckState(id::LogoMode, 1);
    boxes.boxes.clear();

    const JobOutcome done = OnJobDone(panel, state, c.w);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.box});
    EXPECT_EQ(done.completed, c.w != 2);
    EXPECT_EQ(done.boxText, c.box);
    EXPECT_EQ(done.statusText, "Operation Complete");
    EXPECT_EQ(boxes.boxes[0].caption, "KV5300_ISP");
    EXPECT_EQ(panel.Text(id::Status), "Operation Complete");
    EXPECT_EQ(panel.CheckState(id::HeaderFileMode), 1);
    EXPECT_EQ(panel.CheckState(id::LogoMode), 0);
    EXPECT_TRUE(panel.IsEnabled(id::HeaderFileMode) && panel.IsEnabled(id::LogoMode));
    // The header-file rule: the mark on 1040 and the Headers row live agree, every logo control is off,
    // the hidden ones included.
    EXPECT_TRUE(panel.IsEnabled(id::LoadAll));
    EXPECT_TRUE(panel.IsEnabled(id::Headers));
    EXPECT_TRUE(panel.IsEnabled(id::HeadersBrowse));
    for (int control : {id::Logo1, id::Logo2, id::Logo3, id::ConvertLogos, 1013, 1018, 1020, 1024}) {
      EXPECT_FALSE(panel.IsEnabled(control)) << control;
    }
  }
}

TEST_F(JobMessagesTest, AFailureBoxAddsTheLibrarysDetailOnASecondLine) {
  struct Case {
    const char* detail;
    std::string box;
  };
  // The detail follows the stage's text after a newline; an empty detail adds no newline either.
  const Case cases[] = {
      {"/hex/fonts.hex: 'C 163840' answered 3 at 0x28000",
       "Error programming (programming)\n/hex/fonts.hex: 'C 163840' answered 3 at 0x28000"},
      {"", "Error programming (programming)"},
  };
  for (const Case& c : cases) {
    boxes.boxes.clear();
    // The detail travels through the shared state, not as an argument. Each case overwrites it, so
    // the empty one also proves that the earlier text does not linger.
    std::snprintf(state.program.failureDetail, sizeof state.program.failureDetail, "%s", c.detail);
    OnJobFailed(panel, state, StageProgram, -10);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.box});
    EXPECT_EQ(panel.Text(id::Status), "Failed - check pwr, switches, cables, entries?");
  }
}

TEST_F(JobMessagesTest, FailedConversionSaysWhyRestoresHeadersAndReturnsToLogoMode) {
  logo_test::TempDir dir;
  // Set before the conversion starts, because OnConvertLogos replaces this text with the output
  // path and the failure has to bring it back.
  panel.SetText(id::Headers, "/old/HEADERS.HEX");
  panel.SetCheckState(id::LogoMode, 1);
  OnLogoMode(panel);
  panel.SetText(id::Logo1, dir.Path("MISSING.PRN"));
  // True although MISSING.PRN was never created: the missing file is reported later, by the end
  // message, while Headers already names the LOGO.HEX to come.
  ASSERT_TRUE(OnConvertLogos(panel, state));
  EXPECT_EQ(panel.Text(id::Headers), dir.Path("LOGO.HEX"));

  // Handles the worker's messages up to the one that ends the job; outcome, checked below, is
  // filled on the way.
  const auto end = HandleUntilEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->wParam, JobDoneConversionFailed);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // Searches for the path and the reason separately, leaving the wording around them free.
  EXPECT_NE(boxes.boxes[0].text.find(dir.Path("MISSING.PRN")), std::string::npos) << boxes.boxes[0].text;
  EXPECT_NE(boxes.boxes[0].text.find("No such file"), std::string::npos) << boxes.boxes[0].text;
  EXPECT_EQ(boxes.boxes[0].caption, "KV5300_ISP");
  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(outcome.boxText, boxes.boxes[0].text);
  EXPECT_EQ(outcome.statusText, "Conversion failed - correct the logo files and convert again");
  EXPECT_EQ(outcome.logoHexPath, "");
  EXPECT_EQ(panel.Text(id::Headers), "/old/HEADERS.HEX");
  EXPECT_EQ(panel.CheckState(id::LogoMode), 1);
  EXPECT_EQ(panel.CheckState(id::HeaderFileMode), 0);
  for (int control : {id::ConvertLogos, id::Logo1, id::Logo1Browse, id::HeaderFileMode, id::LogoMode}) {
    EXPECT_TRUE(panel.IsEnabled(control)) << control;
  }
  // Unlike a failed programming run, which enables LoadAll, a failed conversion leaves it off
  // along with the header controls, as the panel is back in logo mode.
  for (int control : {id::Headers, id::HeadersBrowse, id::LoadAll}) EXPECT_FALSE(panel.IsEnabled(control)) << control;
  // The worker must have ended by now: only then is the check for a leftover LOGO.HEX conclusive,
  // and TempDir deletes the folder when the test returns.
  EXPECT_FALSE(state.logo.worker.Alive());
  EXPECT_FALSE(std::filesystem::exists(dir.Path("LOGO.HEX")));
}

}  // namespace
}  // namespace handlers_test
