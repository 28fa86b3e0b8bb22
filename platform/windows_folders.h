// The folders to create for a Windows folder path, outermost first. A pure function of the text, so
// that it builds and is tested on every system; platform/win32/ creates them.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Each prefix of the folder path that names one more folder past its root, outermost first, with the
// path's own separators and none at the end. The root is not among them, since it is no folder to
// create: a drive ("C:\", "C:"), the current drive's "\", a share ("\\server\share\"), and in the
// "\\?\" and "\\.\" forms the drive, share ("\\?\UNC\server\share\") or volume that follows the prefix.
// '/' and '\' separate, except in the "\\?\" form, where only '\' does. Empty names (doubled or
// trailing separators) add no folder. A share without a folder past it, or a path that is only a
// root, gives none.
std::vector<std::string> WindowsFoldersToMake(const std::string& folder);

}  // namespace platform
