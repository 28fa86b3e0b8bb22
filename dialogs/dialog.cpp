// What every toolkit's dialog does alike: routing a message into the command table, the dialog
// manager's defaults, and the start of a dialog.
#include "dialogs/dialog.h"

namespace dialogs {

void Dialog::Send(std::uint32_t message, WParam wParam, LParam lParam) {
  if (message != WmCommand) {
    if (!commands_.Dispatch(message, wParam, lParam)) DefaultProcessing(message, wParam, lParam);
    return;
  }
  if (inCommand_) return;
  inCommand_ = true;
  const bool taken = commands_.Dispatch(message, wParam, lParam);
  inCommand_ = false;
  if (!taken) DefaultProcessing(message, wParam, lParam);
}

void Dialog::DefaultProcessing(std::uint32_t message, WParam wParam, LParam) {
  if (message == WmCommand && ((wParam >> 16) & 0xFFFF) == BnClicked) {
    const int id = static_cast<int>(wParam & 0xFFFF);
    if (id == IdOk || id == IdCancel) EndDialog(id);
  } else if (message == WmSysCommand && (wParam & 0xFFF0) == ScClose) {
    SendCommand(IdCancel);
  }
}

void Dialog::InitDialog() {
  if (OnInitDialog()) FocusFirstControl();
}

}  // namespace dialogs
