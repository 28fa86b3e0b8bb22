// The Windows flash tool window end to end under wine: the sample firmware programmed through the
// window into the Linux flash-target simulator on COM2 (KV5300_WINE_TARGET_PORT, mapped by
// scripts/test-windows), to "Programming Complete"; the script then checks the simulator's flash
// image. The screen is captured with the finished window. Skipped without the simulator or a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "flash_tool/isp_control_ids.h"
#include "flash_tool/window/isp_dialog.h"
#include "tests/support/opened_window.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/screen_capture.h"

namespace {

namespace id = IspControlId;
using Window = testing_support::OpenedWindow<IspDialog>;

// A Linux path as the Windows program names it: wine shows the root as drive Z:.
std::string WinePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

TEST(IspWindowWine, LoadAllProgramsTheSampleFirmwareIntoTheSimulatorOnCom2) {
  const char* port = std::getenv("KV5300_WINE_TARGET_PORT");
  if (port == nullptr || std::string(port) != "COM2") GTEST_SKIP() << "no flash-target simulator on COM2";
  dialogs::SetApplicationTitle("kv5300_isp");
  testing_support::RecordingBoxes boxes;
  Window window;
  const int result = window.Run([&](IspDialog& w) {
    dialogs::Controls& controls = w.ControlsById();
    controls.SetListSelection(id::ComPort, 1);  // COM2
    controls.SetText(id::Firmware, WinePath(KV5300_EXAMPLES "/firmware/firmware.hex"));
    w.SendCommand(id::LoadAll);
    const bool ended = testing_support::PumpUntil(
        w, [&] { return !boxes.boxes.empty(); }, std::chrono::minutes(3));
    ASSERT_TRUE(ended) << controls.Text(id::Status);
    EXPECT_EQ(boxes.boxes[0].text, "Programming Complete");
    EXPECT_EQ(controls.Text(id::Status), "Operation Complete");
    for (int round = 0; round < 20; ++round) w.PumpPostedMessages();  // painted before the capture
    const std::filesystem::path folder(KV5300_SCREENSHOTS);
    std::filesystem::create_directories(folder);
    testing_support::CaptureScreen(folder.string(), "isp_window_wine");
  });
  if (result == -1 && !window.BodyRan()) GTEST_SKIP() << "no display for the window";
}

}  // namespace
