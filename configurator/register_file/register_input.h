// Reading a register file (the JSON that ReadingsToJson writes) into the controls that Write All encodes.
// Each register entry gives its "value"; the "shows" part is ignored. Registers missing from the file (or with a null value) are
// not written. Every value is checked before anything is sent.
#pragma once

#include <QByteArray>

#include <set>
#include <string>
#include <vector>

#include "configurator/settings/printer_commands.h"
#include "dialogs/controls.h"

namespace RegisterFile {

// Sets the panel's controls so that Write All sends each given value, and names the registers to
// write. False with one problem per bad entry (nothing changed worth sending then).
bool LoadWriteRequest(const QByteArray& json, dialogs::Controls& panel, std::set<FeatureId>& chosen,
                      std::vector<std::string>& problems);

}  // namespace RegisterFile
