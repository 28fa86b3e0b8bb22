// Reading a register file (the JSON that ReadingsToJson writes) into the controls that Write All
// encodes. Each register entry gives its "value"; the "shows" part is ignored. Registers missing from
// the file (or with a null value) are not written. Every value is checked before anything is sent.
#pragma once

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

// What a register file asks Write All to do. Every register with a value in the file is either chosen
// or skipped, never both.
struct WriteRequest {
  // Registers whose controls now hold a byte that Write All sends.
  std::set<FeatureId> chosen;
  // Registers whose value Write All would not send (ClampDelay 50, a font code the lists do not know),
  // with the reason, such as "0x3C is not one of the ten font codes of the window's lists". They are
  // left as the printer has them; a file that has them is still taken (read --json prints them).
  std::map<FeatureId, std::string> skipped;
  // Each chosen or skipped register's value as the file has it.
  std::map<FeatureId, std::uint8_t> given;
  // Each chosen register's byte as Write All sends it from the controls.
  std::map<FeatureId, std::uint8_t> sent;
  // One per bad entry; the file is refused when there is any.
  std::vector<std::string> problems;
};

// Sets the panel's controls as Read All would have set them from each given value, so that Write All
// sends what the window would send, except that a count of 8 in ValidationOptions (which Read All
// shows as 0) stays 8 (FeatureMap::ShownFromFile). A value the controls bear only in part (bits no
// control bears, a count of 9..15) is chosen and Encode tells what is really sent; one they cannot
// send at all is skipped. A null value empties the register's number field or takes its font list's
// selection, so its controls hold nothing to send, as in the window that saved it. True when no entry
// is bad; with problems nothing changed is worth sending. With Accept::OnlyShown, a value the controls
// do not show exactly as given is a bad entry, so nothing is skipped.
bool LoadWriteRequest(const std::string& json, dialogs::Controls& panel, WriteRequest& request,
                      Accept accept = Accept::AnyByte);

// The same for a caller without controls (kv5300 config write, apply, diff): the request tells what
// Write All would send from a freshly filled window's controls (FeatureMap::EncodeFileValue).
bool LoadWriteRequest(const std::string& json, WriteRequest& request, Accept accept = Accept::AnyByte);

}  // namespace RegisterFile
