// What a Win32 window asks of its toolkit besides its controls: the system's file dialogs with the
// window's filters (posted messages keep arriving while one is open), taking what was posted while the
// window's thread waits, and an editable list that loses its selection but keeps its text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/win32/utf16_text.h"
#include "tests/dialogs/win32/win32_test_support.h"
// After windows.h, which it needs.
#include <commctrl.h>

#include "tests/support/portable_test_system.h"

namespace {

using namespace dialogs;
using win32_testing::BoxWatcher;
using win32_testing::RunOpen;
using win32_testing::TestDialog;

// The file name field and the type list of the system's file dialog (cmb13, cmb1).
constexpr int FileNameField = 0x047C;
constexpr int TypeList = 0x0470;

DialogTemplate Fixture() {
  using namespace ItemStyle;
  DialogTemplate t;
  t.caption = "services";
  t.width = 160;
  t.height = 60;
  t.fontName = "MS Sans Serif";
  t.items = {{20, ItemKind::ComboDropDown, "", {5, 5, 80, 60}, Visible | TabStop | AutoHScroll}};
  return t;
}

std::vector<std::string> ListEntries(HWND list) {
  std::vector<std::string> entries;
  const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    entries.push_back(platform::ShownUtf8(std::wstring(text)));
  }
  return entries;
}

TEST(Win32DialogServices, FileDialogsShowTheFiltersAndGiveThePathWhilePostedMessagesArrive) {
  KV5300_SKIP_WITHOUT_DISPLAY();
  // Typed as a user types a path there, with backslashes.
  const std::string folder =
      std::filesystem::path(testing_support::MakeTempFolder("kv5300-choosers")).make_preferred().string();
  ASSERT_FALSE(folder.empty());
  const std::string existing = folder + "\\FIRMWARE.HEX";
  std::fclose(std::fopen(existing.c_str(), "wb"));
  const std::vector<FileFilter> filters = {{"*.HEX", "*.HEX"}, {"ALL", "*"}};

  TestDialog dialog(Fixture());
  constexpr std::uint32_t Posted = WmUser + 7;
  std::atomic<bool> posted{false};
  dialog.Commands().OnMessage(Posted, [&](WParam, LParam) { posted = true; });
  std::vector<std::vector<std::string>> types;
  std::vector<HWND> owners;
  HWND window = nullptr;
  std::string opened, saved;
  RunOpen(dialog, [&] {
    window = static_cast<HWND>(dialog.Window());
    const auto answer = [&](const std::string& name) {
      return [&, name](HWND box) {
        types.push_back(ListEntries(GetDlgItem(box, TypeList)));
        owners.push_back(GetWindow(box, GW_OWNER));
        dialog.Handle().Post(Posted, 0, 0);
        testing_support::WaitUntil([&] { return posted.load(); });
        // The name field is a ComboBoxEx32 around an edit control.
        HWND field = GetDlgItem(box, FileNameField);
        HWND edit = reinterpret_cast<HWND>(SendMessageW(field, CBEM_GETEDITCONTROL, 0, 0));
        SetWindowTextW(edit ? edit : field, platform::ShownWide(name).c_str());
        PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        // A dialog that did not take the name is cancelled rather than left open.
        if (!testing_support::WaitUntil([box] { return !IsWindow(box); })) PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
      };
    };
    {
      BoxWatcher watcher(GetCurrentThreadId(), static_cast<HWND>(dialog.Window()), answer(existing));
      opened = dialog.ChooseOpenFile("Open", filters);
    }
    EXPECT_TRUE(posted);
    posted = false;
    {
      // Named without an extension: the first filter's is added.
      BoxWatcher watcher(GetCurrentThreadId(), static_cast<HWND>(dialog.Window()), answer(folder + "\\settings"));
      saved = dialog.ChooseSaveFile("Save settings as", {{"Printer settings (*.json)", "*.json"}, {"All files", "*"}});
    }
    EXPECT_TRUE(posted);
  });
  EXPECT_EQ(types,
            (std::vector<std::vector<std::string>>{{"*.HEX", "ALL"}, {"Printer settings (*.json)", "All files"}}));
  EXPECT_EQ(owners, (std::vector<HWND>{window, window}));
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(opened), std::filesystem::path(existing))) << opened;
  EXPECT_EQ(std::filesystem::path(saved).filename().string(), "settings.json");
  std::filesystem::remove_all(folder);
}

TEST(Win32DialogServices, PumpingTakesWhatWasPostedWithoutTheUsersInput) {
  KV5300_SKIP_WITHOUT_DISPLAY();
  TestDialog dialog(Fixture());
  constexpr std::uint32_t Posted = WmUser + 8;
  int received = 0;
  int commands = 0;
  dialog.Commands().OnMessage(Posted, [&](WParam, LParam) { ++received; });
  dialog.Commands().OnMessage(WmCommand, [&](WParam, LParam) { ++commands; });
  RunOpen(dialog, [&] {
    commands = 0;  // the focus the list took as the window opened is no input
    HWND field = GetWindow(static_cast<HWND>(dialog.ControlsById().Control(20)), GW_CHILD);
    PostMessageW(field, WM_CHAR, 'x', 1);  // the user's typing waits
    for (int i = 0; i < 5; ++i) dialog.Handle().Post(Posted, 0, 0);
    dialog.PumpPostedMessages();
    EXPECT_EQ(received, 5);
    EXPECT_EQ(commands, 0);
    EXPECT_EQ(dialog.ControlsById().Text(20), "");
  });
}

TEST(Win32DialogServices, AnEditableListLosesItsSelectionButKeepsItsTextAndCaret) {
  KV5300_SKIP_WITHOUT_DISPLAY();
  TestDialog dialog(Fixture());
  RunOpen(dialog, [&] {
    Controls& controls = dialog.ControlsById();
    for (const char* entry : {"Standard", "Large"}) controls.AddListEntry(20, entry);
    controls.SetListSelection(20, 1);
    HWND combo = static_cast<HWND>(dialog.ControlsById().Control(20));
    SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(3, 3));
    controls.ClearSelectionKeepingText(20);
    EXPECT_EQ(controls.ListSelection(20), -1);
    EXPECT_EQ(controls.Text(20), "Large");
    const LRESULT caret = SendMessageW(combo, CB_GETEDITSEL, 0, 0);
    EXPECT_EQ(LOWORD(caret), 3);
    EXPECT_EQ(HIWORD(caret), 3);
  });
}

}  // namespace
