// What the Win32 dialog tests share: whether a display is there, running a test's body inside an open
// dialog's modal loop, pumping the window's messages until a condition holds, finding a box that another
// modal loop shows, and screenshots written as PNG.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/win32/win32_dialog.h"
#include "tests/support/wait_until.h"

namespace win32_testing {

// Windows need a display: under wine an X server (scripts/test-windows starts an Xvfb). Without one
// no window can be made, and the tests that show windows skip.
bool HasDisplay();
#define KV5300_SKIP_WITHOUT_DISPLAY() \
  if (!win32_testing::HasDisplay()) GTEST_SKIP() << "no display: windows cannot be shown here"

// A dialog that tells the test when it opens.
class TestDialog : public dialogs::Win32Dialog {
 public:
  using Win32Dialog::Win32Dialog;
  std::function<void()> onOpen;

 protected:
  bool OnInitDialog() override {
    if (onOpen) onOpen();
    return true;
  }
};

// Opens the dialog modally and runs body inside its message loop once it is shown; returns what
// DoModal returned. The body ends the dialog or leaves it to the helper, which ends it with -2.
int RunOpen(TestDialog& dialog, const std::function<void()>& body);

// Takes the thread's messages (through the dialog manager for `dialog`, as its own loop would) until
// condition holds; false when it still does not after limit.
bool PumpUntil(void* dialog, const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// A key as the user presses it: down and up, posted to the control that has the focus.
void PressKey(void* dialog, unsigned key);

// A watcher on another thread for the next dialog window (class #32770) of `thread` other than
// `besides`: once it shows, act runs on the watcher's thread with its HWND.
class BoxWatcher {
 public:
  BoxWatcher(DWORD thread, HWND besides, std::function<void(HWND)> act);
  ~BoxWatcher();
  bool Found() const { return found_; }

 private:
  std::atomic<bool> found_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// What a box shows: caption, the static texts, the button texts, its owner.
struct BoxContents {
  std::string caption;
  std::vector<std::string> texts;
  std::vector<std::string> buttons;
  HWND owner = nullptr;
  HICON icon = nullptr;  // of its visible icon control, if any
};
BoxContents ReadBox(HWND box);
// The focused control of the box's thread, as keys would reach it.
HWND FocusOf(HWND window);

// The window as it is drawn on its surface, written as a PNG into the build's screenshots folder under
// name; the file's path, empty when it could not be written.
std::string SaveScreenshot(HWND window, const std::string& name);

}  // namespace win32_testing
