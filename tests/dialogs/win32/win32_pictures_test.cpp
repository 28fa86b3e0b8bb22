// A dialog with every kind of item, its icon and bitmap from the program's resources (converted from
// the windows' PNGs at build time), and its screenshot for a look as a user would see it.
#include <gtest/gtest.h>

#include "dialogs/win32/win32_dialog.h"
#include "tests/dialogs/win32/win32_test_support.h"

namespace {

using namespace dialogs;
using namespace ItemStyle;

// The numbers the windows' templates and code use (see this folder's CMakeLists.txt).
constexpr int ConfigIcon = 128;
constexpr int IspIcon = 133;
constexpr int Banner = 129;

DialogTemplate Showcase() {
  DialogTemplate t;
  t.caption = "Win32 dialog layer";
  t.width = 260;
  t.height = 170;
  t.fontName = "MS Sans Serif";
  t.items = {
      {10, ItemKind::Icon, "", {7, 7, 20, 20}, Visible, ConfigIcon},
      {11, ItemKind::Picture, "", {120, 7, 125, 42}, Visible, Banner},
      {12, ItemKind::StaticText, "KV5300 && friends: every kind of item", {35, 10, 80, 20}, Visible},
      {UnaddressedId, ItemKind::GroupBox, "Group", {7, 52, 120, 60}, Visible},
      {20, ItemKind::CheckBox, "Check box", {14, 64, 100, 10}, Visible | TabStop | GroupStart},
      {21, ItemKind::RadioButton, "Radio one", {14, 78, 100, 10}, Visible | TabStop | GroupStart},
      {22, ItemKind::RadioButton, "Radio two", {14, 92, 100, 10}, Visible},
      {30, ItemKind::Edit, "", {135, 56, 110, 12}, Visible | TabStop | Border | AutoHScroll | GroupStart},
      {31, ItemKind::Edit, "", {135, 72, 110, 12}, Visible | Border | ReadOnly | Disabled},
      {32, ItemKind::ComboDropDownList, "", {135, 88, 110, 60}, Visible | TabStop | VScroll},
      {40, ItemKind::ProgressBar, "", {7, 120, 238, 10}, Visible | Border},
      {41, ItemKind::StaticText, "Right-aligned", {135, 104, 110, 8}, Visible | AlignRight},
      {IdOk, ItemKind::PushButton, "OK", {140, 145, 50, 14}, Visible | TabStop | DefaultButton | GroupStart},
      {IdCancel, ItemKind::PushButton, "Cancel", {195, 145, 50, 14}, Visible | TabStop},
  };
  return t;
}

TEST(Win32Pictures, IconsAndTheBannerComeFromTheResourcesAndTheDialogIsShotAsShown) {
  KV5300_SKIP_WITHOUT_DISPLAY();
  win32_testing::TestDialog dialog(Showcase());
  dialog.SetIcon(ConfigIcon);
  std::string shot;
  win32_testing::RunOpen(dialog, [&] {
    HWND window = static_cast<HWND>(dialog.Window());
    Controls& controls = dialog.ControlsById();
    EXPECT_NE(SendDlgItemMessageW(window, 10, STM_GETICON, 0, 0), 0);
    EXPECT_NE(SendDlgItemMessageW(window, 11, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);
    // The other window's icon is a resource of the program too.
    EXPECT_NE(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IspIcon), IMAGE_ICON, 16, 16, 0), nullptr);
    // The picture keeps the item's size: the bitmap is centred in it.
    RECT picture{};
    GetClientRect(GetDlgItem(window, 11), &picture);
    EXPECT_EQ(picture.right, HorizontalPixels(125, dialog.BaseUnits()));

    controls.SetCheckState(20, 1);
    controls.SetCheckState(22, 1);
    controls.SetText(30, "C:\\KV5300\\firmware.hex");
    controls.SetText(31, "read-only");
    for (const char* entry : {"Standard", "Large", "OCR"}) controls.AddListEntry(32, entry);
    controls.SetListSelection(32, 1);
    controls.SetProgressPosition(40, 60);
    win32_testing::PumpUntil(dialog.Window(), [] { return true; });
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    shot = win32_testing::SaveScreenshot(window, "win32_dialog_showcase");
  });
  EXPECT_FALSE(shot.empty());
}

}  // namespace
