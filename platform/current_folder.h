// The process's working folder, for making a relative path absolute.
#pragma once

#include <string>

namespace platform {

// Empty when the system cannot say (too long, removed).
std::string CurrentFolder();

}  // namespace platform
