// The unlock and lock codes: settings of the user, kept in an INI file under the user's configuration
// folder (XDG_CONFIG_HOME, else ~/.config; on Windows %APPDATA%, the file sealed with DPAPI for the
// user), never in the code. The values are never shown, logged
// or printed; messages name the key and the file only.
#pragma once

#include <string>

namespace AccessCodes {

constexpr char UnlockKey[] = "UnlockCode";
constexpr char LockKey[] = "LockCode";

// <config folder>/kv5300/kv5300_config_app.conf (with '\' on Windows)
std::string SettingsFilePath();

// Exactly 8 upper-case letters and digits.
bool IsWellFormed(const std::string& code);

enum class LoadResult { Loaded, FileUnreadable, Missing, Malformed, Unsafe };

// Loads one code; on anything but Loaded, problem holds a message naming the key and the file. A file
// that others may read or change (group or other permission bits, another owner, a folder that others
// can write; on Windows one not sealed for this user) is Unsafe and its values are not used, as ssh
// treats a private key.
LoadResult Load(const std::string& key, std::string& code, std::string& problem);

// Writes both codes (mode 0600, missing folders created 0700, the file's own folder tightened to
// 0700; on Windows sealed for the user), replacing the file atomically. Both must be well formed. False with problem
// set (naming the file, never a value).
bool Store(const std::string& unlockCode, const std::string& lockCode, std::string& problem);

// Overwrites a code's characters before it is released.
void Wipe(std::string& code);

}  // namespace AccessCodes
