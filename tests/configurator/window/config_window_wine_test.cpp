// The Windows configuration window end to end under wine: the window as the program opens it, with
// its real start-up box (captured on screen, then answered), on COM1, which scripts/test-windows maps
// to the Linux printer simulator's pseudo-terminal (KV5300_WINE_PRINTER_PORT); Read All shows the
// simulator's registers, Write All's values come back in the next Read All, and the screen with the
// filled window is captured. Skipped without the simulator or a display.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "configurator/link/printer_link.h"
#include "configurator/settings/control_ids.h"
#include "configurator/window/config_dialog.h"
#include "tests/support/opened_window.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/screen_capture.h"
#include "tests/support/wait_until.h"

namespace {

using Window = testing_support::OpenedWindow<ConfigDialog>;

std::string ScreenshotFolder() {
  const std::filesystem::path folder(KV5300_SCREENSHOTS);
  std::filesystem::create_directories(folder);
  return folder.string();
}

// The text of a box's static controls, and the box answered with OK once its screen was captured.
std::string CaptureAndAnswer(HWND box) {
  testing_support::WaitUntil([box] { return GetUpdateRect(box, nullptr, FALSE) == FALSE; });
  testing_support::CaptureScreen(ScreenshotFolder(), "config_startup_box_wine");
  std::string texts;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM parameter) -> BOOL {
        char name[16] = {};
        char text[256] = {};
        GetClassNameA(child, name, sizeof name);
        if (std::string(name) == "Static" && GetWindowTextA(child, text, sizeof text) > 0)
          *reinterpret_cast<std::string*>(parameter) += text;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  return texts;
}

TEST(ConfigWindowWine, StartupBoxThenReadAllAndWriteAllOnCom1) {
  const char* port = std::getenv("KV5300_WINE_PRINTER_PORT");
  if (port == nullptr || std::string(port) != "COM1") GTEST_SKIP() << "no printer simulator on COM1";
  dialogs::SetApplicationTitle("kv5300_config_app");
  PrinterLink::Reset();
  testing_support::RecordingBoxes boxes;  // installed by the body, once the start-up box is gone
  Window window;
  // The start-up box as the program shows it, found by its caption from another thread.
  dialogs::ToolkitMessageBoxes realBoxes(&window);
  dialogs::InstallMessageBoxes(&realBoxes);
  std::string startupText;
  std::atomic<bool> opened{false};
  std::thread answering([&] {
    HWND box = nullptr;
    testing_support::WaitUntil(
        [&] {
          box = FindWindowW(L"#32770", L"KORVELINE");
          return opened || (box != nullptr && IsWindowVisible(box));
        },
        std::chrono::seconds(60));
    if (box != nullptr && !opened) startupText = CaptureAndAnswer(box);
  });
  const int result = window.Run([&](ConfigDialog& w) {
    opened = true;
    dialogs::InstallMessageBoxes(&boxes);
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
    testing_support::CaptureScreen(ScreenshotFolder(), "config_window_wine");
  });
  opened = true;
  answering.join();
  dialogs::InstallMessageBoxes(nullptr);
  if (result == -1 && !window.BodyRan()) GTEST_SKIP() << "no display for the window";
  EXPECT_EQ(startupText, "Usb offline, assuming COM1:");
  PrinterLink::Reset();
}

}  // namespace
