// Decode and encode rules of the feature registers, and the atoi-style reading under them.
#include "configurator/settings/feature_map.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <iterator>

#include "configurator/settings/control_ids.h"
#include "configurator/settings/number_text.h"
#include "dialogs/memory_panel.h"

namespace {

using FeatureMap::Decode;
using FeatureMap::Encode;
using FeatureMap::Find;

TEST(NumberTextTest, ReadsLikeAtoiAndSaturates) {
  // Reading skips leading blanks, takes one sign and stops at the first character that is not a
  // digit. No digit right after the sign, as in "- 5", gives 0, so a result of 0 does not tell a
  // bad text from a real zero.
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"41", 41},
      {"-1", -1},
      {"7abc", 7},
      {"  +12x", 12},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"2147483647", INT_MAX},
      {"99999999999999999999", INT_MAX},
      {"-99999999999999999999", INT_MIN},
      // 2^32 + 5 would wrap to 5 in plain int arithmetic.
      {"4294967301", INT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText::ReadDecimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(FeatureMapTest, NumberRegistersWriteOnlyNonEmptyTextsInRange) {
  // 0x4C takes 0 to 40, 0x57 a full byte. "4294967301" is refused because ReadDecimal saturates it
  // to INT_MAX, which is out of range; wrapped, it would be written as 5. An empty text must be
  // caught before it is read, since it would read as 0, a value that "0" does write.
  const struct {
    FeatureId id;
    const char* text;
    // The marker is negative so that it cannot be taken for a byte, which runs from 0 to 255.
    int expected;  // -1: nothing to write
  } cases[] = {
      {0x4C, "41", -1},  {0x4C, "-1", -1},         {0x4C, "", -1},      {0x4C, "40", 0x28}, {0x4C, "7abc", 0x07},
      {0x4C, "0", 0x00}, {0x4C, "4294967301", -1}, {0x57, "255", 0xFF}, {0x57, "256", -1},  {0x55, " 17", 17},
  };
  for (const auto& c : cases) {
    dialogs::MemoryPanel panel;
    // The pointer is used without a check, so the table may hold only ids that are in the map.
    const FeatureMap::FeatureRegister& reg = *Find(c.id);
    panel.SetText(reg.fieldId, c.text);
    const std::optional<std::uint8_t> value = Encode(reg, panel);
    if (c.expected < 0) {
      EXPECT_FALSE(value.has_value()) << reg.name << " \"" << c.text << '"';
    } else {
      // This has to be an ASSERT: it leaves the test before the next line reads an optional that
      // holds nothing.
      ASSERT_TRUE(value.has_value()) << reg.name << " \"" << c.text << '"';
      EXPECT_EQ(*value, c.expected) << reg.name << " \"" << c.text << '"';
    }
  }
}

TEST(FeatureMapTest, NumberDecodeShowsTheReplyUnchecked) {
  dialogs::MemoryPanel panel;
  // 50 is above the 40 that Encode still writes for this register, yet it is shown: the range
  // guards what is sent, not what the printer reports.
  Decode(*Find(0x4C), "50", panel);
  EXPECT_EQ(panel.Text(ControlIds::ClampDelayEdit), "50");
}

// Every check box of the window with its register and bit, written out from the register layout,
// not from the map: a box moved to another bit or register shows here.
struct BitBox {
  FeatureId id;
  // One bit only; the test below sends it as the whole reply and expects it back as the whole
  // encoded value.
  std::uint8_t mask;
  int checkBox;
};
// Registers that hold a number or a font code have no row. Bits without a box are left out too,
// such as 0x08 and 0x80 of 0x58, and so are the low bits of 0x64, which carry a count.
constexpr BitBox BitBoxes[] = {
    {0x58, 0x01, ControlIds::DisableJournalPrintingCheck},
    {0x58, 0x02, ControlIds::DisableValidationPrintingCheck},
    {0x58, 0x04, ControlIds::DisableAlignmentBeforeValidationCheck},
    {0x58, 0x10, ControlIds::EnableReprintCheck},
    {0x58, 0x20, ControlIds::EnableJournalCopyOfValidationCheck},
    {0x58, 0x40, ControlIds::EnableKickoutAfterValidationCheck},
    {0x62, 0x01, ControlIds::DoubleStrikeLargeBoldCheck},
    {0x62, 0x02, ControlIds::OlderStyleLargeFontsCheck},
    {0x62, 0x04, ControlIds::OpenFourNumeralsCheck},
    {0x62, 0x08, ControlIds::DoubleStrikeOcrCheck},
    {0x62, 0x10, ControlIds::Dipsw2StandardBoldDefaultCheck},
    {0x62, 0x80, ControlIds::FontsDefaultedAtLineEndCheck},
    {0x63, 0x01, ControlIds::Kv1150CompatibilityCheck},
    {0x63, 0x02, ControlIds::LinefeedAfterCrCheck},
    {0x63, 0x04, ControlIds::NoReceiveBuffersCheck},
    {0x63, 0x08, ControlIds::StrictKv3090EmulationCheck},
    {0x64, 0x20, ControlIds::ReducedSpacing8LpiCheck},
    {0x64, 0x40, ControlIds::AutoValidationModeCheck},
    {0x64, 0x80, ControlIds::SkipBlankLeadingLinesCheck},
    {0x65, 0x01, ControlIds::SelfTestModeCheck},
    {0x65, 0x02, ControlIds::DemoModeCheck},
    {0x65, 0x04, ControlIds::HexDumpModeCheck},
    {0x66, 0x01, ControlIds::BlackmarkSensorCheck},
    {0x66, 0x02, ControlIds::AutoHeaderCheck},
    {0x66, 0x04, ControlIds::AutoFooterCheck},
    {0x66, 0x10, ControlIds::TextCommandsCheck},
};

TEST(FeatureMapTest, EachCheckBoxBearsExactlyItsBit) {
  for (const BitBox& box : BitBoxes) {
    const FeatureMap::FeatureRegister& reg = *Find(box.id);
    // Two hex digits and the closing null; a mask of 0x04 becomes "04".
    char reply[3];
    std::snprintf(reply, sizeof reply, "%02X", box.mask);
    // Decode: the bit alone checks its box and clears every other box of the map.
    dialogs::MemoryPanel decoded;
    // Starting with all of them checked makes clearing visible; on a fresh panel a box that Decode
    // forgot to clear would pass unseen.
    for (const BitBox& other : BitBoxes) decoded.SetCheckState(other.checkBox, 1);
    Decode(reg, reply, decoded);
    for (const BitBox& other : BitBoxes) {
      // Boxes of other registers must keep their 1. With "04" for 0x65, HEX Dump stays checked,
      // SELF_TEST and DEMO go to 0, and the boxes of 0x58 are left alone.
      const int expected = other.checkBox == box.checkBox || other.id != box.id ? 1 : 0;
      EXPECT_EQ(decoded.CheckState(other.checkBox), expected)
          << "reply " << reply << " of " << reg.name << ", box " << other.checkBox;
    }
    // Encode: the box alone writes its bit alone.
    dialogs::MemoryPanel encoded;
    // A second panel, so that nothing decoded above leaks into the value. For 0x64 the count text
    // is empty here and adds no bits.
    encoded.SetCheckState(box.checkBox, 1);
    EXPECT_EQ(Encode(reg, encoded), box.mask) << reg.name << ", box " << box.checkBox;
  }
  // And the map has no box that the layout lacks.
  std::size_t boxes = 0;
  // The loop above walks the table, so it would never meet a box that only the map has; comparing
  // the totals catches it.
  for (const FeatureMap::FeatureRegister& reg : FeatureMap::Registers()) boxes += reg.bits.size();
  EXPECT_EQ(boxes, std::size(BitBoxes));
}

// Register files and reports name each box by its label; users' files and scripts know the labels as
// the window writes them, typo included.
TEST(FeatureMapTest, LabelsKeepTheWindowsSpelling) {
  const FeatureMap::FeatureRegister& printerOptions = *Find(0x58);
  ASSERT_FALSE(printerOptions.bits.empty());
  EXPECT_EQ(printerOptions.bits[0].checkBoxId, ControlIds::DisableJournalPrintingCheck);
  // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
  EXPECT_STREQ(printerOptions.bits[0].label, "Disable Jounal Printing");
}

TEST(FeatureMapTest, EveryFontCodeBothWays) {
  // The order is that of the list in the window, so a row's index is its position. The codes
  // follow no such order: position 1 is 0x1E and position 3 is 0x1D.
  const struct {
    const char* entry;
    std::uint8_t code;
  } fonts[] = {{"Standard - Default", 0x00}, {"Standard", 0x1E},    {"Standard Bold", 0x1F}, {"Large", 0x1D},
               {"Large Bold", 0x1C},         {"Tiny", 0x1A},        {"Times Roman", 0x19},   {"OCR", 0x18},
               {"Standard Italic", 0x15},    {"Large Italic", 0x14}};
  // Naming FeatureId in the braces makes the list hold that type; bare numbers would make it a
  // list of int.
  for (FeatureId id : {FeatureId{0x60}, FeatureId{0x61}}) {
    const FeatureMap::FeatureRegister& reg = *Find(id);
    for (int position = 0; position < static_cast<int>(std::size(fonts)); ++position) {
      // The panel is new for each position, so a Decode that selects nothing cannot pass on the
      // selection of the round before.
      dialogs::MemoryPanel panel;
      FeatureMap::FillFontLists(panel);
      EXPECT_EQ(panel.ListEntry(reg.fieldId, position), fonts[position].entry) << reg.name;
      char reply[3];
      std::snprintf(reply, sizeof reply, "%02X", fonts[position].code);
      Decode(reg, reply, panel);
      EXPECT_EQ(panel.ListSelection(reg.fieldId), position) << reg.name << " reply " << reply;
      // Encode reads the selection that Decode has just made, which closes the round trip from
      // code to position and back.
      EXPECT_EQ(Encode(reg, panel), fonts[position].code) << reg.name << " at " << position;
    }
  }
}

TEST(FeatureMapTest, PrinterOptionsAllOnWritesOnlyTheBitsWithABox) {
  dialogs::MemoryPanel panel;
  const auto& reg = *Find(0x58);
  Decode(reg, "FF", panel);
  for (int id : {ControlIds::EnableKickoutAfterValidationCheck, ControlIds::EnableJournalCopyOfValidationCheck,
                 ControlIds::EnableReprintCheck, ControlIds::DisableAlignmentBeforeValidationCheck,
                 ControlIds::DisableValidationPrintingCheck, ControlIds::DisableJournalPrintingCheck})
    EXPECT_EQ(panel.CheckState(id), 1) << id;
  // 0x01, 0x02, 0x04, 0x10, 0x20 and 0x40 add up to 0x77. Bits 0x08 and 0x80 of the reply have no
  // box to live in, so reading a register and writing it back drops them.
  EXPECT_EQ(Encode(reg, panel), 0x77);
}

TEST(FeatureMapTest, FontOptionsDecodeSetsAndClearsEachBox) {
  dialogs::MemoryPanel panel;
  for (int id : {ControlIds::DoubleStrikeLargeBoldCheck, ControlIds::OlderStyleLargeFontsCheck,
                 ControlIds::OpenFourNumeralsCheck, ControlIds::DoubleStrikeOcrCheck,
                 ControlIds::Dipsw2StandardBoldDefaultCheck, ControlIds::FontsDefaultedAtLineEndCheck})
    panel.SetCheckState(id, 1);
  // 0x81 is 0x80 and 0x01. The six boxes were checked before, so the four that end at 0 were
  // really cleared.
  Decode(*Find(0x62), "81", panel);
  EXPECT_EQ(panel.CheckState(ControlIds::DoubleStrikeLargeBoldCheck), 1);
  EXPECT_EQ(panel.CheckState(ControlIds::FontsDefaultedAtLineEndCheck), 1);
  for (int id : {ControlIds::OlderStyleLargeFontsCheck, ControlIds::OpenFourNumeralsCheck,
                 ControlIds::DoubleStrikeOcrCheck, ControlIds::Dipsw2StandardBoldDefaultCheck})
    EXPECT_EQ(panel.CheckState(id), 0) << id;
}

TEST(FeatureMapTest, BitSetDecodeReadsTwoDigitsOfEitherCase) {
  dialogs::MemoryPanel panel;
  // Read as decimal, "1f" would stop at 1 and check the blackmark box alone.
  Decode(*Find(0x66), "1f", panel);  // 0x1F: every MiscOptions box
  for (int id : {ControlIds::BlackmarkSensorCheck, ControlIds::AutoHeaderCheck, ControlIds::AutoFooterCheck,
                 ControlIds::TextCommandsCheck})
    EXPECT_EQ(panel.CheckState(id), 1) << id;
}

TEST(FeatureMapTest, ValidationOptionsPacksBoxesAndCount) {
  // The first row is 0x20 for spacing, 0x80 for blank lines and 3 for the count, together 0xA3. A
  // count of 8 is still taken; 9, -1 and an empty text add nothing, and the boxes are written all
  // the same, unlike a number register, which then writes nothing.
  const struct {
    bool reducedSpacing, autoValidation, skipBlankLines;
    const char* count;
    int expected;
  } cases[] = {
      {true, false, true, "3", 0xA3},  {false, false, false, "8", 0x08},  {false, true, false, "", 0x40},
      {false, true, false, "9", 0x40}, {false, false, false, "-1", 0x00},
  };
  const auto& reg = *Find(0x64);
  for (const auto& c : cases) {
    dialogs::MemoryPanel panel;
    panel.SetCheckState(ControlIds::ReducedSpacing8LpiCheck, c.reducedSpacing);
    panel.SetCheckState(ControlIds::AutoValidationModeCheck, c.autoValidation);
    panel.SetCheckState(ControlIds::SkipBlankLeadingLinesCheck, c.skipBlankLines);
    panel.SetText(ControlIds::LinesToSkipEdit, c.count);
    EXPECT_EQ(Encode(reg, panel), c.expected) << "count \"" << c.count << '"';
  }
}

TEST(FeatureMapTest, ValidationOptionsDecodeShowsTheLowThreeBits) {
  // The count shown is the reply and 0x07: 0x4F gives 7 and 0x08 gives 0. So a count of 8, which
  // Encode writes as 0x08, reads back as 0.
  const struct {
    const char* reply;
    const char* count;
    int reducedSpacing, autoValidation, skipBlankLines;
  } cases[] = {{"A3", "3", 1, 0, 1}, {"08", "0", 0, 0, 0}, {"4F", "7", 0, 1, 0}};
  for (const auto& c : cases) {
    dialogs::MemoryPanel panel;
    Decode(*Find(0x64), c.reply, panel);
    EXPECT_EQ(panel.Text(ControlIds::LinesToSkipEdit), c.count) << c.reply;
    EXPECT_EQ(panel.CheckState(ControlIds::ReducedSpacing8LpiCheck), c.reducedSpacing) << c.reply;
    EXPECT_EQ(panel.CheckState(ControlIds::AutoValidationModeCheck), c.autoValidation) << c.reply;
    EXPECT_EQ(panel.CheckState(ControlIds::SkipBlankLeadingLinesCheck), c.skipBlankLines) << c.reply;
  }
}

TEST(FeatureMapTest, FontRepliesSelectKnownCodesOnly) {
  // An unknown code such as 1B leaves the list where it was, and so does an empty reply, which
  // must not be taken for 00 and select position 0.
  const struct {
    const char* reply;
    int selection;  // with the list at "Tiny" (5) before
  } cases[] = {{"1E", 1}, {"14", 9}, {"00", 0}, {"1B", 5}, {"20", 5}, {"", 5}};
  for (const auto& c : cases) {
    dialogs::MemoryPanel panel;
    FeatureMap::FillFontLists(panel);
    // Position 5 is the result of no row that selects something, so a selection left alone can be
    // told from one that was made.
    panel.SetListSelection(ControlIds::JournalFontList, 5);
    Decode(*Find(0x60), c.reply, panel);
    EXPECT_EQ(panel.ListSelection(ControlIds::JournalFontList), c.selection) << '"' << c.reply << '"';
  }
}

TEST(FeatureMapTest, FontEncodeWritesTheSelectedCode) {
  dialogs::MemoryPanel panel;
  FeatureMap::FillFontLists(panel);
  EXPECT_EQ(panel.ListEntry(ControlIds::ValidationFontList, 7), "OCR");
  // Checked before the selection below is made: filling the lists chooses no entry, so a list
  // nobody touched must not write its first font.
  EXPECT_FALSE(Encode(*Find(0x61), panel).has_value());  // no selection: nothing to write
  panel.SetListSelection(ControlIds::ValidationFontList, 7);
  EXPECT_EQ(Encode(*Find(0x61), panel), 0x18);
}

}  // namespace
