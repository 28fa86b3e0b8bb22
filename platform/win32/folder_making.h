// Creating a folder and its missing parents on Windows, below any root the system has: a drive, a
// share (\\server\share) or a \\?\ path.
#pragma once

#include <string>

namespace platform {

// Creates the folder (a UTF-8 path) and any missing parents. A folder that is there already is passed,
// also when creating it is refused (a protected parent). False with errno set when one cannot be made,
// or when a file stands where a folder should.
bool MakeFolders(const std::string& folder);

}  // namespace platform
