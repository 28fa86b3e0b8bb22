// The register table and its decode and encode rules.
#include "configurator/settings/feature_map.h"

#include <cstdio>

#include "configurator/settings/control_ids.h"
#include "configurator/settings/number_text.h"

namespace FeatureMap {
namespace {

using namespace ControlIds;

// Describes each register as data and converts between a register's byte and the window's
// controls. Decode takes a reply text to the controls and Encode takes the controls back to a
// byte; both branch on the register's kind and use the same bit tables, so a mask, its check box
// and its label are changed in one place. Fonts are tied to the lists by position, so
// FillFontLists has to fill the lists before a font position means anything.
constexpr FeatureBit PrinterOptionsBits[] = {
    // "Jounal" stays as it is: users, their scripts and their register files know the label in this form.
    {0x01, DisableJournalPrintingCheck, "Disable Jounal Printing"},
    {0x02, DisableValidationPrintingCheck, "Disable Validation Printing"},
    {0x04, DisableAlignmentBeforeValidationCheck, "Disable Alignment before Validation"},
    {0x10, EnableReprintCheck, "Enable Reprint Feature"},
    {0x20, EnableJournalCopyOfValidationCheck, "Enable Journal Copy of Validation Feature"},
    {0x40, EnableKickoutAfterValidationCheck, "Enable Kickout of Form after Validation"},
};
constexpr FeatureBit FontOptionsBits[] = {
    {0x01, DoubleStrikeLargeBoldCheck, "Enable Double-strike Printing When Large Bold Font Selected"},
    {0x02, OlderStyleLargeFontsCheck, "Use Older Style Large and Large Bold Font Stylization of Characters"},
    {0x04, OpenFourNumeralsCheck, "Use Open '4' Numerals When Printing"},
    {0x08, DoubleStrikeOcrCheck, "Enable Double-strike Printing When OCR Font Selected"},
    {0x10, Dipsw2StandardBoldDefaultCheck, "DIPSW2 Overrides Data Stream and Sets Standard Bold as Default Font"},
    {0x80, FontsDefaultedAtLineEndCheck, "Fonts Defaulted at End of Each Printline"},
};
constexpr FeatureBit EmulationOptionsBits[] = {
    {0x01, Kv1150CompatibilityCheck, "Enable KV-1150 Compatibility"},
    {0x02, LinefeedAfterCrCheck, "Add LF (linefeed) to Each CR Received"},
    {0x04, NoReceiveBuffersCheck, "Emulate Printers with No Receive buffers"},
    {0x08, StrictKv3090EmulationCheck, "Enable Strict KV3090 Emulation"},
};
// The masks start at 0x20 because the low bits hold the count. A count of 0 to 8 needs bits up to
// 0x08, so it can be joined to these masks without touching them.
constexpr FeatureBit ValidationOptionsBits[] = {
    {0x20, ReducedSpacing8LpiCheck, "Default Spacing Reduced: 8 lpi"},
    {0x40, AutoValidationModeCheck, "Automatic Entry to Validation Mode if Journal Printing Disabled"},
    {0x80, SkipBlankLeadingLinesCheck, "Skip All Blank Leading Lines on Validation"},
};
constexpr FeatureBit TestOptionsBits[] = {
    {0x01, SelfTestModeCheck, "SELF_TEST Mode"},
    {0x02, DemoModeCheck, "DEMO Mode"},
    {0x04, HexDumpModeCheck, "HEX Dump Mode"},
};
constexpr FeatureBit MiscOptionsBits[] = {
    {0x01, BlackmarkSensorCheck, "Enable Blackmark Sensor"},
    {0x02, AutoHeaderCheck, "Enable Auto Header"},
    {0x04, AutoFooterCheck, "Enable Auto Footer"},
    {0x10, TextCommandsCheck, "Enable Text Commands"},
};

// One register to a line; clang-format would give each field a line of its own.
// clang-format off
const FeatureRegister Table[] = {
    {0x4C, "ClampDelay", FeatureKind::Number, ClampDelayEdit, "CLAMP DELAY x100msec", 0, 40, {}},
    {0x55, "CustomerSpecialVersion", FeatureKind::Number, CustomerSpecialVersionEdit, "Customer Special Version",
     0, 255, {}},
    {0x56, "SetupVersion", FeatureKind::Number, SetupVersionEdit, "Setup Version", 0, 255, {}},
    {0x57, "SetupRevision", FeatureKind::Number, SetupRevisionEdit, "Setup Revision", 0, 255, {}},
    {0x58, "PrinterOptions", FeatureKind::BitSet, 0, "", 0, 0, PrinterOptionsBits},
    {0x60, "JournalFont", FeatureKind::Font, JournalFontList, "Journal", 0, 0, {}},
    {0x61, "ValidationFont", FeatureKind::Font, ValidationFontList, "Validation", 0, 0, {}},
    {0x62, "FontOptions", FeatureKind::BitSet, 0, "", 0, 0, FontOptionsBits},
    {0x63, "EmulationOptions", FeatureKind::BitSet, 0, "", 0, 0, EmulationOptionsBits},
    {0x64, "ValidationOptions", FeatureKind::BitSetAndCount, LinesToSkipEdit,
     "Lines To Skip Before Validation Printing", 0, 8, ValidationOptionsBits},
    {0x65, "TestOptions", FeatureKind::BitSet, 0, "", 0, 0, TestOptionsBits},
    {0x66, "MiscOptions", FeatureKind::BitSet, 0, "", 0, 0, MiscOptionsBits},
};
// clang-format on

constexpr FontEntry Fonts[] = {
    {"Standard - Default", 0x00}, {"Standard", 0x1E},     {"Standard Bold", 0x1F}, {"Large", 0x1D},
    {"Large Bold", 0x1C},         {"Tiny", 0x1A},         {"Times Roman", 0x19},   {"OCR", 0x18},
    {"Standard Italic", 0x15},    {"Large Italic", 0x14},
};

// The masks of the bits that have a check box.
std::uint8_t BoxedBits(const FeatureRegister& reg) {
  std::uint8_t mask = 0;
  for (const FeatureBit& bit : reg.bits) mask |= bit.mask;
  return mask;
}

// An edit's number when the field is not empty and the number lies in low..high.
std::optional<int> NumberInRange(const std::string& text, int low, int high) {
  // ReadDecimal would give 0 for an empty text, and 0 lies in the range of each number register,
  // so an empty field has to be told apart first.
  if (text.empty()) return std::nullopt;
  const int number = NumberText::ReadDecimal(text);
  if (number < low || number > high) return std::nullopt;
  return number;
}

}  // namespace

// The table lives as long as the program, so the span and the pointers from Find and FindByName
// may be kept.
std::span<const FeatureRegister> Registers() { return Table; }

const FeatureRegister* Find(FeatureId id) {
  for (const FeatureRegister& reg : Table)
    if (reg.id == id) return &reg;
  return nullptr;
}

const FeatureRegister* FindByName(const std::string& name) {
  // The name is compared by content and in exact case; an unknown name gives a null pointer, which
  // the caller must test.
  for (const FeatureRegister& reg : Table)
    if (name == reg.name) return &reg;
  return nullptr;
}

std::span<const FontEntry> FontCodes() { return Fonts; }

// Searches by code because the list is not in code order: 0x00 is position 0, 0x1D is position 3
// and 0x14 is position 9.
std::optional<int> FontPosition(unsigned long code) {
  for (int i = 0; i < static_cast<int>(std::size(Fonts)); ++i)
    if (Fonts[i].code == code) return i;
  return std::nullopt;
}

void FillFontLists(dialogs::Controls& controls) {
  for (int list : {JournalFontList, ValidationFontList}) {
    // Cleared first, so a second call does not double the entries. The order must stay that of
    // Fonts, since Decode selects by position and Encode uses the selected position as an index
    // into Fonts.
    controls.ClearList(list);
    for (const FontEntry& font : Fonts) controls.AddListEntry(list, font.name);
  }
}

bool UsesDecimalReply(const FeatureRegister& reg) { return reg.kind == FeatureKind::Number; }

std::string ReplyTextFor(const FeatureRegister& reg, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, UsesDecimalReply(reg) ? "%u" : "%02X", value);
  return text;
}

std::optional<Shown> Decode(const FeatureRegister& reg, const std::string& text) {
  Shown shown;
  switch (reg.kind) {
    case FeatureKind::Number: shown.text = text; return shown;
    case FeatureKind::BitSet:
    case FeatureKind::BitSetAndCount: {
      const std::optional<unsigned> value = NumberText::ReadHexByte(text);
      if (!value) return std::nullopt;
      shown.checked = static_cast<std::uint8_t>(*value & BoxedBits(reg));
      if (reg.kind == FeatureKind::BitSetAndCount) {
        char count[4];
        std::snprintf(count, sizeof count, "%x", *value & CountMask);
        shown.text = count;
      }
      return shown;
    }
    case FeatureKind::Font: {
      const std::optional<unsigned long> code = NumberText::ReadHex(text);
      if (!code) return std::nullopt;
      const std::optional<int> position = FontPosition(*code);
      if (!position) return std::nullopt;
      shown.selection = *position;
      return shown;
    }
  }
  return std::nullopt;
}

std::optional<std::uint8_t> Encode(const FeatureRegister& reg, const Shown& shown) {
  switch (reg.kind) {
    case FeatureKind::Number: {
      const std::optional<int> number = NumberInRange(shown.text, reg.low, reg.high);
      if (!number) return std::nullopt;
      return static_cast<std::uint8_t>(*number);
    }
    case FeatureKind::BitSet: return static_cast<std::uint8_t>(shown.checked & BoxedBits(reg));
    case FeatureKind::BitSetAndCount: {
      auto value = static_cast<std::uint8_t>(shown.checked & BoxedBits(reg));
      if (const std::optional<int> count = NumberInRange(shown.text, reg.low, reg.high))
        value |= static_cast<std::uint8_t>(*count);
      return value;
    }
    case FeatureKind::Font:
      if (shown.selection < 0 || shown.selection >= static_cast<int>(std::size(Fonts))) return std::nullopt;
      return Fonts[shown.selection].code;
  }
  return std::nullopt;
}

Shown ShownBy(const FeatureRegister& reg, const dialogs::Controls& controls) {
  Shown shown;
  if (reg.kind == FeatureKind::Number || reg.kind == FeatureKind::BitSetAndCount)
    shown.text = controls.Text(reg.fieldId);
  for (const FeatureBit& bit : reg.bits)
    if (controls.CheckState(bit.checkBoxId) == 1) shown.checked |= bit.mask;
  if (reg.kind == FeatureKind::Font) shown.selection = controls.ListSelection(reg.fieldId);
  return shown;
}

void Show(const FeatureRegister& reg, const Shown& shown, dialogs::Controls& controls) {
  for (const FeatureBit& bit : reg.bits) controls.SetCheckState(bit.checkBoxId, (shown.checked & bit.mask) ? 1 : 0);
  if (reg.kind == FeatureKind::Number || reg.kind == FeatureKind::BitSetAndCount)
    controls.SetText(reg.fieldId, shown.text);
  if (reg.kind == FeatureKind::Font) controls.SetListSelection(reg.fieldId, shown.selection);
}

void Decode(const FeatureRegister& reg, const std::string& text, dialogs::Controls& controls) {
  if (const std::optional<Shown> shown = Decode(reg, text)) Show(reg, *shown, controls);
}

std::optional<std::uint8_t> Encode(const FeatureRegister& reg, const dialogs::Controls& controls) {
  return Encode(reg, ShownBy(reg, controls));
}

Shown ShownFromFile(const FeatureRegister& reg, std::uint8_t value) {
  // Every byte's reply text is readable, so only a font code the lists lack leaves nothing shown.
  Shown shown = Decode(reg, ReplyTextFor(reg, value)).value_or(Shown{});
  const int count = value & CountBitsMask;
  if (reg.kind == FeatureKind::BitSetAndCount && count <= reg.high) shown.text = std::to_string(count);
  return shown;
}

std::optional<std::uint8_t> EncodeFileValue(const FeatureRegister& reg, std::uint8_t value) {
  return Encode(reg, ShownFromFile(reg, value));
}

}  // namespace FeatureMap
