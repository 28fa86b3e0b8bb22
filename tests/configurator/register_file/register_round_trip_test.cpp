// Every state a printer can hold goes through read, write, read, write, read as the register file
// carries it: both writes are taken, the second changes nothing, and the first changes only what the
// window's controls cannot bear.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "configurator/register_file/register_input.h"
#include "configurator/register_file/register_report.h"
#include "configurator/settings/feature_map.h"
#include "dialogs/memory_panel.h"

namespace {

using FeatureMap::FeatureKind;
using FeatureMap::FeatureRegister;
using Printer = std::map<FeatureId, std::uint8_t>;

// The reply text the link renders for a register's byte: decimal for numbers, two hex digits otherwise.
std::string ReplyText(const FeatureRegister& reg, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, FeatureMap::UsesDecimalReply(reg) ? "%u" : "%02X", value);
  return text;
}

// Read All into a panel, then the file that read --json prints.
std::string Read(const Printer& printer) {
  dialogs::MemoryPanel panel;
  FeatureMap::FillFontLists(panel);
  std::vector<RegisterFile::RegisterReading> readings;
  for (const FeatureRegister& reg : FeatureMap::Registers()) {
    const std::string text = ReplyText(reg, printer.at(reg.id));
    FeatureMap::Decode(reg, text, panel);
    readings.push_back({&reg, RegisterFile::ReplyValue(reg, text)});
  }
  return RegisterFile::ReadingsToJson(readings, panel);
}

// Write All of the file's registers; false when the file is refused.
bool Write(const std::string& file, Printer& printer, std::string& problems) {
  dialogs::MemoryPanel panel;
  FeatureMap::FillFontLists(panel);
  RegisterFile::WriteRequest request;
  if (!RegisterFile::LoadWriteRequest(file, panel, request)) {
    for (const std::string& problem : request.problems) problems += problem + "\n";
    return false;
  }
  for (const FeatureRegister& reg : FeatureMap::Registers())
    if (request.chosen.count(reg.id))
      if (const std::optional<std::uint8_t> value = FeatureMap::Encode(reg, panel)) printer[reg.id] = *value;
  return true;
}

// What the register holds after the first write: the bits the window's controls bear (the count field
// takes a count 0..8, else the low three bits as Read All shows them), or the whole byte where the window
// writes nothing it cannot show.
std::uint8_t AfterFirstWrite(const FeatureRegister& reg, std::uint8_t value) {
  std::uint8_t borne = 0;
  for (const FeatureMap::FeatureBit& bit : reg.bits) borne |= bit.mask;
  switch (reg.kind) {
    case FeatureKind::Number:
    case FeatureKind::Font: return value;
    case FeatureKind::BitSet: return value & borne;
    case FeatureKind::BitSetAndCount: {
      const int count = value & FeatureMap::CountBitsMask;
      return (value & borne) | (count <= 8 ? count : count & FeatureMap::CountMask);
    }
  }
  return value;
}

TEST(RegisterRoundTripTest, EveryByteOfEveryRegisterIsWrittenBackAndSettles) {
  for (const FeatureRegister& reg : FeatureMap::Registers()) {
    for (unsigned value = 0; value <= 0xFF; ++value) {
      Printer printer;
      for (const FeatureRegister& other : FeatureMap::Registers()) printer[other.id] = 0;
      printer[reg.id] = static_cast<std::uint8_t>(value);
      const std::string where = std::string(reg.name) + " = " + std::to_string(value);
      std::string problems;

      ASSERT_TRUE(Write(Read(printer), printer, problems)) << where << "\n" << problems;
      EXPECT_EQ(printer[reg.id], AfterFirstWrite(reg, static_cast<std::uint8_t>(value))) << where;
      const Printer settled = printer;
      const std::string second = Read(printer);
      ASSERT_TRUE(Write(second, printer, problems)) << where << "\n" << problems;
      EXPECT_EQ(printer, settled) << where;
      EXPECT_EQ(Read(printer), second) << where;
    }
  }
}

TEST(RegisterRoundTripTest, ValuesThatAreNotBytesAreRefused) {
  for (const char* value : {"256", "-1", "1.5", "\"0x100\"", "\"-3\"", "\"abc\"", "true", "[]"}) {
    dialogs::MemoryPanel panel;
    RegisterFile::WriteRequest request;
    const std::string file = std::string(R"({"registers": [{"name": "ClampDelay", "value": )") + value + "}]}";
    EXPECT_FALSE(RegisterFile::LoadWriteRequest(file, panel, request)) << value;
    ASSERT_EQ(request.problems.size(), 1u) << value;
    EXPECT_NE(request.problems[0].find("must be a whole number 0..255"), std::string::npos) << request.problems[0];
    EXPECT_TRUE(request.chosen.empty());
    EXPECT_TRUE(request.given.empty());
  }
}

// A value Write All would not send is no problem of the file (read --json prints such values), but it
// is never chosen: the reader names it as skipped, and Write All is not asked for it.
TEST(RegisterRoundTripTest, AValueWriteAllWouldNotSendIsSkippedWithItsReason) {
  const struct {
    const char* entry;
    FeatureId id;
    const char* reason;
  } cases[] = {
      {R"({"name": "JournalFont", "value": 60})", 0x60, "0x3C is not one of the ten font codes of the window's lists"},
      {R"({"name": "ValidationFont", "value": "0x1B"})", 0x61,
       "0x1B is not one of the ten font codes of the window's lists"},
      {R"({"name": "ClampDelay", "value": 41})", 0x4C, "41 is outside 0..40, which the window does not write"},
  };
  for (const auto& c : cases) {
    dialogs::MemoryPanel panel;
    FeatureMap::FillFontLists(panel);
    RegisterFile::WriteRequest request;
    const std::string file = std::string(R"({"registers": [{"name": "TestOptions", "value": 1}, )") + c.entry + "]}";
    ASSERT_TRUE(RegisterFile::LoadWriteRequest(file, panel, request)) << c.entry;
    EXPECT_EQ(request.chosen, std::set<FeatureId>{0x65}) << c.entry;
    ASSERT_EQ(request.skipped.size(), 1u) << c.entry;
    EXPECT_EQ(request.skipped.begin()->first, c.id);
    EXPECT_EQ(request.skipped.begin()->second, c.reason);
    EXPECT_EQ(request.given.size(), 2u);
    EXPECT_FALSE(FeatureMap::Encode(*FeatureMap::Find(c.id), panel)) << c.entry;

    // The window's Load takes only what it shows as given: there the same value is a bad entry.
    dialogs::MemoryPanel shown;
    FeatureMap::FillFontLists(shown);
    RegisterFile::WriteRequest strict;
    EXPECT_FALSE(RegisterFile::LoadWriteRequest(file, shown, strict, RegisterFile::Accept::OnlyShown)) << c.entry;
    ASSERT_EQ(strict.problems.size(), 1u);
    EXPECT_NE(strict.problems[0].find("is not a value the window can show"), std::string::npos) << strict.problems[0];
  }
}

// A register given without a value leaves its controls holding nothing to send, as the window that
// saved it held; a register missing from the file is not touched.
TEST(RegisterRoundTripTest, ANullValueEmptiesTheFieldOrTheListSelection) {
  dialogs::MemoryPanel panel;
  FeatureMap::FillFontLists(panel);
  for (const FeatureRegister& reg : FeatureMap::Registers()) {
    if (reg.kind == FeatureKind::Number) panel.SetText(reg.fieldId, "7");
    if (reg.kind == FeatureKind::Font) panel.SetListSelection(reg.fieldId, 3);
  }
  RegisterFile::WriteRequest request;
  ASSERT_TRUE(RegisterFile::LoadWriteRequest(R"({"registers": [{"name": "ClampDelay", "value": null},
      {"name": "JournalFont", "value": null}, {"name": "PrinterOptions", "value": null}]})",
                                             panel, request));
  EXPECT_TRUE(request.chosen.empty() && request.skipped.empty() && request.given.empty());
  EXPECT_EQ(panel.Text(1000), "");
  EXPECT_EQ(panel.ListSelection(1011), -1);
  EXPECT_EQ(panel.Text(1001), "7");
  EXPECT_EQ(panel.ListSelection(1015), 3);

  // Given twice is a bad entry also when the first had no value.
  RegisterFile::WriteRequest twice;
  EXPECT_FALSE(
      RegisterFile::LoadWriteRequest(R"([{"name": "JournalFont", "value": null}, {"id": "0x60", "value": 24}])", panel,
                                     twice));
  ASSERT_EQ(twice.problems.size(), 1u);
  EXPECT_EQ(twice.problems[0], "register entry 2 (JournalFont): given twice");
}

}  // namespace
