// The twelve feature registers the tool knows: what each byte holds, which controls show it, and the
// rules that decode a reply into those controls and encode the controls back into a byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "configurator/settings/printer_commands.h"
#include "dialogs/controls.h"

namespace FeatureMap {

enum class FeatureKind {
  Number,         // an edit field, read and written in decimal
  BitSet,         // one check box per bit
  Font,           // a font list, by FontCode
  BitSetAndCount  // check boxes and a count in the low bits (ValidationOptions)
};

struct FeatureBit {
  std::uint8_t mask;
  int checkBoxId;
  const char* label;
};

struct FeatureRegister {
  FeatureId id;
  const char* name;
  FeatureKind kind;
  int fieldId;             // the edit or list; 0 when the register has none
  const char* fieldLabel;  // its label in the window
  int low, high;           // range of the number or count
  std::span<const FeatureBit> bits;
};

struct FontEntry {
  const char* name;
  std::uint8_t code;
};

constexpr int CountMask = 0x07;  // the count as Read All shows it
constexpr int CountBitsMask = 0x0F;

// In FeatureId order.
std::span<const FeatureRegister> Registers();
const FeatureRegister* Find(FeatureId id);
const FeatureRegister* FindByName(const std::string& name);

// The ten entries of both font lists, in list order.
std::span<const FontEntry> FontCodes();
std::optional<int> FontPosition(unsigned long code);
// Fills both font lists as the window does at start-up, with no selection.
void FillFontLists(dialogs::Controls& controls);

// Whether the reply of the register is read in decimal (number registers) or hexadecimal.
bool UsesDecimalReply(const FeatureRegister& reg);

// Sets the register's controls from its reply text; an unreadable text leaves them alone.
void Decode(const FeatureRegister& reg, const std::string& text, dialogs::Controls& controls);
// The byte to write from the register's controls, or nothing to write.
std::optional<std::uint8_t> Encode(const FeatureRegister& reg, const dialogs::Controls& controls);

}  // namespace FeatureMap
