// Message boxes on Win32, driven from a second thread that finds the box and presses its buttons:
// caption, text, icon and owner of each kind; the question box's answers with Enter, Esc, the close box
// and clicks; and while a box is open, the dialog takes no click but posted messages still arrive.
#include "dialogs/win32/win32_message_boxes.h"

#include <gtest/gtest.h>

#include "dialogs/win32/win32_dialog.h"
#include "platform/win32/utf16_text.h"
#include "tests/dialogs/win32/win32_test_support.h"

namespace {

using namespace dialogs;
using namespace ItemStyle;
using win32_testing::BoxContents;
using win32_testing::BoxWatcher;

// The window that the boxes belong to. The fields are filled by position, so they depend on the
// member order of DialogTemplate. Ids 10 and 11 matter to the last test, which binds its click
// handlers to them.
DialogTemplate Owner() {
  return {0,
          "owner",
          160,
          60,
          "MS Sans Serif",
          8,
          {{10, ItemKind::PushButton, "First", {5, 5, 50, 14}, Visible | TabStop},
           {11, ItemKind::PushButton, "Second", {60, 5, 50, 14}, Visible | TabStop}}};
}

HWND ButtonWithText(HWND box, const std::string& text) {
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t buffer[128] = {};
    GetWindowTextW(child, buffer, 128);
    if (platform::ShownUtf8(std::wstring(buffer)) == text) return child;
  }
  return nullptr;
}

TEST(Win32MessageBoxes, ShowsEachKindWithItsCaptionTextIconAndOwner) {
  KV5300_SKIP_WITHOUT_DISPLAY();
  win32_testing::TestDialog owner(Owner());
  Win32MessageBoxes boxes(&owner);
  // Only the Application case uses this title: it passes "ignored" as its caption and expects
  // "kv5300_config_app". The Window cases expect the caption they pass.
  SetApplicationTitle("kv5300_config_app");
  struct Case {
    BoxKind kind;
    const char* caption;
    BoxIcon icon;
    const char* expectedCaption;
    LPCWSTR expectedIcon;  // the system's shared icon
  } cases[] = {
      {BoxKind::Window, "WM_DEVICECHANGE", BoxIcon::Information, "WM_DEVICECHANGE", MAKEINTRESOURCEW(32516)},
      {BoxKind::Window, "Caption", BoxIcon::None, "Caption", nullptr},
      {BoxKind::Application, "ignored", BoxIcon::Exclamation, "kv5300_config_app", MAKEINTRESOURCEW(32515)},
      {BoxKind::Window, "Write All", BoxIcon::Error, "Write All", MAKEINTRESOURCEW(32513)},
  };
  win32_testing::RunOpen(owner, [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.expectedCaption);
      BoxContents seen;
      {
        // Show blocks this thread until the box is dismissed, so the watcher has to exist before
        // the call; its callback reads the box first and then presses OK.
        BoxWatcher watcher(GetCurrentThreadId(), static_cast<HWND>(owner.Window()), [&](HWND box) {
          seen = win32_testing::ReadBox(box);
          PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        });
        // The text holds characters that could get lost on the way: angle brackets, an ampersand
        // that Windows may take as a mnemonic mark, and the euro sign as three UTF-8 bytes.
        boxes.Show(c.kind, "<5a> & \xE2\x82\xAC text", c.caption, c.icon);  // returns when dismissed
      }
      EXPECT_EQ(seen.caption, c.expectedCaption);
      EXPECT_NE(std::find(seen.texts.begin(), seen.texts.end(), "<5a> & \xE2\x82\xAC text"), seen.texts.end());
      EXPECT_EQ(seen.owner, owner.Window());
      // The system's icons are shared, so loading one again gives the same handle and comparing
      // handles is enough. BoxIcon::None expects no icon at all.
      EXPECT_EQ(seen.icon, c.expectedIcon ? LoadIconW(nullptr, c.expectedIcon) : nullptr);
    }
  });
}

TEST(Win32MessageBoxes, AQuestionReturnsTheAnswerChosenAndEnterEscAndTheCloseBoxChooseTheFirst) {
  KV5300_SKIP_WITHOUT_DISPLAY();
  win32_testing::TestDialog owner(Owner());
  Win32MessageBoxes boxes(&owner);
  struct Case {
    const char* how;
    std::function<void(HWND)> answer;
    int expected;
  };
  const auto click = [](const char* text) {
    return [text](HWND box) { PostMessageW(ButtonWithText(box, text), BM_CLICK, 0, 0); };
  };
  // A key goes where the focus is, when that is in the box. Another program's window on the same
  // display (a test beside this one) may take the foreground from the box at any moment, and leave
  // the focus of the box's thread outside it: the key then goes to the box itself, whose dialog
  // manager takes it as from one of its own controls, with the default button.
  const auto key = [](UINT vk) {
    return [vk](HWND box) {
      HWND focus = win32_testing::FocusOf(box);
      PostMessageW(focus != nullptr && IsChild(box, focus) ? focus : box, WM_KEYDOWN, vk, 1);
    };
  };
  const Case cases[] = {
      {"Enter", key(VK_RETURN), 0},
      {"Esc", key(VK_ESCAPE), 0},
      {"close box", [](HWND box) { PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0); }, 0},
      {"click on the second", click("Stop and close"), 1},
      {"click on the first", click("Keep programming"), 0},
  };
  std::string shot;
  win32_testing::RunOpen(owner, [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.how);
      BoxContents seen;
      int answer = -1;
      {
        BoxWatcher watcher(GetCurrentThreadId(), static_cast<HWND>(owner.Window()), [&](HWND box) {
          seen = win32_testing::ReadBox(box);
          if (shot.empty()) shot = win32_testing::SaveScreenshot(box, "win32_question_box");
          c.answer(box);
        });
        answer = boxes.Ask("Programming is under way.", "KV5300_ISP", BoxIcon::Exclamation,
                           {"Keep programming", "Stop and close"});
      }
      EXPECT_EQ(answer, c.expected);
      EXPECT_EQ(seen.caption, "KV5300_ISP");
      EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Keep programming", "Stop and close"}));
      EXPECT_EQ(seen.texts, (std::vector<std::string>{"Programming is under way."}));
      EXPECT_EQ(seen.owner, owner.Window());
      EXPECT_EQ(seen.icon, LoadIconW(nullptr, MAKEINTRESOURCEW(32515)));
    }
  });
  EXPECT_FALSE(shot.empty());
}

TEST(Win32MessageBoxes, WhileABoxIsOpenTheDialogTakesNoClickButPostedMessagesArrive) {
  KV5300_SKIP_WITHOUT_DISPLAY();
  win32_testing::TestDialog dialog(Owner());
  Win32MessageBoxes boxes(&dialog);
  // ShowWindowBox below is given no box object, so it relies on the installed one. The pointer
  // refers to a local and is taken out again before the test ends.
  InstallMessageBoxes(&boxes);
  std::vector<std::string> calls;
  std::atomic<bool> posted{false};
  // Starts as true, so the check at the end passes only if the watcher really saw the owner
  // disabled.
  bool ownerEnabled = true;
  constexpr std::uint32_t Posted = WmUser + 1;  // the number of DM_SETDEFID: still a posted message here
  dialog.Commands().OnMessage(Posted, [&](WParam, LParam) {
    calls.push_back("posted");
    posted = true;
  });
  dialog.Commands().OnClick(11, [&] { calls.push_back("second"); });
  dialog.Commands().OnClick(10, [&] {
    calls.push_back("first");
    // Posted before the box opens and while this handler is still running, so the message is left
    // for the box's own loop to deliver.
    dialog.Handle().Post(Posted, 0, 0);
    BoxWatcher watcher(GetCurrentThreadId(), static_cast<HWND>(dialog.Window()), [&](HWND box) {
      // The posted message gets its turn inside the box's loop; the other button cannot be clicked.
      testing_support::WaitUntil([&] { return posted.load(); });
      ownerEnabled = IsWindowEnabled(static_cast<HWND>(dialog.Window()));
      PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    });
    ShowWindowBox("fatal write error", "Caption");
    calls.push_back("first done");
  });
  // SendMessageW returns only when the click handler has finished, so the whole sequence, box
  // included, is over before this callback ends.
  win32_testing::RunOpen(dialog,
                         [&] { SendMessageW(GetDlgItem(static_cast<HWND>(dialog.Window()), 10), BM_CLICK, 0, 0); });
  InstallMessageBoxes(nullptr);
  EXPECT_FALSE(ownerEnabled);
  // "posted" has to stand between the other two: the handler is still held inside ShowWindowBox
  // when the message arrives. Had the message waited for the handler to finish, it would come
  // after "first done".
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "posted", "first done"}));
}

}  // namespace
