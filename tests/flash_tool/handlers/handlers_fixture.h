// Test fixture for the flash tool's handlers: a panel in the window's start state, the window's state
// bound to a message queue, a scripted library and a clock that does not sleep.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dialogs/memory_panel.h"
#include "dialogs/posting.h"
#include "flash_tool/handlers/isp_handlers.h"
#include "flash_tool/isp_control_ids.h"
#include "flash_tool/job_messages.h"
#include "platform/clock.h"
#include "tests/flash_tool/handlers/scripted_isp.h"
#include "tests/flash_tool/logo/logo_test_support.h"
#include "tests/isp/hex_fixture.h"
#include "tests/support/recording_boxes.h"

namespace handlers_test {

namespace id = IspControlId;

class NoPauseClock : public platform::Clock {
 public:
  std::uint32_t TickCount() override { return 0; }
  void SleepMs(std::uint32_t) override {}
};

// The box that refuses a row's path of more than 999 characters.
inline std::string PathTooLongBox(const std::string& row, const std::string& path) {
  return "The " + row + " path is longer than 999 characters; move the file to a folder with a shorter path: " + path;
}

// Template 102's states of the controls that the handlers change.
inline void ApplyStartState(dialogs::MemoryPanel& panel) {
  for (int control : {id::Logo1, id::Logo2, id::Logo3, id::ConvertLogos, id::Headers, id::HeadersBrowse,
                      id::LoadFirmware, id::LoadFonts, id::LoadHeaders}) {
    panel.SetEnabled(control, false);
  }
  for (int control = id::LogoBrowseFirst; control <= id::LogoBrowseLast; ++control) panel.SetEnabled(control, false);
  for (int control = id::LogoHiddenFirst; control <= id::LogoHiddenLast; ++control) panel.SetVisible(control, false);
  for (int control = 1021; control <= id::LogoBrowseLast; ++control) panel.SetVisible(control, false);
  for (int control : {id::LoadFirmware, id::LoadFonts, id::LoadHeaders}) panel.SetVisible(control, false);
}

class HandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InstallClock(&clock);
    InitIspWindow(panel, state, &window);
    ApplyStartState(panel);
  }
  void TearDown() override {
    isp.Release();
    EXPECT_TRUE(WaitForIspWorkers(state, 5000));
    platform::InstallClock(nullptr);
  }

  // Hands each posted message to its handler, as the window's loop does, up to and including the
  // next end message (WM_JOB_DONE or WM_JOB_FAILED), which it returns; its handler's outcome goes into
  // `outcome`.
  std::optional<dialogs::PostedMessage> HandleUntilEnd() {
    for (;;) {
      const auto m = window.Take(5000);
      if (!m) return m;
      switch (m->message) {
        case WM_JOB_PROGRESS: OnJobProgress(panel, m->wParam, m->lParam); break;
        case WM_JOB_DONE: outcome = OnJobDone(panel, state, m->wParam); return m;
        case WM_JOB_FAILED: outcome = OnJobFailed(panel, state, m->wParam, m->lParam); return m;
        default: break;
      }
    }
  }

  // A small valid HEX file in the test's folder; Load All reads every file before a run starts.
  std::string HexPath(const std::string& name) {
    return isp_test::WriteFile(files.Path(name), isp_test::HexText(0x2000, {1, 2, 3, 4}));
  }

  logo_test::TempDir files;
  NoPauseClock clock;
  ScriptedIsp isp;
  dialogs::MessageQueue window;
  dialogs::MemoryPanel panel;
  IspWindowState state;
  JobOutcome outcome;
  testing_support::RecordingBoxes boxes;
};

}  // namespace handlers_test
