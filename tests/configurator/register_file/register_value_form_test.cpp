// A register file read without controls asks Write All for exactly what a window's controls, set from the
// same file, would send: for every register, every byte and no value at all. A Read All reported without
// controls shows what a window's controls show after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "configurator/register_file/register_input.h"
#include "configurator/register_file/register_report.h"
#include "configurator/settings/feature_map.h"
#include "dialogs/memory_panel.h"

namespace {

using FeatureMap::FeatureKind;
using FeatureMap::FeatureRegister;

// A freshly filled window's controls as a file's Load leaves them for one register's value: Read All's
// decode of the printer's reply, the font list cleared first (a code the lists lack means nothing to
// write), and a count of 8 as the file holds it rather than the 0 Read All shows.
void LoadIntoControls(const FeatureRegister& reg, std::uint8_t value, dialogs::MemoryPanel& panel) {
  if (reg.kind == FeatureKind::Font) panel.SetListSelection(reg.fieldId, -1);
  char reply[8];
  std::snprintf(reply, sizeof reply, reg.kind == FeatureKind::Number ? "%d" : "%02X", value);
  FeatureMap::Decode(reg, reply, panel);
  if (reg.kind == FeatureKind::BitSetAndCount && (value & 0x0F) <= 8)
    panel.SetText(reg.fieldId, std::to_string(value & 0x0F));
}

std::string Entry(const FeatureRegister& reg, std::optional<int> value) {
  return std::string(R"({"name": ")") + reg.name + R"(", "value": )" + (value ? std::to_string(*value) : "null") + "}";
}

// Both forms of LoadWriteRequest on one file, in both modes: the same answer and the same request.
void ExpectSameRequest(const std::string& file, const std::string& where) {
  for (const RegisterFile::Accept accept : {RegisterFile::Accept::AnyByte, RegisterFile::Accept::OnlyShown}) {
    dialogs::MemoryPanel panel;
    FeatureMap::FillFontLists(panel);
    RegisterFile::WriteRequest byControls, byValues;
    const bool takenByControls = RegisterFile::LoadWriteRequest(file, panel, byControls, accept);
    const bool takenByValues = RegisterFile::LoadWriteRequest(file, byValues, accept);
    const std::string mode = where + (accept == RegisterFile::Accept::OnlyShown ? " (only shown)" : " (any byte)");
    EXPECT_EQ(takenByValues, takenByControls) << mode;
    EXPECT_EQ(byValues.chosen, byControls.chosen) << mode;
    EXPECT_EQ(byValues.skipped, byControls.skipped) << mode;
    EXPECT_EQ(byValues.given, byControls.given) << mode;
    EXPECT_EQ(byValues.sent, byControls.sent) << mode;
    EXPECT_EQ(byValues.problems, byControls.problems) << mode;
  }
}

TEST(RegisterValueFormTest, EveryValueShowsAndSendsWhatTheControlsDo) {
  for (const FeatureRegister& reg : FeatureMap::Registers()) {
    for (int value = 0; value <= 0xFF; ++value) {
      const std::string where = std::string(reg.name) + " = " + std::to_string(value);
      const auto byte = static_cast<std::uint8_t>(value);
      dialogs::MemoryPanel panel;
      FeatureMap::FillFontLists(panel);
      LoadIntoControls(reg, byte, panel);
      EXPECT_EQ(FeatureMap::EncodeFileValue(reg, byte), FeatureMap::Encode(reg, panel)) << where;
      EXPECT_EQ(FeatureMap::ShownFromFile(reg, byte), FeatureMap::ShownBy(reg, panel)) << where;

      // Shown on controls that held something else, the value leaves them as the fresh ones.
      dialogs::MemoryPanel used;
      FeatureMap::FillFontLists(used);
      FeatureMap::Decode(reg, FeatureMap::ReplyTextFor(reg, 0xFF - value), used);
      FeatureMap::Show(reg, FeatureMap::ShownFromFile(reg, byte), used);
      EXPECT_EQ(FeatureMap::Encode(reg, used), FeatureMap::Encode(reg, panel)) << where;

      ExpectSameRequest("[" + Entry(reg, value) + "]", where);
    }
    ExpectSameRequest("[" + Entry(reg, std::nullopt) + "]", std::string(reg.name) + " = null");
  }
}

TEST(RegisterValueFormTest, AWholeFileAsksForWhatTheControlsWouldSend) {
  for (int value = -1; value <= 0xFF; ++value) {
    std::string file = R"({"registers": [)";
    for (const FeatureRegister& reg : FeatureMap::Registers())
      file += (file.back() == '[' ? "" : ", ") + Entry(reg, value < 0 ? std::nullopt : std::optional<int>(value));
    ExpectSameRequest(file + "]}", "every register = " + std::to_string(value));
  }
}

TEST(RegisterValueFormTest, AReadAllShowsWhatTheWindowsControlsShow) {
  // Beyond a byte too: the report takes any number a reading carries.
  for (unsigned value = 0; value <= 0x1FF; ++value) {
    dialogs::MemoryPanel panel;
    FeatureMap::FillFontLists(panel);
    std::vector<RegisterFile::RegisterReading> readings;
    for (const FeatureRegister& reg : FeatureMap::Registers()) {
      // Some registers did not answer.
      const bool answered = (value + reg.id) % 5 != 0;
      readings.push_back({&reg, answered ? std::optional<unsigned>(value) : std::nullopt});
      if (answered) FeatureMap::Decode(reg, FeatureMap::ReplyTextFor(reg, value), panel);
    }
    const std::string where = "every register = " + std::to_string(value);
    EXPECT_EQ(RegisterFile::ReadingsToJson(readings), RegisterFile::ReadingsToJson(readings, panel)) << where;
    EXPECT_EQ(RegisterFile::ReadingsToTable(readings), RegisterFile::ReadingsToTable(readings, panel)) << where;
  }
}

}  // namespace
