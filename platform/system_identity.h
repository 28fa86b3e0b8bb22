// What records say about where and when they were made: the machine's host name, random bytes from
// the system's cryptographic source (for record ids) and the user's data folder.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The machine's host name; "unknown" when the system does not say.
std::string HostName();

// Fills buffer with size bytes from the system's random source (getrandom, BCryptGenRandom); false
// with errno set when it cannot.
bool RandomBytes(unsigned char* buffer, std::size_t size);

// $XDG_DATA_HOME when absolute, else ~/.local/share; on Windows %LOCALAPPDATA%.
std::string UserDataFolder();

}  // namespace platform
