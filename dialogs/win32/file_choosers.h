// The system's file dialogs (GetOpenFileNameW, GetSaveFileNameW), modal to the owner window. Their
// own loops dispatch the window's posted messages while they are open. Paths come back in UTF-8.
#pragma once

#include <string>
#include <vector>

#include "dialogs/dialog.h"

namespace dialogs {

// An existing file; empty when cancelled. The first filter is selected; owner (an HWND) may be null.
std::string ChooseFileToOpen(void* owner, const std::string& title, const std::vector<FileFilter>& filters);
// A file to write, asking before one is replaced; defaultExtension (without the dot) is added to a
// name typed without one. Empty when cancelled.
std::string ChooseFileToSave(void* owner, const std::string& title, const std::vector<FileFilter>& filters,
                             const std::string& defaultExtension);

}  // namespace dialogs
