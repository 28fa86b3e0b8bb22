// The flash tool window as the tests open it: offscreen, every message box recorded instead of shown,
// every file dialog answered by the test, initialised and on screen.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <deque>
#include <memory>
#include <string>

#include "flash_tool/isp_control_ids.h"
#include "flash_tool/window/isp_dialog.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/recording_boxes.h"

namespace isp_window_test {

namespace id = IspControlId;

class IspWindowTest : public ::testing::Test {
 protected:
  IspWindowTest() {
    testing_support::TestApplication();
    dialogs::SetApplicationTitle("kv5300_isp");
  }

  IspDialog& OpenWindow() {
    window = std::make_unique<IspDialog>();
    // Each Browse takes the next answer ("" cancels) and records the filters it was given.
    window->SetFileChooser([this](const std::vector<BrowseFilter>& filters) {
      browsedFilters.push_back(&filters);
      if (answers.empty()) return std::string();
      std::string answer = answers.front();
      answers.pop_front();
      return answer;
    });
    window->InitDialog();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *window;
  }

  QWidget* Control(int control) { return window->ControlsById().Widget(control); }
  dialogs::Controls& Controls() { return window->ControlsById(); }
  void Click(int control) { window->SendCommand(control); }

  testing_support::RecordingBoxes boxes;
  std::deque<std::string> answers;
  std::vector<const std::vector<BrowseFilter>*> browsedFilters;
  std::unique_ptr<IspDialog> window;
};

}  // namespace isp_window_test
