// The user's private settings files (where the access codes are kept): read only when no one else can
// read or change them, written so that no one else can. The folder they live in is the user's
// configuration folder. On POSIX that is a matter of owner and mode bits; on Windows the contents are
// sealed for the current user with DPAPI, and only a file sealed so is read.
#pragma once

#include <string>

namespace platform {

// $XDG_CONFIG_HOME when absolute, else ~/.config; on Windows %APPDATA%.
std::string UserConfigFolder();

enum class PrivateFileRead { Read, Missing, Unreadable, Unsafe };

// Unreadable: errno says why. Unsafe: the file may be read or changed by others (group or other
// permission bits, another owner, a folder that others can write; on Windows a file not sealed, or not
// for this user, or damaged); reason says how, and how to mend it. Contents are the plain text.
PrivateFileRead ReadPrivateFile(const std::string& path, std::string& contents, std::string& reason);

// Creates missing folders private to the user, makes the file's own folder private, and replaces the
// file atomically with contents, readable by the user alone (on Windows: contents sealed for the user). False with
// problem set (naming the file or folder, never the contents).
bool WritePrivateFile(const std::string& path, const std::string& contents, std::string& problem);

}  // namespace platform
