// Decode and encode rules of the feature registers, and the atoi-style reading under them.
#include "configurator/settings/feature_map.h"

#include <gtest/gtest.h>

#include <climits>

#include "configurator/settings/control_ids.h"
#include "configurator/settings/number_text.h"
#include "dialogs/memory_panel.h"

namespace {

using FeatureMap::Decode;
using FeatureMap::Encode;
using FeatureMap::Find;

TEST(NumberTextTest, ReadsLikeAtoiAndSaturates) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"41", 41}, {"-1", -1}, {"7abc", 7}, {"  +12x", 12}, {"abc", 0}, {"", 0}, {"- 5", 0},
      {"2147483647", INT_MAX}, {"99999999999999999999", INT_MAX}, {"-99999999999999999999", INT_MIN},
      // 2^32 + 5 would wrap to 5 in plain int arithmetic.
      {"4294967301", INT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText::ReadDecimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(FeatureMapTest, NumberRegistersWriteOnlyNonEmptyTextsInRange) {
  const struct {
    FeatureId id;
    const char* text;
    int expected;  // -1: nothing to write
  } cases[] = {
      {0x4C, "41", -1},   {0x4C, "-1", -1},  {0x4C, "", -1},      {0x4C, "40", 0x28},
      {0x4C, "7abc", 0x07}, {0x4C, "0", 0x00}, {0x4C, "4294967301", -1},
      {0x57, "255", 0xFF}, {0x57, "256", -1}, {0x55, " 17", 17},
  };
  for (const auto& c : cases) {
    dialogs::MemoryPanel panel;
    const FeatureMap::FeatureRegister& reg = *Find(c.id);
    panel.SetText(reg.fieldId, c.text);
    const std::optional<std::uint8_t> value = Encode(reg, panel);
    if (c.expected < 0) {
      EXPECT_FALSE(value.has_value()) << reg.name << " \"" << c.text << '"';
    } else {
      ASSERT_TRUE(value.has_value()) << reg.name << " \"" << c.text << '"';
      EXPECT_EQ(*value, c.expected) << reg.name << " \"" << c.text << '"';
    }
  }
}

TEST(FeatureMapTest, NumberDecodeShowsTheReplyUnchecked) {
  dialogs::MemoryPanel panel;
  Decode(*Find(0x4C), "50", panel);
  EXPECT_EQ(panel.Text(ControlIds::ClampDelayEdit), "50");
}

TEST(FeatureMapTest, PrinterOptionsAllOnWritesOnlyTheBitsWithABox) {
  dialogs::MemoryPanel panel;
  const auto& reg = *Find(0x58);
  Decode(reg, "FF", panel);
  for (int id = 1049; id <= 1054; ++id) EXPECT_EQ(panel.CheckState(id), 1) << id;
  EXPECT_EQ(Encode(reg, panel), 0x77);
}

TEST(FeatureMapTest, FontOptionsDecodeSetsAndClearsEachBox) {
  dialogs::MemoryPanel panel;
  for (int id = 1043; id <= 1048; ++id) panel.SetCheckState(id, 1);
  Decode(*Find(0x62), "81", panel);
  EXPECT_EQ(panel.CheckState(1043), 1);
  EXPECT_EQ(panel.CheckState(1048), 1);
  for (int id = 1044; id <= 1047; ++id) EXPECT_EQ(panel.CheckState(id), 0) << id;
}

TEST(FeatureMapTest, BitSetDecodeReadsTwoDigitsOfEitherCase) {
  dialogs::MemoryPanel panel;
  Decode(*Find(0x66), "1f", panel);  // 0x1F: every MiscOptions box
  for (int id : {1040, 1077, 1078, 1084}) EXPECT_EQ(panel.CheckState(id), 1) << id;
}

TEST(FeatureMapTest, ValidationOptionsPacksBoxesAndCount) {
  const struct {
    bool box1081, box1042, box1041;
    const char* count;
    int expected;
  } cases[] = {
      {true, false, true, "3", 0xA3},
      {false, false, false, "8", 0x08},
      {false, true, false, "", 0x40},
      {false, true, false, "9", 0x40},
      {false, false, false, "-1", 0x00},
  };
  const auto& reg = *Find(0x64);
  for (const auto& c : cases) {
    dialogs::MemoryPanel panel;
    panel.SetCheckState(1081, c.box1081);
    panel.SetCheckState(1042, c.box1042);
    panel.SetCheckState(1041, c.box1041);
    panel.SetText(ControlIds::LinesToSkipEdit, c.count);
    EXPECT_EQ(Encode(reg, panel), c.expected) << "count \"" << c.count << '"';
  }
}

TEST(FeatureMapTest, ValidationOptionsDecodeShowsTheLowThreeBits) {
  const struct {
    const char* reply;
    const char* count;
    int box1081, box1042, box1041;
  } cases[] = {{"A3", "3", 1, 0, 1}, {"08", "0", 0, 0, 0}, {"4F", "7", 0, 1, 0}};
  for (const auto& c : cases) {
    dialogs::MemoryPanel panel;
    Decode(*Find(0x64), c.reply, panel);
    EXPECT_EQ(panel.Text(ControlIds::LinesToSkipEdit), c.count) << c.reply;
    EXPECT_EQ(panel.CheckState(1081), c.box1081) << c.reply;
    EXPECT_EQ(panel.CheckState(1042), c.box1042) << c.reply;
    EXPECT_EQ(panel.CheckState(1041), c.box1041) << c.reply;
  }
}

TEST(FeatureMapTest, FontRepliesSelectKnownCodesOnly) {
  const struct {
    const char* reply;
    int selection;  // with the list at "Tiny" (5) before
  } cases[] = {{"1E", 1}, {"14", 9}, {"00", 0}, {"1B", 5}, {"20", 5}, {"", 5}};
  for (const auto& c : cases) {
    dialogs::MemoryPanel panel;
    FeatureMap::FillFontLists(panel);
    panel.SetListSelection(ControlIds::JournalFontList, 5);
    Decode(*Find(0x60), c.reply, panel);
    EXPECT_EQ(panel.ListSelection(ControlIds::JournalFontList), c.selection) << '"' << c.reply << '"';
  }
}

TEST(FeatureMapTest, FontEncodeWritesTheSelectedCode) {
  dialogs::MemoryPanel panel;
  FeatureMap::FillFontLists(panel);
  EXPECT_EQ(panel.ListEntry(ControlIds::ValidationFontList, 7), "OCR");
  EXPECT_FALSE(Encode(*Find(0x61), panel).has_value());  // no selection: nothing to write
  panel.SetListSelection(ControlIds::ValidationFontList, 7);
  EXPECT_EQ(Encode(*Find(0x61), panel), 0x18);
}

}  // namespace
