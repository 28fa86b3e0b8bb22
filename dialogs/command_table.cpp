// Dispatch of clicks and messages to the handlers a window bound.
#include "dialogs/command_table.h"

#include <utility>

namespace dialogs {

// Binding files handlers in three maps, and Dispatch looks one up and runs it on the spot,
// returning whether it found any so the caller can apply its defaults.
void CommandTable::OnClick(int id, ClickHandler handler) { clicks_[id] = std::move(handler); }

void CommandTable::OnNotification(int id, std::uint16_t code, ClickHandler handler) {
  notifications_[{id, code}] = std::move(handler);
}

void CommandTable::OnMessage(std::uint32_t message, MessageHandler handler) { messages_[message] = std::move(handler); }

bool CommandTable::Dispatch(std::uint32_t message, WParam wParam, LParam lParam) const {
  if (message == WmCommand && ((wParam >> 16) & 0xFFFF) == BnClicked) {
    auto click = clicks_.find(static_cast<int>(wParam & 0xFFFF));
    // An unbound click stops here, so a handler bound to WmCommand through OnMessage does not see
    // clicks.
    if (click == clicks_.end()) return false;
    click->second();
    return true;
  }
  if (message == WmCommand) {
    // Both halves are unpacked as CommandParam packs them: 0x000503E9 gives id 1001 and code 5.
    auto notification = notifications_.find(
        {static_cast<int>(wParam & 0xFFFF), static_cast<std::uint16_t>((wParam >> 16) & 0xFFFF)});
    if (notification != notifications_.end()) {
      notification->second();
      return true;
    }
  }
  auto entry = messages_.find(message);
  if (entry == messages_.end()) return false;
  entry->second(wParam, lParam);
  return true;
}

}  // namespace dialogs
