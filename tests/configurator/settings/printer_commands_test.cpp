// Command frames as bytes and the decoding of query replies, over a scripted channel.
#include "configurator/settings/printer_commands.h"

#include <gtest/gtest.h>

#include "tests/configurator/settings/scripted_channel.h"
#include "tests/support/recording_boxes.h"

namespace {

using scripted_channel::Hex;
using scripted_channel::State;

class PrinterCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { scripted_channel::Reset(); }
  scripted_channel::SummingClock clock;
  testing_support::RecordingBoxes boxes;
};

TEST_F(PrinterCommandsTest, SetFramesAreWrittenAsBytes) {
  const std::uint8_t zero = 0;
  const std::uint8_t code[] = {'A', 'B', 'C', 'D', '1', '2', '3', '4'};
  EXPECT_EQ(PrinterCommands::SetFeature(0x4C, 1, &zero), 0);
  EXPECT_EQ(PrinterCommands::SetFeature(0x40, 8, code), 0);
  ASSERT_EQ(State().writes.size(), 2u);
  EXPECT_EQ(Hex(State().writes[0]), "1B 28 02 00 4C 00");
  EXPECT_EQ(Hex(State().writes[1]), "1B 28 09 00 40 41 42 43 44 31 32 33 34");
  EXPECT_EQ(State().calls, (std::vector<std::string>{"write 1B 28 02 00 4C 00",
                                                     "write 1B 28 09 00 40 41 42 43 44 31 32 33 34"}));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PrinterCommandsTest, SetFrameBeyondItsBufferIsNotSent) {
  const std::uint8_t data[27] = {};
  EXPECT_EQ(PrinterCommands::SetFeature(0x41, 27, data), -1);
  EXPECT_EQ(PrinterCommands::SetFeature(0x41, -1, data), -1);
  EXPECT_TRUE(State().writes.empty());
  EXPECT_EQ(PrinterCommands::SetFrame(0x41, data, 26).size(), 31u);
}

TEST_F(PrinterCommandsTest, RefusedSetFrameAddsNoMessage) {
  State().writeResults = {-4};
  const std::uint8_t value = 7;
  EXPECT_EQ(PrinterCommands::SetFeature(0x55, 1, &value), -1);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"write timed out  -4"}));
}

TEST_F(PrinterCommandsTest, QueryOf40WritesItsFrameAndReadsNothing) {
  std::string text = "left over";
  EXPECT_EQ(PrinterCommands::QueryFeatureHex(0x40, text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(State().calls, (std::vector<std::string>{"write 1B 3F 40"}));
  EXPECT_EQ(clock.sleeps, (std::vector<std::uint32_t>{100}));
}

TEST_F(PrinterCommandsTest, RepliesDecodeByTheirForm) {
  const struct {
    FeatureId id;
    std::vector<std::uint8_t> reply;
    const char* hex;
    const char* decimal;
    const char* read;
  } cases[] = {
      {0x3F, {0x10, 0x11, 0x12, 0x41, 0x42, 0x03}, "AB", "AB", "read expect=0 capacity=256"},
      {0x30, {0x1B, 0x3F, 0x30, 0x03}, "", "", "read expect=0 capacity=256"},
      {0x41, {0xFF}, "FF", "255", "read expect=1 capacity=256"},
      {0x6F, {0x00}, "00", "0", "read expect=1 capacity=256"},
      {0x4C, {0x0A}, "0A", "10", "read expect=1 capacity=256"},
      // A byte reply that came longer and ends in ETX counts by its first byte.
      {0x4C, {0x4C, 0x20, 0x03}, "4C", "76", "read expect=1 capacity=256"},
  };
  for (const auto& c : cases) {
    for (bool decimal : {false, true}) {
      scripted_channel::Reset();
      State().replies.push_back({0, c.reply});
      std::string text;
      const int result = decimal ? PrinterCommands::QueryFeatureDecimal(c.id, text)
                                 : PrinterCommands::QueryFeatureHex(c.id, text);
      EXPECT_EQ(result, 0);
      EXPECT_EQ(text, decimal ? c.decimal : c.hex) << Hex(c.reply);
      char frame[16];
      std::snprintf(frame, sizeof frame, "write 1B 3F %02X", c.id);
      EXPECT_EQ(State().calls, (std::vector<std::string>{frame, c.read}));
    }
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PrinterCommandsTest, FailedReplyShowsReadErrorAndLeavesTextEmpty) {
  State().replies.push_back({-9, {0x41}, "read timed out -9"});
  std::string text = "left over";
  EXPECT_EQ(PrinterCommands::QueryFeatureDecimal(0x4C, text), -1);
  EXPECT_EQ(text, "");
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"read timed out -9", "read error"}));
  EXPECT_EQ(boxes.boxes[1].kind, dialogs::BoxKind::Application);
}

TEST_F(PrinterCommandsTest, UnwrittenQueryFailsWithoutReading) {
  State().writeResults = {-2};
  std::string text;
  EXPECT_EQ(PrinterCommands::QueryFeatureHex(0x58, text), -1);
  EXPECT_EQ(State().calls.size(), 1u);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"write timed out  -4"}));
}

TEST(StatusTextTest, RendersLowerCaseInBrackets) {
  EXPECT_EQ(PrinterCommands::RenderStatus(0x5A), "<5a>");
  EXPECT_EQ(PrinterCommands::RenderStatus(0x00), "<00>");
}

}  // namespace
