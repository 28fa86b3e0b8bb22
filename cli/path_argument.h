// Paths from the command line, taken as the bytes argv holds, so a name that is not UTF-8 reaches
// open() unchanged.
#pragma once

#include <string>

// The path made absolute against the working folder, with "." and ".." and repeated slashes removed
// by their text (as a file dialog would give it); "" stays empty.
std::string AbsolutePathBytes(const std::string& path);
