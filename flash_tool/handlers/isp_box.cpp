// The flash tool window's message box.
#include "flash_tool/handlers/isp_box.h"

#include "dialogs/message_box.h"
#include "flash_tool/isp_box_caption.h"

void ShowIspBox(const std::string& text) { dialogs::ShowWindowBox(text, IspBoxCaption, dialogs::BoxIcon::Exclamation); }
