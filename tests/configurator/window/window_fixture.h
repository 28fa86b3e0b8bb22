// The configuration window as the tests open it: offscreen, with every message box recorded instead
// of shown, initialised and on screen.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "configurator/link/printer_link.h"
#include "configurator/window/config_dialog.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/recording_boxes.h"

namespace testing_support {

class ConfigWindowTest : public ::testing::Test {
 public:
  ConfigWindowTest() {
    TestApplication();
    dialogs::SetApplicationTitle("kv5300_config_app");
  }
  ~ConfigWindowTest() override { PrinterLink::Reset(); }

  ConfigDialog& OpenWindow() {
    PrinterLink::Reset();
    window = std::make_unique<ConfigDialog>();
    window->InitDialog();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *window;
  }

  QWidget* Control(int id) { return window->ControlsById().Widget(id); }
  dialogs::Controls& Controls() { return window->ControlsById(); }

  RecordingBoxes boxes;
  std::unique_ptr<ConfigDialog> window;
};

}  // namespace testing_support
