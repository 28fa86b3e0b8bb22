// A Read All as a register file (JSON) or a table: each register's name, id and value, and what the
// window shows for it (check boxes by label, fonts by name).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "configurator/settings/feature_map.h"
#include "dialogs/controls.h"

namespace RegisterFile {

struct RegisterReading {
  const FeatureMap::FeatureRegister* reg = nullptr;
  std::optional<unsigned> value;  // nothing when the query failed
};

// The value a register's reply text stands for: decimal for number registers, hexadecimal otherwise.
std::optional<unsigned> ReplyValue(const FeatureMap::FeatureRegister& reg, const std::string& text);

// The panel is the one Read All filled; it supplies what the window would show. The JSON is indented by
// four blanks with each object's keys in byte order and ends in a newline; a register without a value
// says why in its "error" (a Read All's query failed; the window's Save has an empty field instead).
std::string ReadingsToJson(const std::vector<RegisterReading>& readings, const dialogs::Controls& panel,
                           const std::string& noValueError = "no reply");
std::string ReadingsToTable(const std::vector<RegisterReading>& readings, const dialogs::Controls& panel);

// The same for a caller without controls (kv5300 config read): what shows is what a freshly filled
// window shows after a Read All of these values.
std::string ReadingsToJson(const std::vector<RegisterReading>& readings);
std::string ReadingsToTable(const std::vector<RegisterReading>& readings);

// What a freshly filled window shows for one register holding value: its lines as the table's SHOWN AS
// column has them, and its "shows" object as the JSON has it (compact).
std::vector<std::string> ShownLinesOf(const FeatureMap::FeatureRegister& reg, unsigned value);
std::string ShownJsonOf(const FeatureMap::FeatureRegister& reg, unsigned value);

}  // namespace RegisterFile
