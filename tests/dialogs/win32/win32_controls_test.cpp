// Controls by id on the real Win32 controls: the cases every toolkit's form passes
// (tests/dialogs/controls_cases.h), run inside the open dialog, where the controls exist.
#include "dialogs/win32/win32_controls.h"

#include <gtest/gtest.h>

#include "dialogs/win32/win32_dialog.h"
#include "tests/dialogs/controls_cases.h"
#include "tests/dialogs/win32/win32_test_support.h"

namespace {

using namespace dialogs;
using namespace controls_cases;

// Runs one shared case inside the RunOpen callback, while the window and its controls exist. A
// case is passed by name as a plain function taking Controls&. The flag is set after the body
// returns and checked once the dialog is gone, so a callback that was never called fails instead
// of passing without a single check.
void RunOnOpenControls(void (*body)(Controls&)) {
  KV5300_SKIP_WITHOUT_DISPLAY();
  win32_testing::TestDialog dialog(ControlsFixture());
  bool ran = false;
  win32_testing::RunOpen(dialog, [&] {
    body(dialog.ControlsById());
    ran = true;
  });
  EXPECT_TRUE(ran);
}

TEST(Win32Controls, ListsKeepNoSelectionWhileFilledAndSortWhenAsked) {
  RunOnOpenControls(ListsKeepNoSelectionWhileFilledAndSortWhenAsked);
}

TEST(Win32Controls, RadioGroupsFollowTheTemplateAndCanBeCleared) {
  RunOnOpenControls(RadioGroupsFollowTheTemplateAndCanBeCleared);
}

TEST(Win32Controls, ProgressStepsWrapAndClampAsTheCommonControl) {
  RunOnOpenControls(ProgressStepsWrapAndClampAsTheCommonControl);
}

TEST(Win32Controls, TextsChecksAndStatesByIdAndUnknownIdsAreEmpty) {
  RunOnOpenControls(TextsChecksAndStatesByIdAndUnknownIdsAreEmpty);
}

TEST(Win32Controls, TextsKeepTheirCharacters) { RunOnOpenControls(TextsKeepTheirCharacters); }

TEST(Win32Controls, TheCaretGoesToTheEndOfAnEditAndOfAComboField) {
  KV5300_SKIP_WITHOUT_DISPLAY();
  win32_testing::TestDialog dialog(ControlsFixture());
  win32_testing::RunOpen(dialog, [&] {
    Win32Controls& controls = dialog.ControlsById();
    controls.SetText(50, "C:\\firmware\\main.hex");
    controls.MoveCaretToEnd(50);
    DWORD start = 0, end = 0;
    // EM_GETSEL writes both ends of the selection through the pointers. Equal ends mean a bare
    // caret with nothing selected, and the path set above has 20 characters, so both must be 20.
    SendMessageW(static_cast<HWND>(controls.Control(50)), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 20u);
    EXPECT_EQ(end, 20u);

    controls.SetText(20, "typed");
    controls.MoveCaretToEnd(20);
    // The combo message packs the range into one result, start in the low word and end in the high
    // word; "typed" gives 5 and 5.
    const LRESULT selection = SendMessageW(static_cast<HWND>(controls.Control(20)), CB_GETEDITSEL, 0, 0);
    EXPECT_EQ(LOWORD(selection), 5);
    EXPECT_EQ(HIWORD(selection), 5);
  });
}

// Needs no display check because the dialog is never opened. The text set here is dropped rather
// than kept for later: reading it back gives "", not "x".
TEST(Win32Controls, EveryIdIsUnknownWhileTheDialogIsNotOpen) {
  win32_testing::TestDialog dialog(ControlsFixture());
  Controls& controls = dialog.ControlsById();
  controls.SetText(50, "x");
  EXPECT_EQ(controls.Text(50), "");
  EXPECT_FALSE(controls.IsVisible(50));
  EXPECT_EQ(controls.ListSelection(20), -1);
}

}  // namespace
