// Saving the window's settings to a register file and loading one back into the controls, in the
// JSON form of `kv5300 config read --json` / `kv5300 config write`, through the same code. Paths are
// UTF-8.
#pragma once

#include <string>

#include "dialogs/controls.h"

namespace SettingsFile {

// Writes what the controls show now, register by register as Write All would send it (a register
// whose controls hold nothing to send is saved with a null value). False with problem set.
bool Save(const std::string& path, const dialogs::Controls& controls, std::string& problem);

// Fills the controls from the file's registers; sends nothing. A file that cannot be read or parsed,
// is not a regular file, is larger than 1 MiB, or has any entry the controls cannot show is refused
// whole: no control changes, and problem names the file and why (every bad entry) and ends "No setting
// was changed.". A register saved without a value (its controls held nothing to send) is loaded as
// an empty field or a list without selection.
bool Load(const std::string& path, dialogs::Controls& controls, std::string& problem);

}  // namespace SettingsFile
