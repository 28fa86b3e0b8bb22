// Table and JSON forms of a Read All.
#include "configurator/register_file/register_report.h"

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "configurator/settings/number_text.h"

namespace RegisterFile {
namespace {

using FeatureMap::FeatureKind;
using FeatureMap::FeatureRegister;
using nlohmann::json;

// Turns the readings of a Read All into text, either a JSON register file or a table with fixed
// column widths. ReplyValue comes first in the path: it makes the number that a reading carries
// out of a register's reply text. ReadingsToJson and ReadingsToTable then take the byte from the
// reading but its meaning from the panel's controls, so the panel must already hold the decoded
// replies when they run. The panel is only read here, never changed.
std::string IdText(const FeatureRegister& reg) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", reg.id);
  return text;
}

// A number register prints as its edit field would, the others as their hexadecimal byte: 40
// becomes "40" for ClampDelay but "0x28" for a bit set.
std::string ValueText(const FeatureRegister& reg, unsigned value) {
  if (reg.kind == FeatureKind::Number) return std::to_string(value);
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// What the window shows for a register: its controls as values, and its font list's entry (empty when
// nothing is selected).
struct View {
  FeatureMap::Shown shown;
  std::string font;
};

View ViewOf(const FeatureRegister& reg, const dialogs::Controls& panel) {
  View view{FeatureMap::ShownBy(reg, panel), {}};
  if (reg.kind == FeatureKind::Font && view.shown.selection >= 0)
    view.font = panel.ListEntry(reg.fieldId, view.shown.selection);
  return view;
}

// A freshly filled window's view after a Read All decoded these replies into it.
class ReadAllView {
 public:
  explicit ReadAllView(const std::vector<RegisterReading>& readings) {
    for (const RegisterReading& reading : readings) {
      if (!reading.value) continue;
      if (const std::optional<FeatureMap::Shown> shown =
              FeatureMap::Decode(*reading.reg, FeatureMap::ReplyTextFor(*reading.reg, *reading.value)))
        shown_[reading.reg->id] = *shown;
    }
  }

  View operator()(const FeatureRegister& reg) const {
    const auto found = shown_.find(reg.id);
    View view{found != shown_.end() ? found->second : FeatureMap::Shown{}, {}};
    const std::span<const FeatureMap::FontEntry> fonts = FeatureMap::FontCodes();
    if (reg.kind == FeatureKind::Font && view.shown.selection >= 0 &&
        view.shown.selection < static_cast<int>(fonts.size()))
      view.font = fonts[view.shown.selection].name;
    return view;
  }

 private:
  std::map<FeatureId, FeatureMap::Shown> shown_;
};

// One line per thing the window shows for the register.
std::vector<std::string> ShownLines(const FeatureRegister& reg, const View& view) {
  std::vector<std::string> lines;
  switch (reg.kind) {
    case FeatureKind::Number: lines.push_back(std::string(reg.fieldLabel) + ": " + view.shown.text); break;
    case FeatureKind::Font:
      lines.push_back(std::string(reg.fieldLabel) + ": " + (view.font.empty() ? "(unknown font code)" : view.font));
      break;
    case FeatureKind::BitSet:
    case FeatureKind::BitSetAndCount:
      for (const FeatureMap::FeatureBit& bit : reg.bits)
        lines.push_back(std::string((view.shown.checked & bit.mask) ? "[x] " : "[ ] ") + bit.label);
      if (reg.kind == FeatureKind::BitSetAndCount)
        lines.push_back(std::string(reg.fieldLabel) + ": " + view.shown.text);
      break;
  }
  return lines;
}

json ShownObject(const FeatureRegister& reg, const View& view) {
  json shown = json::object();
  switch (reg.kind) {
    case FeatureKind::Number: shown[reg.fieldLabel] = view.shown.text; break;
    case FeatureKind::Font: shown[reg.fieldLabel] = view.font.empty() ? json(nullptr) : json(view.font); break;
    case FeatureKind::BitSet:
    case FeatureKind::BitSetAndCount:
      for (const FeatureMap::FeatureBit& bit : reg.bits) shown[bit.label] = (view.shown.checked & bit.mask) != 0;
      if (reg.kind == FeatureKind::BitSetAndCount) shown[reg.fieldLabel] = view.shown.text;
      break;
  }
  return shown;
}

// The JSON and the table of the readings, with what the window shows for a register from view.
template <typename ViewFor>
std::string JsonOf(const std::vector<RegisterReading>& readings, const ViewFor& view, const std::string& noValueError) {
  json registers = json::array();
  for (const RegisterReading& reading : readings) {
    const FeatureRegister& reg = *reading.reg;
    json entry = json::object();
    entry["name"] = reg.name;
    entry["id"] = IdText(reg);
    if (reading.value) {
      entry["value"] = static_cast<int>(*reading.value);
      entry["shows"] = ShownObject(reg, view(reg));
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

template <typename ViewFor>
std::string TableOf(const std::vector<RegisterReading>& readings, const ViewFor& view) {
  std::string table;
  char line[512];
  std::snprintf(line, sizeof line, "%-24s %-5s %-6s %s\n", "REGISTER", "ID", "VALUE", "SHOWN AS");
  table += line;
  for (const RegisterReading& reading : readings) {
    const FeatureRegister& reg = *reading.reg;
    const std::vector<std::string> shown = reading.value ? ShownLines(reg, view(reg))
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

}  // namespace

std::optional<unsigned> ReplyValue(const FeatureRegister& reg, const std::string& text) {
  if (text.empty()) return std::nullopt;
  // ReadDecimal gives 0 for a text without digits, so a number register fails only on an empty
  // text. The mask keeps the low byte: "300" is 0x12C and becomes 0x2C, which is 44.
  if (reg.kind == FeatureKind::Number) return static_cast<unsigned>(NumberText::ReadDecimal(text)) & 0xFF;
  const std::optional<unsigned long> value = NumberText::ReadHex(text);
  // A hexadecimal reply above a byte is refused, not cut as in the decimal branch: "1FF" gives
  // nothing.
  if (!value || *value > 0xFF) return std::nullopt;
  return static_cast<unsigned>(*value);
}

std::string ReadingsToJson(const std::vector<RegisterReading>& readings, const dialogs::Controls& panel,
                           const std::string& noValueError) {
  return JsonOf(
      readings, [&](const FeatureRegister& reg) { return ViewOf(reg, panel); }, noValueError);
}

std::string ReadingsToTable(const std::vector<RegisterReading>& readings, const dialogs::Controls& panel) {
  return TableOf(readings, [&](const FeatureRegister& reg) { return ViewOf(reg, panel); });
}

std::string ReadingsToJson(const std::vector<RegisterReading>& readings) {
  return JsonOf(readings, ReadAllView(readings), "no reply");
}

std::string ReadingsToTable(const std::vector<RegisterReading>& readings) {
  return TableOf(readings, ReadAllView(readings));
}

std::vector<std::string> ShownLinesOf(const FeatureRegister& reg, unsigned value) {
  return ShownLines(reg, ReadAllView({{&reg, value}})(reg));
}

std::string ShownJsonOf(const FeatureRegister& reg, unsigned value) {
  return ShownObject(reg, ReadAllView({{&reg, value}})(reg)).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace RegisterFile
