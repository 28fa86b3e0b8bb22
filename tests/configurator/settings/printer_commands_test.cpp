// Command frames as bytes on the line and the decoding of query replies, over the link and port
// channel on a scripted printer.
#include "configurator/settings/printer_commands.h"

#include <gtest/gtest.h>

#include "configurator/link/printer_link.h"
#include "tests/configurator/settings/scripted_printer.h"
#include "tests/support/recording_boxes.h"

namespace {

using scripted_printer::Bytes;
using scripted_printer::Hex;

class PrinterCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrinterLink::Reset();
    ASSERT_EQ(PrinterLink::Open(), 0);
    printer.calls.clear();
  }
  void TearDown() override {
    PrinterLink::Close();
    PrinterLink::Reset();
  }
  scripted_printer::ScriptedPrinter printer;
  testing_support::RecordingBoxes boxes;
};

TEST_F(PrinterCommandsTest, SetFramesAreWrittenAsBytes) {
  const std::uint8_t zero = 0;
  const std::uint8_t code[] = {'A', 'B', 'C', 'D', '1', '2', '3', '4'};
  EXPECT_EQ(PrinterCommands::SetFeature(0x4C, 1, &zero), 0);
  EXPECT_EQ(PrinterCommands::SetFeature(0x40, 8, code), 0);
  EXPECT_EQ(printer.calls,
            (std::vector<std::string>{"write 1B 28 02 00 4C 00", "write 1B 28 09 00 40 41 42 43 44 31 32 33 34"}));
  EXPECT_EQ(printer.registers[0x4C], 0x00);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PrinterCommandsTest, SetFrameBeyondItsBufferIsNotSent) {
  const std::uint8_t data[27] = {};
  EXPECT_EQ(PrinterCommands::SetFeature(0x41, 27, data), -1);
  EXPECT_EQ(PrinterCommands::SetFeature(0x41, -1, data), -1);
  EXPECT_TRUE(printer.calls.empty());
  EXPECT_EQ(PrinterCommands::SetFrame(0x41, data, 26).size(), 31u);
}

TEST_F(PrinterCommandsTest, RefusedSetFrameAddsNoMessage) {
  printer.writeDelays = {{1, scripted_printer::ScriptedPrinter::Silent}};
  const std::uint8_t value = 7;
  EXPECT_EQ(PrinterCommands::SetFeature(0x55, 1, &value), -1);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"write timed out  -4"}));
  EXPECT_NE(printer.registers[0x55], 7);
}

TEST_F(PrinterCommandsTest, QueryOf40WritesItsFrameAndReadsNothing) {
  std::string text = "left over";
  const std::uint32_t before = printer.now;
  EXPECT_EQ(PrinterCommands::QueryFeatureHex(0x40, text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(printer.calls, (std::vector<std::string>{"write 1B 3F 40"}));
  EXPECT_EQ(printer.now - before, 100u);  // the pause is kept all the same
}

// The replies come a byte at a time from the moment the read begins, so a query that stopped at the
// first byte of a text reply, or waited for an ETX after a byte reply, would show.
TEST(PrinterRepliesTest, DecodeByTheirForm) {
  const struct {
    FeatureId id;
    Bytes reply;       // empty: the printer's own for the id
    const char* text;  // what the printer holds for 0x30..0x3F
    const char* hex;
    const char* decimal;
  } cases[] = {
      {0x3F, {}, "AB", "AB", "AB"},
      {0x30, {}, "", "", ""},
      {0x41, {0xFF}, "", "FF", "255"},
      {0x6F, {0x00}, "", "00", "0"},
      {0x4C, {0x0A}, "", "0A", "10"},
      // A byte reply that came longer and ends in ETX counts by its first byte.
      {0x4C, {0x4C, 0x20, 0x03}, "", "4C", "76"},
  };
  for (const auto& c : cases) {
    for (bool decimal : {false, true}) {
      scripted_printer::ScriptedPrinter printer;  // a fresh line: no byte of the case before is left
      testing_support::RecordingBoxes boxes;
      if (!c.reply.empty()) printer.replies[c.id] = c.reply;
      printer.texts[c.id] = c.text;
      printer.byteGapMs = 1;
      printer.replyDelayMs = PrinterCommands::ReplyPauseMs;
      PrinterLink::Reset();
      ASSERT_EQ(PrinterLink::Open(), 0);
      printer.calls.clear();
      std::string text;
      const int result = decimal ? PrinterCommands::QueryFeatureDecimal(c.id, text)
                                 : PrinterCommands::QueryFeatureHex(c.id, text);
      PrinterLink::Close();
      PrinterLink::Reset();
      EXPECT_EQ(result, 0) << int(c.id);
      EXPECT_EQ(text, decimal ? c.decimal : c.hex) << int(c.id) << ' ' << Hex(c.reply);
      char frame[16];
      std::snprintf(frame, sizeof frame, "write 1B 3F %02X", c.id);
      EXPECT_EQ(printer.calls, (std::vector<std::string>{frame, "read +100", "close"}));
      EXPECT_TRUE(boxes.boxes.empty()) << int(c.id);
    }
  }
}

TEST_F(PrinterCommandsTest, FailedReplyShowsReadErrorAndLeavesTextEmpty) {
  printer.replyDelays = {{1, scripted_printer::ScriptedPrinter::Silent}};
  std::string text = "left over";
  EXPECT_EQ(PrinterCommands::QueryFeatureDecimal(0x4C, text), -1);
  EXPECT_EQ(text, "");
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"read timed out -9", "read error"}));
  EXPECT_EQ(boxes.boxes[1].kind, dialogs::BoxKind::Application);
}

TEST_F(PrinterCommandsTest, UnwrittenQueryFailsWithoutReading) {
  printer.writes.push_back(platform::FakeBackend::Outcome::Refused());
  const int readsBefore = printer.readRequests;
  std::string text;
  EXPECT_EQ(PrinterCommands::QueryFeatureHex(0x58, text), -1);
  EXPECT_EQ(printer.calls, (std::vector<std::string>{"write 1B 3F 58"}));
  EXPECT_EQ(printer.readRequests, readsBefore);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"write failed  -2"}));
}

TEST(StatusTextTest, RendersLowerCaseInBrackets) {
  EXPECT_EQ(PrinterCommands::RenderStatus(0x5A), "<5a>");
  EXPECT_EQ(PrinterCommands::RenderStatus(0x00), "<00>");
}

}  // namespace
