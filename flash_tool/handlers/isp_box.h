// The flash tool window's message box: caption "KV5300_ISP", the exclamation icon and one OK button,
// for every box it shows, the ones that report success included.
#pragma once

#include <string>

void ShowIspBox(const std::string& text);
