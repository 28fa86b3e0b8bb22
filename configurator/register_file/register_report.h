// A Read All as a register file (JSON) or a table: each register's name, id and value, and what the
// window shows for it (check boxes by label, fonts by name).
#pragma once

#include <QJsonDocument>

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

// The panel is the one Read All filled; it supplies what the window would show.
QJsonDocument ReadingsToJson(const std::vector<RegisterReading>& readings, const dialogs::Controls& panel);
std::string ReadingsToTable(const std::vector<RegisterReading>& readings, const dialogs::Controls& panel);

}  // namespace RegisterFile
