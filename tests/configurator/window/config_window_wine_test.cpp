// The Windows configuration window end to end under wine: the window as the program opens it, with
// its real start-up box (captured on screen, then answered), on COM1, which scripts/test-windows maps
// to the Linux printer simulator's pseudo-terminal (KV5300_WINE_PRINTER_PORT); Read All shows the
// simulator's registers, Write All's values come back in the next Read All, and the screen with the
// filled window is captured; opening and closing the journal list by its key leaves its font, and Write
// All writes that font back. Skipped without the simulator or a display.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

// Takes the window's messages (keys through the dialog manager) until the condition holds.
bool PumpUntil(HWND dialog, const std::function<bool()>& condition) {
  return testing_support::WaitUntil(
      [&] {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
          if (!IsDialogMessageW(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
          }
        }
        return condition();
      },
      std::chrono::seconds(30));
}

// F4 on the focused list, as the user opens and closes it, down and up; true once the list is closed
// again and every message before it was taken.
bool OpenAndCloseByKey(HWND dialog, HWND list) {
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
  const auto dropped = [list] { return SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0) != FALSE; };
  const auto pressF4 = [] {
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(VK_F4, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_F4, 1 | scan);
    PostMessageW(GetFocus(), WM_KEYUP, VK_F4, 1 | scan | (1u << 30) | (1u << 31));
  };
  // Every key and post taken, the window's own among them.
  const auto drained = [] { return HIWORD(GetQueueStatus(QS_ALLPOSTMESSAGE | QS_INPUT)) == 0; };
  pressF4();
  if (!PumpUntil(dialog, [&] { return dropped() && drained(); })) return false;
  pressF4();
  return PumpUntil(dialog, [&] { return !dropped() && drained(); });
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

    // The combo box would open on "Standard - Default", the first entry that begins with "Standard".
    HWND window = static_cast<HWND>(w.Window());
    ASSERT_TRUE(OpenAndCloseByKey(window, GetDlgItem(window, 1011)));
    EXPECT_EQ(controls.Text(1011), "Standard");
    EXPECT_EQ(controls.ListSelection(1011), 1);

    controls.SetText(1000, "7");
    controls.SetListSelection(1015, 9);  // Large Italic
    w.SendCommand(ControlIds::WriteAllCommand);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
    controls.SetText(1000, "");
    controls.SetListSelection(1011, 0);
    controls.SetListSelection(1015, 0);
    w.SendCommand(ControlIds::ReadAllCommand);
    EXPECT_EQ(controls.Text(1000), "7");
    EXPECT_EQ(controls.Text(1011), "Standard") << "Write All changed the journal font";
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
