// A window's command table: which handler answers a click on a control id or a window message.
// Free of any toolkit, so window logic can be bound and dispatched the same way in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "dialogs/posting.h"

namespace dialogs {

// The Windows values under names of our own: <windows.h> defines its names as macros, and a file of
// the Win32 layer includes both.
constexpr std::uint32_t WmCommand = 0x0111;
constexpr std::uint32_t WmSysCommand = 0x0112;
constexpr std::uint32_t WmDeviceChange = 0x0219;

constexpr int IdOk = 1;
constexpr int IdCancel = 2;
constexpr WParam ScClose = 0xF060;
constexpr std::uint16_t BnClicked = 0;
constexpr std::uint16_t CbnEditChange = 5;  // an editable list's field changed by the user

// WM_COMMAND's first parameter: notification code in the high word, id in the low word.
constexpr WParam CommandParam(int id, std::uint16_t code = BnClicked) {
  return (static_cast<WParam>(code) << 16) | (static_cast<WParam>(id) & 0xFFFF);
}

class CommandTable {
 public:
  using ClickHandler = std::function<void()>;
  using MessageHandler = std::function<void(WParam, LParam)>;

  // A later entry for the same id or message replaces the earlier one.
  void OnClick(int id, ClickHandler handler);
  void OnMessage(std::uint32_t message, MessageHandler handler);
  // A control's notification other than a click (WM_COMMAND with that code), e.g. CbnEditChange.
  void OnNotification(int id, std::uint16_t code, ClickHandler handler);

  // Runs the entry for the message; false when the table has none. WM_COMMAND with BN_CLICKED goes
  // to the click entries; WM_COMMAND with another code to its notification entry, else to the
  // WM_COMMAND message entry; every other message to the message entries.
  bool Dispatch(std::uint32_t message, WParam wParam, LParam lParam) const;
  bool HasClick(int id) const { return clicks_.count(id) != 0; }

 private:
  std::map<int, ClickHandler> clicks_;
  std::map<std::pair<int, std::uint16_t>, ClickHandler> notifications_;
  std::map<std::uint32_t, MessageHandler> messages_;
};

}  // namespace dialogs
