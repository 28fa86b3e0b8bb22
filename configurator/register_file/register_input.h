// Reading a register file (the JSON that ReadingsToJson writes) into the controls that Write All
// encodes. Each register entry gives its "value"; the "shows" part is ignored. Registers missing from
// the file (or with a null value) are not written. Every value is checked before anything is sent.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "configurator/settings/printer_commands.h"
#include "dialogs/controls.h"

namespace RegisterFile {

// What a value must be to be taken: any byte (kv5300 config write: the printer keeps what the controls
// cannot bear), or only what the controls show exactly as given (the window's Load, which must not
// change a value on its way in).
enum class Accept { AnyByte, OnlyShown };

// Sets the panel's controls as Read All would have set them from each given value, so that Write All
// sends what the window would send, and names the registers to write. Any byte is taken: a value the
// controls cannot bear as given (ClampDelay 50, a font code the list does not know, bits no control
// bears) is encoded as the window encodes it; Encode then tells what is really sent. `given`, when
// asked for, receives each chosen register's value as the file has it. False with one problem per
// bad entry (nothing changed worth sending then). With Accept::OnlyShown, a value the controls do not
// show exactly as given is a bad entry too.
bool LoadWriteRequest(const QByteArray& json, dialogs::Controls& panel, std::set<FeatureId>& chosen,
                      std::vector<std::string>& problems, std::map<FeatureId, std::uint8_t>* given = nullptr,
                      Accept accept = Accept::AnyByte);

}  // namespace RegisterFile
