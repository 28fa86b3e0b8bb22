// The Win32 dialog: Enter, Esc and the close box by the dialog manager's rules, clicks and
// notifications as WM_COMMAND, one command at a time, the system menu, device changes, the dialog-unit
// geometry of its items, and a screenshot of a dialog with every kind of item.
#include "dialogs/win32/win32_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/dialogs/win32/win32_test_support.h"
// After windows.h, which it needs.
#include <dbt.h>

#include "dialogs/win32/dialog_font.h"
#include "platform/win32/utf16_text.h"

namespace {

using namespace dialogs;
using namespace ItemStyle;
using win32_testing::PumpUntil;
using win32_testing::RunOpen;

constexpr int EditId = 100;
constexpr int ButtonId = 101;
constexpr int OtherButtonId = 102;
constexpr int ComboId = 103;

DialogTemplate Fixture(bool withDefaultButton) {
  DialogTemplate t;
  t.caption = "fixture";
  t.width = 160;
  t.height = 80;
  t.fontName = "MS Sans Serif";
  t.items = {
      {EditId, ItemKind::Edit, "", {5, 5, 60, 12}, Visible | TabStop | Border | AutoHScroll},
      {ButtonId,
       ItemKind::PushButton,
       "Go",
       {5, 25, 50, 14},
       Visible | TabStop | (withDefaultButton ? DefaultButton : 0u)},
      {OtherButtonId, ItemKind::PushButton, "Other", {60, 25, 50, 14}, Visible | TabStop},
      {ComboId, ItemKind::ComboDropDown, "", {5, 45, 60, 60}, Visible | TabStop | AutoHScroll | VScroll},
      {IdCancel, ItemKind::PushButton, "EXIT", {100, 60, 50, 14}, Visible | TabStop},
  };
  return t;
}

HWND Item(Win32Dialog& dialog, int id) { return static_cast<HWND>(dialog.ControlsById().Control(id)); }
HWND WindowOf(Win32Dialog& dialog) { return static_cast<HWND>(dialog.Window()); }

void Focus(Win32Dialog& dialog, HWND control) {
  SendMessageW(WindowOf(dialog), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

class Win32DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { KV5300_SKIP_WITHOUT_DISPLAY(); }
  // Records every click on the ids the fixture binds.
  void Record(Win32Dialog& dialog) {
    for (int id : {IdOk, ButtonId, OtherButtonId}) {
      dialog.Commands().OnClick(id, [this, id] { commands.push_back(id); });
    }
  }
  // Waits until the keys and posts before it were taken: the marker is posted behind them.
  bool Settle(Win32Dialog& dialog) {
    constexpr std::uint32_t Marker = WmUser + 0x2001;
    bool seen = false;
    dialog.Commands().OnMessage(Marker, [&](WParam, LParam) { seen = true; });
    dialog.Handle().Post(Marker, 0, 0);
    return PumpUntil(dialog.Window(), [&] { return seen; });
  }
  std::vector<int> commands;
};

TEST_F(Win32DialogTest, EnterGoesToTheFocusedButtonElseTheDefaultButtonElseIdOne) {
  struct Case {
    bool defaultButton;
    int focused;
    bool defaultDisabled;
    std::vector<int> expected;
  } cases[] = {
      {false, EditId, false, {IdOk}},                  // focus in an edit, no default button: IDOK
      {true, EditId, false, {ButtonId}},               // the default button's id
      {false, OtherButtonId, false, {OtherButtonId}},  // a focused push button takes Enter for itself
      {true, OtherButtonId, false, {OtherButtonId}},
      {true, EditId, true, {}},  // a disabled default button takes nothing, and nothing else does
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.defaultButton << " " << c.focused << " " << c.defaultDisabled);
    commands.clear();
    win32_testing::TestDialog dialog(Fixture(c.defaultButton));
    Record(dialog);
    bool stillOpen = false;
    RunOpen(dialog, [&] {
      if (c.defaultDisabled) EnableWindow(Item(dialog, ButtonId), FALSE);
      Focus(dialog, Item(dialog, c.focused));
      win32_testing::PressKey(dialog.Window(), VK_RETURN);
      ASSERT_TRUE(Settle(dialog));
      stillOpen = IsWindowVisible(WindowOf(dialog));  // IDOK is bound here, so Enter never ends the dialog
    });
    EXPECT_EQ(commands, c.expected);
    EXPECT_TRUE(stillOpen);
  }
}

TEST_F(Win32DialogTest, EscTheCloseBoxTheSystemMenusCloseAndTheExitButtonEndTheDialogWithIdTwo) {
  const std::function<void(Win32Dialog&)> ways[] = {
      [](Win32Dialog& d) {
        Focus(d, Item(d, EditId));
        win32_testing::PressKey(d.Window(), VK_ESCAPE);
      },
      [](Win32Dialog& d) { PostMessageW(WindowOf(d), WM_CLOSE, 0, 0); },  // the close box
      [](Win32Dialog& d) { PostMessageW(WindowOf(d), WM_SYSCOMMAND, SC_CLOSE, 0); },
      [](Win32Dialog& d) { SendMessageW(Item(d, IdCancel), BM_CLICK, 0, 0); },
  };
  for (const auto& way : ways) {
    win32_testing::TestDialog dialog(Fixture(false));
    Record(dialog);
    bool ended = false;
    const int result = RunOpen(dialog, [&] {
      way(dialog);
      ended = PumpUntil(dialog.Window(), [&] { return !IsWindowVisible(WindowOf(dialog)); });
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(result, IdCancel);
    EXPECT_TRUE(commands.empty());
  }
}

TEST_F(Win32DialogTest, UnboundIdOneEndsTheDialogAndABoundIdTwoKeepsItOpen) {
  win32_testing::TestDialog ok(Fixture(false));
  EXPECT_EQ(RunOpen(ok,
                    [&] {
                      win32_testing::PressKey(ok.Window(), VK_RETURN);
                      PumpUntil(ok.Window(), [&] { return !IsWindowVisible(WindowOf(ok)); });
                    }),
            IdOk);

  win32_testing::TestDialog stays(Fixture(false));
  int cancels = 0;
  stays.Commands().OnClick(IdCancel, [&] { ++cancels; });
  bool stillOpen = false;
  EXPECT_EQ(RunOpen(stays,
                    [&] {
                      PostMessageW(WindowOf(stays), WM_SYSCOMMAND, SC_CLOSE, 0);
                      ASSERT_TRUE(PumpUntil(stays.Window(), [&] { return cancels == 1; }));
                      stillOpen = IsWindowVisible(WindowOf(stays));
                    }),
            -2);  // ended by the helper
  EXPECT_TRUE(stillOpen);
}

TEST_F(Win32DialogTest, ClicksAndNotificationsArriveAsCommandsOneAtATime) {
  win32_testing::TestDialog dialog(Fixture(false));
  Record(dialog);
  std::vector<WParam> notifications;
  dialog.Commands().OnMessage(WmCommand, [&](WParam w, LParam) { notifications.push_back(w); });
  dialog.Commands().OnClick(ButtonId, [&] {
    commands.push_back(ButtonId);
    dialog.SendCommand(OtherButtonId);                          // dropped: a handler runs
    SendMessageW(Item(dialog, OtherButtonId), BM_CLICK, 0, 0);  // dropped as well
  });
  std::string typed;
  RunOpen(dialog, [&] {
    SendMessageW(Item(dialog, ButtonId), BM_CLICK, 0, 0);
    EXPECT_EQ(commands, (std::vector<int>{ButtonId}));
    dialog.SendCommand(OtherButtonId);
    EXPECT_EQ(commands, (std::vector<int>{ButtonId, OtherButtonId}));

    // Typing into the drop-down's field: CBN_EDITCHANGE reaches the table as WM_COMMAND.
    COMBOBOXINFO combo{};
    combo.cbSize = sizeof combo;
    ASSERT_TRUE(GetComboBoxInfo(Item(dialog, ComboId), &combo));
    Focus(dialog, Item(dialog, ComboId));
    PostMessageW(combo.hwndItem, WM_CHAR, 'x', 1);
    ASSERT_TRUE(PumpUntil(dialog.Window(), [&] {
      return std::count(notifications.begin(), notifications.end(), CommandParam(ComboId, CBN_EDITCHANGE)) == 1;
    }));
    typed = dialog.ControlsById().Text(ComboId);
  });
  EXPECT_EQ(typed, "x");
}

// The combo box opens its list on the first entry that begins with the field's text, and that entry
// would stay once the list closes: "Standard" would become "Standard - Default" by itself.
TEST_F(Win32DialogTest, OpeningAndClosingAnEditableListKeepsItsEntryAndTextAndAChoiceStillTakes) {
  struct Case {
    const char* what;
    int selection;  // set before opening; -1: none, with `text` typed
    std::string text;
    std::vector<unsigned> keys;  // pressed while the list is open; the last one closes it
    int expectedSelection;
    std::string expectedText;
  } cases[] = {
      {"an entry that begins another one before it", 1, "", {VK_F4}, 1, "Standard"},
      {"the same, closed with Esc", 1, "", {VK_ESCAPE}, 1, "Standard"},
      {"an entry with a longer one after it", 0, "", {VK_F4}, 0, "Standard - Default"},
      {"typed text that only begins entries", -1, "Stand", {VK_F4}, -1, "Stand"},
      {"an empty field", -1, "", {VK_F4}, -1, ""},
      {"the entry above chosen with the keys", 1, "", {VK_UP, VK_RETURN}, 0, "Standard - Default"},
      {"the entry below chosen with the keys", 0, "", {VK_DOWN, VK_RETURN}, 1, "Standard"},
  };
  const char* const entries[] = {"Standard - Default", "Standard", "OCR"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win32_testing::TestDialog dialog(Fixture(false));
    int openSelection = -2, selection = -2;
    std::string openText, text;
    RunOpen(dialog, [&] {
      Controls& controls = dialog.ControlsById();
      HWND list = Item(dialog, ComboId);
      for (const char* entry : entries) controls.AddListEntry(ComboId, entry);
      if (c.selection >= 0)
        controls.SetListSelection(ComboId, c.selection);
      else
        controls.SetText(ComboId, c.text);
      Focus(dialog, list);
      const auto dropped = [list] { return SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0) != FALSE; };
      // Every key and post taken, the dialog's own among them.
      const auto drained = [] { return HIWORD(GetQueueStatus(QS_ALLPOSTMESSAGE | QS_INPUT)) == 0; };
      win32_testing::PressKey(dialog.Window(), VK_F4);  // as the button's click: CBN_DROPDOWN
      ASSERT_TRUE(PumpUntil(dialog.Window(), [&] { return dropped() && drained(); }));
      openSelection = controls.ListSelection(ComboId);
      openText = controls.Text(ComboId);
      for (unsigned key : c.keys) win32_testing::PressKey(dialog.Window(), key);
      ASSERT_TRUE(PumpUntil(dialog.Window(), [&] { return !dropped() && drained(); }));
      selection = controls.ListSelection(ComboId);
      text = controls.Text(ComboId);
    });
    // The open list marks the entry the window had, not the first one its text begins.
    EXPECT_EQ(openSelection, c.selection);
    EXPECT_EQ(openText, c.selection >= 0 ? entries[c.selection] : c.text);
    EXPECT_EQ(selection, c.expectedSelection);
    EXPECT_EQ(text, c.expectedText);
  }
}

TEST_F(Win32DialogTest, AddedItemsStandInTheSystemMenuAfterASeparatorAndReachTheTable) {
  win32_testing::TestDialog dialog(Fixture(false));
  std::vector<WParam> sysCommands;
  dialog.Commands().OnMessage(WmSysCommand, [&](WParam w, LParam l) {
    sysCommands.push_back(w);
    if (w != 0x0010 && w != 0x0020) dialog.DefaultProcessing(WmSysCommand, w, l);
  });
  dialog.AddSystemMenuItem(0x0010, "&About fixture...");
  struct Entry {
    UINT id;
    bool separator;
    std::string text;
  };
  std::vector<Entry> menu;
  const int result = RunOpen(dialog, [&] {
    dialog.AddSystemMenuItem(0x0020, "Save settings as...");  // while open: at once
    HMENU system = GetSystemMenu(WindowOf(dialog), FALSE);
    ASSERT_NE(system, nullptr);
    for (int i = 0; i < GetMenuItemCount(system); ++i) {
      wchar_t text[128] = {};
      MENUITEMINFOW info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STRING;
      info.dwTypeData = text;
      info.cch = 128;
      GetMenuItemInfoW(system, static_cast<UINT>(i), TRUE, &info);
      menu.push_back({info.wID, (info.fType & MFT_SEPARATOR) != 0, platform::ShownUtf8(std::wstring(text))});
    }
    // Choosing an item sends its system command to the window, as the menu does.
    PostMessageW(WindowOf(dialog), WM_SYSCOMMAND, 0x0010, 0);
    PostMessageW(WindowOf(dialog), WM_SYSCOMMAND, 0x0020, 0);
    ASSERT_TRUE(PumpUntil(dialog.Window(), [&] { return sysCommands.size() == 2; }));
    // What the table passes on gets the system's processing: SC_CLOSE still closes.
    PostMessageW(WindowOf(dialog), WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpUntil(dialog.Window(), [&] { return !IsWindowVisible(WindowOf(dialog)); });
  });
  EXPECT_EQ(result, IdCancel);
  EXPECT_EQ(sysCommands, (std::vector<WParam>{0x0010, 0x0020, SC_CLOSE}));
  ASSERT_GE(menu.size(), 5u);
  const size_t n = menu.size();
  EXPECT_TRUE(std::any_of(menu.begin(), menu.end(), [](const Entry& e) { return e.id == SC_CLOSE; }));
  EXPECT_TRUE(menu[n - 4].separator);
  EXPECT_EQ(menu[n - 3].id, 0x0010u);
  EXPECT_EQ(menu[n - 3].text, "&About fixture...");
  EXPECT_TRUE(menu[n - 2].separator);
  EXPECT_EQ(menu[n - 1].id, 0x0020u);
}

TEST_F(Win32DialogTest, DeviceChangesReachTheTable) {
  win32_testing::TestDialog dialog(Fixture(false));
  std::vector<WParam> changes;
  dialog.Commands().OnMessage(WmDeviceChange, [&](WParam w, LParam) { changes.push_back(w); });
  bool registered = false;
  RunOpen(dialog, [&] {
    registered = dialog.WatchDeviceChanges();
    // As the system broadcasts it to every top-level window.
    PostMessageW(WindowOf(dialog), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    PumpUntil(dialog.Window(), [&] { return !changes.empty(); });
  });
  EXPECT_TRUE(registered);
  EXPECT_EQ(changes, (std::vector<WParam>{DBT_DEVNODES_CHANGED}));
}

TEST_F(Win32DialogTest, ItemsStandWhereTheirDialogUnitsSayInTheTemplatesFont) {
  const DialogTemplate t = Fixture(true);
  win32_testing::TestDialog dialog(t);
  const DialogBaseUnits measured = MeasureBaseUnits(t);
  RunOpen(dialog, [&] {
    // The dialog manager's base units are what the layer measures for the font, with the formula
    // that the Qt form uses as well.
    EXPECT_EQ(dialog.BaseUnits().x, measured.x);
    EXPECT_EQ(dialog.BaseUnits().y, measured.y);
    for (const DialogItem& item : t.items) {
      SCOPED_TRACE(item.id);
      // The dialog manager converts an item's position and its size each on its own, as the template
      // holds them: its bottom is the top's pixels plus the height's, which may differ by one from
      // the pixels of top + height (13 / 8 of 25 + 14 is 63, of 25 and of 14 are 41 + 23).
      RECT units{item.rect.x, item.rect.y, item.rect.width, item.rect.height};
      MapDialogRect(WindowOf(dialog), &units);
      const RECT expected{units.left, units.top, units.left + units.right, units.top + units.bottom};
      EXPECT_EQ(expected.left, HorizontalPixels(item.rect.x, measured));
      EXPECT_EQ(expected.bottom, VerticalPixels(item.rect.y, measured) + VerticalPixels(item.rect.height, measured));
      RECT actual{};
      GetWindowRect(Item(dialog, item.id), &actual);
      MapWindowPoints(nullptr, WindowOf(dialog), reinterpret_cast<POINT*>(&actual), 2);
      EXPECT_EQ(actual.left, expected.left);
      EXPECT_EQ(actual.top, expected.top);
      EXPECT_EQ(actual.right, expected.right);
      // A drop-down's template height is its open list's; closed it is as tall as its font needs.
      if (item.kind != ItemKind::ComboDropDown) {
        EXPECT_EQ(actual.bottom, expected.bottom);
      }
    }
    RECT client{};
    GetClientRect(WindowOf(dialog), &client);
    EXPECT_EQ(client.right, HorizontalPixels(t.width, measured));
    EXPECT_EQ(client.bottom, VerticalPixels(t.height, measured));
  });
}

}  // namespace
