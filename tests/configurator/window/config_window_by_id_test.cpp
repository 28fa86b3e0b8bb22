// The configuration window opened as the program opens it and driven by control ids through the
// Qt-free dialog API, so the same bodies run on Qt (offscreen) and on Win32 (under wine): the start-up
// box, what the window shows once open, device changes, and the journal list following typed text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configurator/link/printer_link.h"
#include "configurator/settings/control_ids.h"
#include "configurator/window/config_dialog.h"
#include "configurator/window/config_templates.h"
#include "platform/fake_backend.h"
#include "tests/support/opened_window.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/toolkit_test_support.h"

namespace {

using Window = testing_support::OpenedWindow<ConfigDialog>;

class ConfigWindowByIdTest : public ::testing::Test {
 protected:
  ConfigWindowByIdTest() {
    testing_support::StartToolkit();
    dialogs::SetApplicationTitle("kv5300_config_app");
    PrinterLink::Reset();
  }
  ~ConfigWindowByIdTest() override { PrinterLink::Reset(); }

  // Opens the window, runs body in it, closes it; false when the toolkit has no display for it.
  static bool WhileOpen(const std::function<void(ConfigDialog&)>& body) {
    Window window;
    const int result = window.Run(body);
    if (result == -1 && !window.BodyRan()) return false;
    EXPECT_TRUE(window.BodyRan());
    EXPECT_EQ(result, dialogs::IdCancel);
    return true;
  }

  platform::FakeBackend fake;
  testing_support::RecordingBoxes boxes;
};

TEST_F(ConfigWindowByIdTest, StartupBoxTellsWhetherAUsbPrinterIsThereAndTheWindowShowsItsVersionAndFonts) {
  struct Case {
    bool printer;
    const char* text;
  } cases[] = {{false, "Usb offline, assuming COM1:"}, {true, "Device Online"}};
  for (const Case& c : cases) {
    boxes.boxes.clear();
    fake.opens.clear();
    fake.usbPrinters.clear();
    if (c.printer) fake.usbPrinters.emplace_back("/dev/usb/lp0");
    std::vector<std::string> shownAtOpen;
    const bool opened = WhileOpen([&](ConfigDialog& window) {
      shownAtOpen = boxes.Texts();
      for (const auto& open : fake.opens) EXPECT_EQ(open.name, "/dev/usb/lp0");  // never COM1
      EXPECT_EQ(fake.OpenHandles(), c.printer ? 1 : 0);  // the found printer stays open, else nothing is
      dialogs::Controls& controls = window.ControlsById();
      EXPECT_EQ(controls.Text(ConfigResources::VersionField), ConfigResources::ShownVersion);
      for (int list : {ControlIds::JournalFontList, ControlIds::ValidationFontList}) {
        EXPECT_GT(controls.ListCount(list), 7) << list;
        EXPECT_EQ(controls.ListSelection(list), -1) << list;
      }
      EXPECT_EQ(controls.ListEntry(ControlIds::JournalFontList, 7), "OCR");
    });
    if (!opened) GTEST_SKIP() << "no display for the window";
    ASSERT_EQ(shownAtOpen, (std::vector<std::string>{c.text}));
    EXPECT_EQ(boxes.boxes[0].caption, "KORVELINE");
    EXPECT_EQ(boxes.boxes[0].icon, dialogs::BoxIcon::Information);
    EXPECT_EQ(PrinterLink::State(), LinkState::Initial);
  }
}

TEST_F(ConfigWindowByIdTest, DeviceChangesReachThePrinterLink) {
  const bool opened = WhileOpen([&](ConfigDialog& window) {
    boxes.boxes.clear();
    window.Send(dialogs::WmDeviceChange, 0x0007, 0);  // still no printer: Initial -> Offline is a change
    fake.usbPrinters.emplace_back("/dev/usb/lp0");
    window.Send(dialogs::WmDeviceChange, 0x8000, 0);
    window.Send(dialogs::WmDeviceChange, 0x0007, 0);  // nothing changed
  });
  if (!opened) GTEST_SKIP() << "no display for the window";
  ASSERT_EQ(boxes.Texts(), (std::vector<std::string>{"Usb offline, assuming COM1:", "Device Online"}));
  for (const auto& box : boxes.boxes) EXPECT_EQ(box.caption, "WM_DEVICECHANGE");
  EXPECT_EQ(PrinterLink::State(), LinkState::Online);
}

// The journal list's field takes typed text; its selection follows it when the list tells of a change
// (CBN_EDITCHANGE): no entry selects nothing, an entry's text selects that entry.
TEST_F(ConfigWindowByIdTest, TheJournalListFollowsTheTextItsFieldShows) {
  const bool opened = WhileOpen([&](ConfigDialog& window) {
    dialogs::Controls& controls = window.ControlsById();
    const int list = ControlIds::JournalFontList;
    const auto typed = [&](const std::string& text) {
      controls.SetText(list, text);
      window.Send(dialogs::WmCommand, dialogs::CommandParam(list, dialogs::CbnEditChange), 0);
    };
    controls.SetListSelection(list, 0);
    typed("Hello");
    EXPECT_EQ(controls.ListSelection(list), -1);
    EXPECT_EQ(controls.Text(list), "Hello");
    typed("OCR");
    EXPECT_EQ(controls.ListSelection(list), 7);
    EXPECT_EQ(controls.Text(list), "OCR");
    typed("");
    EXPECT_EQ(controls.ListSelection(list), -1);
    EXPECT_EQ(controls.Text(list), "");
  });
  if (!opened) GTEST_SKIP() << "no display for the window";
}

}  // namespace
