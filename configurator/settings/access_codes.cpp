// Reading and writing the access-code settings file.
#include "configurator/settings/access_codes.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/file_paths.h"
#include "platform/private_file.h"

namespace AccessCodes {
namespace {

// Keeps the two codes in a small INI file that is read and written through the platform's
// private-file functions. Load fetches the whole text, scans it line by line for one key and hands
// the value out only when it is well formed. Store checks both codes first and then writes the
// file anew. Failures come back as a message in problem that carries the key or the path, not the
// code.
constexpr char FileName[] = "kv5300_config_app.conf";
constexpr char Hint[] = "; nothing was sent. Store the codes with: kv5300 config codes";

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::string SettingsFilePath() {
  constexpr char separator = platform::PreferredPathSeparator;
  return platform::UserConfigFolder() + separator + "kv5300" + separator + FileName;
}

bool IsWellFormed(const std::string& code) {
  // Lower-case letters are refused, not converted, and the plain range tests do not depend on the
  // locale.
  if (code.size() != 8) return false;
  for (char c : code)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

void Wipe(std::string& code) {
  // The writes go through a volatile pointer because a compiler may drop plain stores to memory
  // that is not read again.
  volatile char* p = code.data();
  for (std::size_t i = 0; i < code.size(); ++i) p[i] = 0;
  code.clear();
}

LoadResult Load(const std::string& key, std::string& code, std::string& problem) {
  // Emptied before anything can fail, so the caller holds no code from an earlier call unless the
  // result is Loaded.
  Wipe(code);
  problem.clear();
  const std::string path = SettingsFilePath();
  std::string contents, unsafe;
  switch (platform::ReadPrivateFile(path, contents, unsafe)) {
    case platform::PrivateFileRead::Missing:
      problem = key + " is missing: there is no settings file " + path + Hint;
      return LoadResult::Missing;
    case platform::PrivateFileRead::Unreadable:
      problem = key + " cannot be read from " + path + " (" + std::strerror(errno) + ")" + Hint;
      return LoadResult::FileUnreadable;
    case platform::PrivateFileRead::Unsafe:
      problem = key + " is not used: " + path + " " + unsafe + "; nothing was sent";
      return LoadResult::Unsafe;
    case platform::PrivateFileRead::Read: break;
  }
  std::istringstream file(contents);
  Wipe(contents);
  // INI form: keys of the [General] section or before any section; the last one wins.
  std::string line, section;
  bool found = false;
  while (std::getline(file, line)) {
    const std::string trimmed = Trim(line);
    // The test for empty must come first, as front and back need at least one character.
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
    // Both brackets must be there, so the text has at least two characters and size minus 2 cannot
    // wrap below zero.
    if (trimmed.front() == '[' && trimmed.back() == ']') {
      section = Trim(trimmed.substr(1, trimmed.size() - 2));
      continue;
    }
    if (!section.empty() && section != "General") continue;
    const std::size_t equals = trimmed.find('=');
    // The name before the first '=' must match whole and in the same case; a value may itself
    // contain '='.
    if (equals == std::string::npos || Trim(trimmed.substr(0, equals)) != key) continue;
    Wipe(code);
    code = Trim(trimmed.substr(equals + 1));
    found = true;
  }
  Wipe(line);
  if (!found) {
    problem = key + " is missing from " + path + Hint;
    return LoadResult::Missing;
  }
  // Checked after the loop, so it judges the last entry of the key: a malformed last one fails
  // even when an earlier one was good.
  if (!IsWellFormed(code)) {
    Wipe(code);
    problem = key + " in " + path + " is not 8 upper-case letters and digits" + Hint;
    return LoadResult::Malformed;
  }
  return LoadResult::Loaded;
}

bool Store(const std::string& unlockCode, const std::string& lockCode, std::string& problem) {
  problem.clear();
  if (!IsWellFormed(unlockCode) || !IsWellFormed(lockCode)) {
    // When both codes are malformed, the message names the unlock key.
    problem = std::string(IsWellFormed(unlockCode) ? LockKey : UnlockKey) +
              " is not 8 upper-case letters and digits; " + SettingsFilePath() + " was not changed";
    return false;
  }
  // The text holds these two keys and nothing else, so other lines of an existing file are not
  // carried over.
  std::string text = std::string("[General]\n") + UnlockKey + "=" + unlockCode + "\n" + LockKey + "=" + lockCode + "\n";
  const bool written = platform::WritePrivateFile(SettingsFilePath(), text, problem);
  Wipe(text);
  return written;
}

}  // namespace AccessCodes
