// The twelve feature registers the tool knows: what each byte holds, which controls show it, and the
// rules that decode a reply into those controls and encode the controls back into a byte. The rules
// work on Shown, the register's controls as plain values; the forms on controls read and set them.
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

// What a register's controls show, as values; the fields its kind has no control for keep their defaults.
struct Shown {
  std::string text;          // the edit: the number (Number) or the count (BitSetAndCount)
  std::uint8_t checked = 0;  // the masks of the checked boxes (BitSet, BitSetAndCount)
  int selection = -1;        // the font list's position, -1 for none (Font)
  bool operator==(const Shown&) const = default;
};

// The reply text a query of the register gets for a value: decimal for number registers, two
// hexadecimal digits otherwise.
std::string ReplyTextFor(const FeatureRegister& reg, unsigned value);

// What the register's controls show after Read All decoded its reply text; nothing when Read All leaves
// them as they were (a text that is not hexadecimal, a font code the lists do not have).
std::optional<Shown> Decode(const FeatureRegister& reg, const std::string& text);
// The byte Write All sends from controls that show this, or nothing to write.
std::optional<std::uint8_t> Encode(const FeatureRegister& reg, const Shown& shown);

// The register's own controls read as values, and set from them.
Shown ShownBy(const FeatureRegister& reg, const dialogs::Controls& controls);
void Show(const FeatureRegister& reg, const Shown& shown, dialogs::Controls& controls);

// Sets the register's controls from its reply text; where Decode above gives nothing, leaves them alone.
void Decode(const FeatureRegister& reg, const std::string& text, dialogs::Controls& controls);
// The byte to write from the register's controls, or nothing to write.
std::optional<std::uint8_t> Encode(const FeatureRegister& reg, const dialogs::Controls& controls);

// The register's controls as a register file's Load sets them from the value the file holds: as Read
// All sets them in a freshly filled window, except that a ValidationOptions count of 8 stays 8 (Read
// All shows 0, but the window that saved the file held 8). Bits no control bears and the count's bit 3
// of 9..15 are not shown; a font code the lists do not have leaves the list without a selection.
Shown ShownFromFile(const FeatureRegister& reg, std::uint8_t value);
// What Write All sends after that Load, or nothing to send: Encode of ShownFromFile.
std::optional<std::uint8_t> EncodeFileValue(const FeatureRegister& reg, std::uint8_t value);

}  // namespace FeatureMap
