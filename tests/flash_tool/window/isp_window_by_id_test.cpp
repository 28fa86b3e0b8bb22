// The flash tool window opened as the program opens it and driven by control ids through the Qt-free
// dialog API, so the same bodies run on Qt (offscreen) and on Win32 (under wine): the start state,
// the lists, Browse through the window's file chooser, and the mode radios.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "flash_tool/handlers/browse_rows.h"
#include "flash_tool/isp_control_ids.h"
#include "flash_tool/window/isp_dialog.h"
#include "flash_tool/window/isp_version.h"
#include "tests/support/opened_window.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/toolkit_test_support.h"

namespace {

namespace id = IspControlId;
using Window = testing_support::OpenedWindow<IspDialog>;

// Drives the window by control id only and touches no Qt type, so each check goes through Controls
// or SendCommand. A test queues its file answers, then hands WhileOpen a body that runs while the
// window is open; the chooser installed there takes one answer per Browse and notes the filter
// list it was given. WhileOpen returns false when there was no display, and the test then skips
// itself. Checks on what was recorded come after that, since the record outlives the window.
class IspWindowByIdTest : public ::testing::Test {
 protected:
  // Runs before each test body, so the toolkit is started and the title set by the time WhileOpen
  // constructs its window.
  IspWindowByIdTest() {
    testing_support::StartToolkit();
    dialogs::SetApplicationTitle("kv5300_isp");
  }

  // Opens the window, runs body in it, closes it; false when the toolkit has no display for it.
  bool WhileOpen(const std::function<void(IspDialog&)>& body) {
    Window window;
    window.SetFileChooser([this](const std::vector<BrowseFilter>& filters) {
      // Keeps the address of the list, not a copy, so a test can tell which of the shared filter
      // lists a Browse row passed.
      browsedFilters.push_back(&filters);
      // With no answer queued a Browse counts as cancelled, the same as a queued empty string.
      if (answers.empty()) return std::string();
      std::string answer = answers.front();
      answers.pop_front();
      return answer;
    });
    const int result = window.Run(body);
    // A result of -1 means no display only if the body never ran; in any other case a body that
    // did not run fails the expectation below instead of skipping the test.
    if (result == -1 && !window.BodyRan()) return false;
    EXPECT_TRUE(window.BodyRan());
    return true;
  }

  testing_support::RecordingBoxes boxes;
  std::deque<std::string> answers;
  std::vector<const std::vector<BrowseFilter>*> browsedFilters;
};

TEST_F(IspWindowByIdTest, StartStateAndLists) {
  const bool opened = WhileOpen([&](IspDialog& window) {
    dialogs::Controls& controls = window.ControlsById();
    for (int control : {1003, 1004, 1036, 1011, 1012, 1013, 1014, 1015, 1021, 1022, 1023, 1024, 1025})
      EXPECT_FALSE(controls.IsVisible(control)) << control;
    for (int control : {1035, 1037, 1001, 1009, 1010, 1018, 1019, 1020, 1005})
      EXPECT_FALSE(controls.IsEnabled(control)) << control;
    for (int control : {1039, 1002, 1000, 1016, 1017, 1026, 1028, 1031, 1040, 1041, 1, 2})
      EXPECT_TRUE(controls.IsEnabled(control)) << control;
    EXPECT_EQ(controls.CheckState(id::HeaderFileMode), 0);
    EXPECT_EQ(controls.CheckState(id::LogoMode), 0);
    for (int edit : {id::Firmware, id::Fonts, id::Headers}) EXPECT_EQ(controls.Text(edit), "") << edit;

    const std::vector<std::pair<int, std::vector<std::string>>> lists = {{id::BaudRate, {"9600", "19200", "38400"}},
                                                                         {id::ComPort, {"1", "2", "3", "4"}},
                                                                         {id::Model, {"KV5310", "KV5320"}}};
    for (const auto& [list, entries] : lists) {
      std::vector<std::string> shown;
      shown.reserve(entries.size());
      for (int i = 0; i < controls.ListCount(list); ++i) shown.push_back(controls.ListEntry(list, i));
      EXPECT_EQ(shown, entries) << list;
    }
    EXPECT_EQ(controls.Text(id::BaudRate), "38400");
    EXPECT_EQ(controls.Text(id::ComPort), "1");
    EXPECT_EQ(controls.Text(id::Model), "KV5310");
  });
  if (!opened) GTEST_SKIP() << "no display for the window";
}

TEST_F(IspWindowByIdTest, BrowseFillsItsRowAndTheModeRadiosAgreeWithTheControlsAfterIt) {
  // Taken in order: the firmware Browse gets the first path, the first Logo1 Browse the empty
  // string, the second Logo1 Browse the last path.
  answers = {"/hex/firmware.hex", "", "/logos/FIRST.PRN"};
  const bool opened = WhileOpen([&](IspDialog& window) {
    dialogs::Controls& controls = window.ControlsById();
    window.SendCommand(id::FirmwareBrowse);
    EXPECT_EQ(controls.Text(id::Firmware), "/hex/firmware.hex");

    controls.SetText(id::Headers, "/hex/headers.hex");
    controls.SetCheckState(id::LogoMode, 1);  // as the radio's click leaves it
    window.SendCommand(id::LogoMode);
    EXPECT_TRUE(controls.IsEnabled(id::ConvertLogos));
    EXPECT_FALSE(controls.IsEnabled(id::LoadAll));
    controls.SetText(id::Logo1, "/logos/KEPT.PRN");
    window.SendCommand(id::Logo1Browse);  // cancelled: changes nothing
    EXPECT_EQ(controls.Text(id::Logo1), "/logos/KEPT.PRN");
    window.SendCommand(id::Logo1Browse);
    EXPECT_EQ(controls.Text(id::Logo1), "/logos/FIRST.PRN");

    // No real click happens here, so the test clears the old radio itself before it sets the other
    // and sends that one's command.
    controls.SetCheckState(id::LogoMode, 0);
    controls.SetCheckState(id::HeaderFileMode, 1);
    window.SendCommand(id::HeaderFileMode);
    for (int control : {id::Headers, id::HeadersBrowse, id::LoadAll})
      EXPECT_TRUE(controls.IsEnabled(control)) << control;
    for (int control : {id::Logo1, id::Logo1Browse, id::ConvertLogos})
      EXPECT_FALSE(controls.IsEnabled(control)) << control;
    EXPECT_EQ(controls.Text(id::Headers), "/hex/headers.hex");
  });
  if (!opened) GTEST_SKIP() << "no display for the window";
  // Three, not two: the cancelled Browse also opened the chooser. This stands after the skip
  // because without a display nothing was recorded.
  ASSERT_EQ(browsedFilters.size(), 3u);
  EXPECT_EQ(browsedFilters[0], &HexFilters);
  EXPECT_EQ(browsedFilters[1], &PrnFilters);
}

}  // namespace
