// The Windows configuration window end to end under wine: the window as the program opens it, on
// COM1, which scripts/test-windows maps to the Linux printer simulator's pseudo-terminal
// (KV5300_WINE_PRINTER_PORT); Read All shows the simulator's registers, Write All's values come back
// in the next Read All, and the screen with the filled window is captured. Skipped without the
// simulator or a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "configurator/link/printer_link.h"
#include "configurator/settings/control_ids.h"
#include "configurator/window/config_dialog.h"
#include "tests/support/opened_window.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/screen_capture.h"

namespace {

using Window = testing_support::OpenedWindow<ConfigDialog>;

TEST(ConfigWindowWine, StartupBoxThenReadAllAndWriteAllOnCom1) {
  const char* port = std::getenv("KV5300_WINE_PRINTER_PORT");
  if (port == nullptr || std::string(port) != "COM1") GTEST_SKIP() << "no printer simulator on COM1";
  dialogs::SetApplicationTitle("kv5300_config_app");
  PrinterLink::Reset();
  testing_support::RecordingBoxes boxes;
  std::vector<std::string> atStart;
  Window window;
  const int result = window.Run([&](ConfigDialog& w) {
    atStart = boxes.Texts();
    boxes.boxes.clear();
    dialogs::Controls& controls = w.ControlsById();
    w.SendCommand(ControlIds::ReadAllCommand);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
    EXPECT_EQ(controls.ProgressPosition(ControlIds::ProgressBar), 120);
    EXPECT_EQ(controls.Text(1000), "5");
    EXPECT_EQ(controls.Text(1002), "3");
    EXPECT_EQ(controls.Text(1011), "Standard");
    EXPECT_EQ(controls.Text(1015), "OCR");
    EXPECT_EQ(controls.CheckState(ControlIds::DisableJournalPrintingCheck), 1);

    controls.SetText(1000, "7");
    controls.SetListSelection(1015, 9);  // Large Italic
    w.SendCommand(ControlIds::WriteAllCommand);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
    controls.SetText(1000, "");
    controls.SetListSelection(1015, 0);
    w.SendCommand(ControlIds::ReadAllCommand);
    EXPECT_EQ(controls.Text(1000), "7");
    EXPECT_EQ(controls.Text(1015), "Large Italic");

    for (int round = 0; round < 20; ++round) w.PumpPostedMessages();  // painted before the capture
    const std::filesystem::path folder(KV5300_SCREENSHOTS);
    std::filesystem::create_directories(folder);
    testing_support::CaptureScreen(folder.string(), "config_window_wine");
  });
  if (result == -1 && !window.BodyRan()) GTEST_SKIP() << "no display for the window";
  EXPECT_EQ(atStart, (std::vector<std::string>{"Usb offline, assuming COM1:"}));
  ASSERT_FALSE(boxes.boxes.empty() && atStart.empty());
  PrinterLink::Reset();
}

}  // namespace
