// Checking a register file and turning its values into the controls Write All encodes.
#include "configurator/register_file/register_input.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <optional>

#include "configurator/register_file/whole_number.h"
#include "configurator/settings/feature_map.h"

namespace RegisterFile {
namespace {

using FeatureMap::FeatureRegister;

// A whole number 0..255 given as a JSON number or as a text ("12", "0x1E").
std::optional<int> ByteOf(const QJsonValue& value) {
  if (value.isDouble()) {
    const double number = value.toDouble();
    // Range first: converting a double outside the int range (1e300) to int is undefined.
    if (!(number >= 0 && number <= 255) || number != static_cast<double>(static_cast<int>(number))) return std::nullopt;
    return static_cast<int>(number);
  }
  if (value.isString()) {
    const std::optional<int> number = ReadWholeNumber(value.toString());
    if (!number || *number < 0 || *number > 255) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

const FeatureRegister* Identify(const QJsonObject& entry) {
  if (entry.contains("name")) return FeatureMap::FindByName(entry.value("name").toString().toStdString());
  if (entry.contains("id")) {
    const QJsonValue id = entry.value("id");
    const int number = id.isDouble() ? id.toInt(-1) : ReadWholeNumber(id.toString()).value_or(-1);
    if (number >= 0 && number <= 0xFF) return FeatureMap::Find(static_cast<FeatureId>(number));
  }
  return nullptr;
}

// The value as the printer's reply to a query of the register carries it, so that the controls are
// set exactly as Read All sets them.
std::string ReplyTextOf(const FeatureRegister& reg, int value) {
  char text[8];
  std::snprintf(text, sizeof text, FeatureMap::UsesDecimalReply(reg) ? "%d" : "%02X", value);
  return text;
}

// The register's controls as Read All sets them from the value, but for the count.
void SetControlsTo(const FeatureRegister& reg, int value, dialogs::Controls& panel) {
  // Decode leaves a list alone for a code it does not know; from a file that means "nothing to write".
  if (reg.kind == FeatureMap::FeatureKind::Font) panel.SetListSelection(reg.fieldId, -1);
  FeatureMap::Decode(reg, ReplyTextOf(reg, value), panel);
  // Read All shows the low three bits of the count, so a register holding 8 shows 0; the file's value
  // is what the controls held when it was saved, and the field holds 8 then.
  const int count = value & FeatureMap::CountBitsMask;
  if (reg.kind == FeatureMap::FeatureKind::BitSetAndCount && count <= reg.high)
    panel.SetText(reg.fieldId, std::to_string(count));
}

// A register without a value: its controls hold nothing to send where they can (bit sets cannot).
void HoldNothing(const FeatureRegister& reg, dialogs::Controls& panel) {
  if (reg.kind == FeatureMap::FeatureKind::Number) panel.SetText(reg.fieldId, "");
  if (reg.kind == FeatureMap::FeatureKind::Font) panel.SetListSelection(reg.fieldId, -1);
}

std::string Hex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// Why Write All sends nothing for a value that its controls hold.
std::string NotSentReason(const FeatureRegister& reg, int value) {
  if (reg.kind == FeatureMap::FeatureKind::Font)
    return Hex(value) + " is not one of the ten font codes of the window's lists";
  return std::to_string(value) + " is outside " + std::to_string(reg.low) + ".." + std::to_string(reg.high) +
         ", which the window does not write";
}

}  // namespace

bool LoadWriteRequest(const QByteArray& json, dialogs::Controls& panel, WriteRequest& request, Accept accept) {
  std::vector<std::string>& problems = request.problems;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (document.isNull()) {
    problems.push_back("not valid JSON: " + error.errorString().toStdString() + " at offset " +
                       std::to_string(error.offset));
    return false;
  }
  const QJsonArray entries = document.isArray() ? document.array() : document.object().value("registers").toArray();
  if (!document.isArray() && !document.object().value("registers").isArray()) {
    problems.push_back("expected an object with a \"registers\" array, as kv5300 config read --json prints");
    return false;
  }
  std::set<FeatureId> seen;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const std::string where = "register entry " + std::to_string(i + 1);
    if (!entries.at(i).isObject()) {
      problems.push_back(where + ": not an object");
      continue;
    }
    const QJsonObject entry = entries.at(i).toObject();
    const FeatureRegister* reg = Identify(entry);
    if (!reg) {
      problems.push_back(where + ": no known register by that \"name\" or \"id\"");
      continue;
    }
    const std::string named = where + " (" + reg->name + ")";
    if (!seen.insert(reg->id).second) {
      problems.push_back(named + ": given twice");
      continue;
    }
    const QJsonValue raw = entry.value("value");
    if (raw.isNull() || raw.isUndefined()) {  // empty in the window, or a register Read All could not read
      HoldNothing(*reg, panel);
      continue;
    }
    const std::optional<int> value = ByteOf(raw);
    if (!value) {
      problems.push_back(named + ": \"value\" must be a whole number 0..255");
      continue;
    }
    SetControlsTo(*reg, *value, panel);
    const std::optional<std::uint8_t> sent = FeatureMap::Encode(*reg, panel);
    if (accept == Accept::OnlyShown && sent != static_cast<std::uint8_t>(*value)) {
      problems.push_back(named + ": " + Hex(*value) + " is not a value the window can show");
      continue;
    }
    request.given[reg->id] = static_cast<std::uint8_t>(*value);
    if (sent)
      request.chosen.insert(reg->id);
    else
      request.skipped[reg->id] = NotSentReason(*reg, *value);
  }
  return problems.empty();
}

}  // namespace RegisterFile
