// The typed printer operations on a scripted printer: values and errors in place of controls and
// boxes, the messages of the layers below collected in order, and read-backs that count only the
// reply to their own query.
#include "configurator/settings/printer_config.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "configurator/link/printer_link.h"
#include "tests/configurator/settings/scripted_printer.h"
#include "tests/configurator/settings/temp_config_home.h"
#include "tests/support/recording_boxes.h"

namespace {

using PrinterConfig::Printer;
using PrinterConfig::RegisterValue;
using PrinterConfig::Verdict;
using scripted_printer::ScriptedPrinter;

std::vector<std::string> TextsOf(const PrinterConfig::Error& error) {
  std::vector<std::string> texts;
  for (const PrinterConfig::Message& message : error.messages) texts.push_back(message.text);
  return texts;
}

int Queries(const ScriptedPrinter& printer) {
  return static_cast<int>(std::count_if(printer.frames.begin(), printer.frames.end(),
                                        [](const auto& frame) { return frame.size() == 3 && frame[1] == '?'; }));
}

class PrinterConfigTest : public ::testing::Test {
 protected:
  PrinterConfigTest() { PrinterLink::Reset(); }
  ~PrinterConfigTest() override { PrinterLink::Reset(); }

  ScriptedPrinter printer;
  // Without a sink nothing may reach the installed boxes: every message is in a result.
  testing_support::RecordingBoxes boxes;
};

TEST_F(PrinterConfigTest, ReadsAndWritesValuesWithoutShowingAnything) {
  printer.registers[0x4C] = 5;
  printer.registers[0x60] = 0x1E;
  printer.texts[0x31] = "AB";
  Printer config;
  ASSERT_TRUE(config.Open().Ok());

  const auto all = config.ReadAll();
  ASSERT_TRUE(all.Ok());
  ASSERT_EQ(all.value->size(), 12u);
  EXPECT_EQ((*all.value)[0].reg->id, 0x4C);
  EXPECT_EQ((*all.value)[0].value.value, 5);
  EXPECT_EQ((*all.value)[5].value.value, 0x1E);

  const auto text = config.Query(0x31);
  ASSERT_TRUE(text.Ok());
  EXPECT_EQ(text.value->form, PrinterCommands::ReplyForm::Text);
  EXPECT_EQ(text.value->text, "AB");
  EXPECT_EQ(config.ReadRegister(0x31).error.status, PrinterConfig::NoByteReply);

  const std::vector<RegisterValue> values{{0x4C, 9}, {0x55, 7}};
  const auto written = config.WriteAndConfirm(values);
  ASSERT_EQ(written.size(), 2u);
  for (const auto& result : written) {
    EXPECT_TRUE(result.write.sent.Ok());
    ASSERT_TRUE(result.confirmation);
    EXPECT_EQ(result.confirmation->verdict, Verdict::Confirmed);
  }
  EXPECT_EQ(printer.registers[0x55], 7);
  config.Close();
  EXPECT_EQ(printer.calls.back(), "close");
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PrinterConfigTest, ErrorsCarryTheLowerLayersMessagesInOrder) {
  {
    printer.replyDelays = {{1, ScriptedPrinter::Silent}};
    Printer config;
    ASSERT_TRUE(config.Open().Ok());
    const auto all = config.ReadAll();
    ASSERT_FALSE(all.Ok());
    EXPECT_EQ(all.error.status, PrinterConfig::NoReply);
    EXPECT_EQ(TextsOf(all.error), (std::vector<std::string>{"read timed out -9", "read error"}));
    EXPECT_EQ(all.error.messages[0].kind, dialogs::BoxKind::Application);
    EXPECT_EQ(Queries(printer), 1) << "nothing is read after a first register that did not answer";
  }
  {
    printer.writeDelays = {{2, ScriptedPrinter::Silent}};  // the query above was the first write
    Printer config;
    ASSERT_TRUE(config.Open().Ok());
    const std::vector<RegisterValue> values{{0x56, 1}};
    const auto set = config.Write(values);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].sent.error.status, PrinterConfig::FrameNotWritten);
    EXPECT_EQ(TextsOf(set[0].sent.error), std::vector<std::string>{"write timed out  -4"});
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PrinterConfigTest, OpenFailsWithTheLinksMessageAndWhy) {
  printer.unopenable.insert("COM1:");
  Printer config;
  const PrinterConfig::Status opened = config.Open();
  ASSERT_FALSE(opened.Ok());
  EXPECT_EQ(opened.error.status, PrinterConfig::LinkFailed);
  EXPECT_EQ(TextsOf(opened.error), std::vector<std::string>{"Error opening printer"});
  EXPECT_NE(opened.error.detail.find("cannot open"), std::string::npos) << opened.error.detail;
  EXPECT_EQ(config.ReadRegister(0x4C).error.status, PrinterConfig::NotOpen);
  EXPECT_TRUE(printer.frames.empty());

  // The link is the process's: a second printer is refused while one holds it, and may open after.
  printer.unopenable.clear();
  ASSERT_TRUE(config.Open().Ok());
  Printer second;
  EXPECT_EQ(second.Open().error.status, PrinterConfig::LinkHeld);
  config.Close();
  EXPECT_TRUE(second.Open().Ok());
  EXPECT_TRUE(boxes.boxes.empty());
}

// A byte reply names no register: a reply that comes late must never confirm the next register, and
// while it may still come no later reply is counted.
TEST_F(PrinterConfigTest, AReadBackCountsOnlyTheReplyToItsOwnQuery) {
  printer.registers[0x4C] = 5;
  printer.registers[0x55] = 0;
  printer.registers[0x56] = 3;
  const std::vector<RegisterValue> asked{{0x4C, 9}, {0x55, 5}, {0x56, 3}};
  {
    // The first reply comes 300 ms late, in the middle of where the next query's reply is awaited.
    printer.replyDelays = {{1, 300}};
    Printer config;
    ASSERT_TRUE(config.Open().Ok());
    const auto confirmations = config.Confirm(asked);
    ASSERT_EQ(confirmations.size(), 3u);
    EXPECT_EQ(confirmations[0].verdict, Verdict::NotConfirmed);
    EXPECT_EQ(confirmations[0].error.status, PrinterConfig::NoReply);
    EXPECT_EQ(confirmations[1].verdict, Verdict::Differs);
    EXPECT_EQ(confirmations[1].held, 0) << "the late 5 of 0x4C was taken for the reply of 0x55";
    EXPECT_EQ(confirmations[2].verdict, Verdict::Confirmed);
  }
  {
    // A reply that never comes: nothing after it can be told from it, and no later query is sent.
    ScriptedPrinter silent;
    PrinterLink::Reset();
    silent.replyDelays = {{1, ScriptedPrinter::Silent}};
    Printer config;
    ASSERT_TRUE(config.Open().Ok());
    const auto confirmations = config.Confirm(asked);
    ASSERT_EQ(confirmations.size(), 3u);
    EXPECT_EQ(confirmations[0].error.status, PrinterConfig::NoReply);
    for (int i : {1, 2}) {
      EXPECT_EQ(confirmations[i].verdict, Verdict::NotConfirmed) << i;
      EXPECT_EQ(confirmations[i].error.status, PrinterConfig::ReplyNotItsOwn) << i;
    }
    EXPECT_EQ(Queries(silent), 1);
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PrinterConfigTest, AccessCodesAreCheckedBeforeTheyAreSent) {
  testing_support::TempConfigHome home;
  home.WriteSettings("[General]\nUnlockCode=UNLK2345\nLockCode=lock6789\n");
  Printer config;
  ASSERT_TRUE(config.Open().Ok());
  EXPECT_TRUE(config.Unlock().Ok());
  const PrinterConfig::Status locked = config.Lock();
  EXPECT_EQ(locked.error.status, PrinterConfig::CodeUnusable);
  EXPECT_NE(locked.error.detail.find("LockCode"), std::string::npos) << locked.error.detail;
  EXPECT_EQ(locked.error.detail.find("lock6789"), std::string::npos);
  EXPECT_EQ(config.SendAccessCode("SHORT").error.status, PrinterConfig::CodeUnusable);
  ASSERT_EQ(printer.frames.size(), 1u);
  EXPECT_EQ(scripted_printer::Hex(printer.frames[0]), "1B 28 09 00 40 55 4E 4C 4B 32 33 34 35");
}

}  // namespace
