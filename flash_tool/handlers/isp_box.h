// The flash tool window's message box: caption "KV5300_ISP", the exclamation icon and one OK button,
// for every box it shows, the ones that report success included.
#pragma once

#include <string>

void ShowIspBox(const std::string& text);

// The box's text for a path edit (Firmware, Fonts, Headers, Logo 1 to 3) whose text is longer than
// a job's path holds.
std::string PathTooLongText(int edit, const std::string& path);
