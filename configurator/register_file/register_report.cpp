// Table and JSON forms of a Read All.
#include "configurator/register_file/register_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "configurator/settings/number_text.h"
#include "dialogs/memory_panel.h"

namespace RegisterFile {
namespace {

using FeatureMap::FeatureKind;
using FeatureMap::FeatureRegister;
using nlohmann::json;

std::string IdText(const FeatureRegister& reg) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", reg.id);
  return text;
}

std::string ValueText(const FeatureRegister& reg, unsigned value) {
  if (reg.kind == FeatureKind::Number) return std::to_string(value);
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// The font list's entry as the window shows it; empty when nothing is selected.
std::string FontShown(const FeatureRegister& reg, const dialogs::Controls& panel) {
  const int position = panel.ListSelection(reg.fieldId);
  return position < 0 ? std::string() : panel.ListEntry(reg.fieldId, position);
}

// One line per thing the window shows for the register.
std::vector<std::string> ShownLines(const FeatureRegister& reg, const dialogs::Controls& panel) {
  std::vector<std::string> lines;
  switch (reg.kind) {
    case FeatureKind::Number: lines.push_back(std::string(reg.fieldLabel) + ": " + panel.Text(reg.fieldId)); break;
    case FeatureKind::Font: {
      const std::string font = FontShown(reg, panel);
      lines.push_back(std::string(reg.fieldLabel) + ": " + (font.empty() ? "(unknown font code)" : font));
      break;
    }
    case FeatureKind::BitSet:
    case FeatureKind::BitSetAndCount:
      for (const FeatureMap::FeatureBit& bit : reg.bits)
        lines.push_back(std::string(panel.CheckState(bit.checkBoxId) == 1 ? "[x] " : "[ ] ") + bit.label);
      if (reg.kind == FeatureKind::BitSetAndCount)
        lines.push_back(std::string(reg.fieldLabel) + ": " + panel.Text(reg.fieldId));
      break;
  }
  return lines;
}

json ShownObject(const FeatureRegister& reg, const dialogs::Controls& panel) {
  json shown = json::object();
  switch (reg.kind) {
    case FeatureKind::Number: shown[reg.fieldLabel] = panel.Text(reg.fieldId); break;
    case FeatureKind::Font: {
      const std::string font = FontShown(reg, panel);
      shown[reg.fieldLabel] = font.empty() ? json(nullptr) : json(font);
      break;
    }
    case FeatureKind::BitSet:
    case FeatureKind::BitSetAndCount:
      for (const FeatureMap::FeatureBit& bit : reg.bits) shown[bit.label] = panel.CheckState(bit.checkBoxId) == 1;
      if (reg.kind == FeatureKind::BitSetAndCount) shown[reg.fieldLabel] = panel.Text(reg.fieldId);
      break;
  }
  return shown;
}

// A window's controls as Read All leaves them after these readings.
dialogs::MemoryPanel ShownAfterReadAll(const std::vector<RegisterReading>& readings) {
  dialogs::MemoryPanel panel;
  FeatureMap::FillFontLists(panel);
  for (const RegisterReading& reading : readings) {
    if (!reading.value) continue;
    char text[8];
    std::snprintf(text, sizeof text, FeatureMap::UsesDecimalReply(*reading.reg) ? "%u" : "%02X", *reading.value);
    FeatureMap::Decode(*reading.reg, text, panel);
  }
  return panel;
}

}  // namespace

std::optional<unsigned> ReplyValue(const FeatureRegister& reg, const std::string& text) {
  if (text.empty()) return std::nullopt;
  if (reg.kind == FeatureKind::Number) return static_cast<unsigned>(NumberText::ReadDecimal(text)) & 0xFF;
  const std::optional<unsigned long> value = NumberText::ReadHex(text);
  if (!value || *value > 0xFF) return std::nullopt;
  return static_cast<unsigned>(*value);
}

std::string ReadingsToJson(const std::vector<RegisterReading>& readings, const dialogs::Controls& panel,
                           const std::string& noValueError) {
  json registers = json::array();
  for (const RegisterReading& reading : readings) {
    const FeatureRegister& reg = *reading.reg;
    json entry = json::object();
    entry["name"] = reg.name;
    entry["id"] = IdText(reg);
    if (reading.value) {
      entry["value"] = static_cast<int>(*reading.value);
      entry["shows"] = ShownObject(reg, panel);
    } else {
      entry["value"] = nullptr;
      entry["error"] = noValueError;
    }
    registers.push_back(std::move(entry));
  }
  json root = json::object();
  root["registers"] = std::move(registers);
  // Replacing bytes that are not UTF-8 (a font name could hold any) keeps dump from throwing.
  return root.dump(4, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string ReadingsToTable(const std::vector<RegisterReading>& readings, const dialogs::Controls& panel) {
  std::string table;
  char line[512];
  std::snprintf(line, sizeof line, "%-24s %-5s %-6s %s\n", "REGISTER", "ID", "VALUE", "SHOWN AS");
  table += line;
  for (const RegisterReading& reading : readings) {
    const FeatureRegister& reg = *reading.reg;
    const std::vector<std::string> shown = reading.value ? ShownLines(reg, panel)
                                                         : std::vector<std::string>{"(no reply)"};
    const std::string value = reading.value ? ValueText(reg, *reading.value) : "-";
    for (std::size_t i = 0; i < shown.size(); ++i) {
      std::snprintf(line, sizeof line, "%-24s %-5s %-6s %s\n", i ? "" : reg.name, i ? "" : IdText(reg).c_str(),
                    i ? "" : value.c_str(), shown[i].c_str());
      table += line;
    }
  }
  return table;
}

std::string ReadingsToJson(const std::vector<RegisterReading>& readings) {
  return ReadingsToJson(readings, ShownAfterReadAll(readings));
}

std::string ReadingsToTable(const std::vector<RegisterReading>& readings) {
  return ReadingsToTable(readings, ShownAfterReadAll(readings));
}

std::vector<std::string> ShownLinesOf(const FeatureRegister& reg, unsigned value) {
  return ShownLines(reg, ShownAfterReadAll({{&reg, value}}));
}

std::string ShownJsonOf(const FeatureRegister& reg, unsigned value) {
  return ShownObject(reg, ShownAfterReadAll({{&reg, value}})).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace RegisterFile
