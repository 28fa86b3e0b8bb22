// Checking a register file and turning its values into the controls Write All encodes.
#include "configurator/register_file/register_input.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

#include "configurator/settings/feature_map.h"

namespace RegisterFile {
namespace {

using FeatureMap::FeatureKind;
using FeatureMap::FeatureRegister;

// A text number: decimal unless it starts with 0x; a leading zero must not turn "010" into octal 8.
std::optional<int> IntegerOf(const QString& given) {
  const QString text = given.trimmed();
  const bool hex = text.startsWith("0x", Qt::CaseInsensitive);
  const QString digits = hex ? text.mid(2) : text;
  if (digits.isEmpty() || digits.startsWith('+') || digits.startsWith('-')) return std::nullopt;
  bool ok = false;
  const int number = digits.toInt(&ok, hex ? 16 : 10);
  if (!ok) return std::nullopt;
  return number;
}

// A whole number 0..255 given as a JSON number or as a text ("12", "0x1E").
std::optional<int> ByteOf(const QJsonValue& value) {
  if (value.isDouble()) {
    const double number = value.toDouble();
    // Range first: converting a double outside the int range (1e300) to int is undefined.
    if (!(number >= 0 && number <= 255) || number != static_cast<double>(static_cast<int>(number))) return std::nullopt;
    return static_cast<int>(number);
  }
  if (value.isString()) {
    const std::optional<int> number = IntegerOf(value.toString());
    if (!number || *number < 0 || *number > 255) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

const FeatureRegister* Identify(const QJsonObject& entry) {
  if (entry.contains("name")) return FeatureMap::FindByName(entry.value("name").toString().toStdString());
  if (entry.contains("id")) {
    const QJsonValue id = entry.value("id");
    const int number = id.isDouble() ? id.toInt(-1) : IntegerOf(id.toString()).value_or(-1);
    if (number >= 0 && number <= 0xFF) return FeatureMap::Find(static_cast<FeatureId>(number));
  }
  return nullptr;
}

// Why the value cannot be written to the register; empty when it can.
std::string RangeProblem(const FeatureRegister& reg, int value) {
  switch (reg.kind) {
    case FeatureKind::Number:
      if (value < reg.low || value > reg.high)
        return "value " + std::to_string(value) + " is outside " + std::to_string(reg.low) + ".." + std::to_string(reg.high);
      return {};
    case FeatureKind::Font:
      if (!FeatureMap::FontPosition(static_cast<unsigned long>(value)))
        return "value " + std::to_string(value) + " is not one of the ten font codes";
      return {};
    case FeatureKind::BitSetAndCount:
      if ((value & FeatureMap::CountBitsMask) > reg.high)
        return "value " + std::to_string(value) + " asks for " + std::to_string(value & FeatureMap::CountBitsMask) +
               " lines to skip; the count is 0.." + std::to_string(reg.high);
      return {};
    case FeatureKind::BitSet:
      return {};
  }
  return {};
}

void SetControls(const FeatureRegister& reg, int value, dialogs::Controls& panel) {
  switch (reg.kind) {
    case FeatureKind::Number:
      panel.SetText(reg.fieldId, std::to_string(value));
      break;
    case FeatureKind::Font:
      panel.SetListSelection(reg.fieldId, *FeatureMap::FontPosition(static_cast<unsigned long>(value)));
      break;
    case FeatureKind::BitSet:
    case FeatureKind::BitSetAndCount:
      for (const FeatureMap::FeatureBit& bit : reg.bits) panel.SetCheckState(bit.checkBoxId, (value & bit.mask) ? 1 : 0);
      if (reg.kind == FeatureKind::BitSetAndCount)
        panel.SetText(reg.fieldId, std::to_string(value & FeatureMap::CountBitsMask));
      break;
  }
}

}  // namespace

bool LoadWriteRequest(const QByteArray& json, dialogs::Controls& panel, std::set<FeatureId>& chosen,
                      std::vector<std::string>& problems) {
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
    if (chosen.count(reg->id)) {
      problems.push_back(named + ": given twice");
      continue;
    }
    const QJsonValue raw = entry.value("value");
    if (raw.isNull() || raw.isUndefined()) continue;  // a register Read All could not read: left alone
    const std::optional<int> value = ByteOf(raw);
    if (!value) {
      problems.push_back(named + ": \"value\" must be a whole number 0..255");
      continue;
    }
    const std::string problem = RangeProblem(*reg, *value);
    if (!problem.empty()) {
      problems.push_back(named + ": " + problem);
      continue;
    }
    SetControls(*reg, *value, panel);
    chosen.insert(reg->id);
  }
  return problems.empty();
}

}  // namespace RegisterFile
