// Settings operations over the link and port channel on a scripted printer: what they write, in
// which order and with which pauses and time-outs, and what a failed exchange leaves in the controls.
#include "configurator/settings/settings_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "configurator/link/printer_link.h"
#include "configurator/settings/control_ids.h"
#include "dialogs/memory_panel.h"
#include "tests/configurator/settings/scripted_printer.h"
#include "tests/configurator/settings/temp_config_home.h"
#include "tests/support/recording_boxes.h"

namespace {

using scripted_printer::ScriptedPrinter;

// A fresh link for each test, over the printer that the fixture installs.
class LinkReset {
 public:
  // The link is shared by the whole program and not owned by a test, so it is cleared both before
  // a test and after it.
  LinkReset() { PrinterLink::Reset(); }
  ~LinkReset() { PrinterLink::Reset(); }
};

class OperationsScriptedTest : public ::testing::Test {
 protected:
  // The order of these members matters. They are built from the top and destroyed from the bottom,
  // so the link is reset while the printer is still in place at both ends.
  ScriptedPrinter printer;
  LinkReset link;
  testing_support::RecordingBoxes boxes;
  dialogs::MemoryPanel panel;
};

// Counts the frames handed to the printer, including those that then time out, by the opening word
// of each recorded call.
int Writes(const ScriptedPrinter& printer) {
  return static_cast<int>(std::count_if(printer.calls.begin(), printer.calls.end(),
                                        [](const std::string& call) { return call.rfind("write ", 0) == 0; }));
}

TEST_F(OperationsScriptedTest, ReadAllPausesBeforeEveryReplyAndClosesOnce) {
  FeatureMap::FillFontLists(panel);
  EXPECT_EQ(SettingsOperations::ReadAll(panel), SettingsOperations::Done);
  std::vector<std::string> expected{"open COM1:"};
  // The order of the registers is part of the check, and the whole list of calls is compared, so a
  // second open, a skipped pause or an extra frame fails the test.
  for (const char* id : {"4C", "55", "56", "57", "58", "60", "61", "62", "63", "64", "65", "66"}) {
    expected.push_back(std::string("write 1B 3F ") + id);
    expected.push_back("read +100");
  }
  expected.push_back("close");
  EXPECT_EQ(printer.calls, expected);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(OperationsScriptedTest, ReadAllLeavesAFailedRegisterAsItWas) {
  FeatureMap::FillFontLists(panel);
  panel.SetText(ControlIds::SetupVersionEdit, "kept");
  printer.registers[0x4C] = 0x05;
  printer.registers[0x55] = 0x07;
  printer.registers[0x57] = 0x01;
  // Replies are counted from 1 in the order asked: 4C, 55, 56, so the third belongs to the setup
  // version.
  printer.replyDelays = {{3, ScriptedPrinter::Silent}};  // 0x56
  EXPECT_EQ(SettingsOperations::ReadAll(panel), SettingsOperations::Failed);
  EXPECT_EQ(panel.Text(ControlIds::ClampDelayEdit), "5");
  EXPECT_EQ(panel.Text(ControlIds::CustomerSpecialVersionEdit), "7");
  EXPECT_EQ(panel.Text(ControlIds::SetupVersionEdit), "kept");
  // 0x57 comes after the failed register, so its value shows that reading went on.
  EXPECT_EQ(panel.Text(ControlIds::SetupRevisionEdit), "1");
  EXPECT_EQ(panel.ProgressPosition(ControlIds::ProgressBar), 120);
  // The channel reports the time-out first and the operation adds its own box after it.
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"read timed out -9", "read error"}));
  EXPECT_EQ(Writes(printer), 12);
  EXPECT_EQ(printer.calls.back(), "close");
}

TEST(OperationsFailureTest, FailedExchangesShowTheOperationsMessageAndClose) {
  // One case to a line; clang-format would give each field a line of its own.
  // clang-format off
  const struct {
    const char* name;
    std::function<int(dialogs::MemoryPanel&)> run;
    // The key is the number of the write, or of the reply in the next field, counted from 1; one
    // that has no entry comes without an added delay.
    std::map<int, std::uint32_t> writeDelays;
    std::map<int, std::uint32_t> replyDelays;
    std::vector<std::string> boxes;
    int frames;  // frames written, failed ones included
  } cases[] = {
      {"Get", [](dialogs::MemoryPanel& p) { return SettingsOperations::GetValue(p); }, {},
       {{1, ScriptedPrinter::Silent}}, {"read timed out -9", "read error", "fatal error"}, 1},
      {"Set", [](dialogs::MemoryPanel& p) { return SettingsOperations::SetValue(p); },
       {{1, ScriptedPrinter::Silent}}, {}, {"write timed out  -4", "fatal error"}, 1},
      // The first frame of Write All decides; a later one that fails does not stop it.
      {"WriteAll first", [](dialogs::MemoryPanel& p) { return SettingsOperations::WriteAll(p); },
       {{1, ScriptedPrinter::Silent}}, {}, {"write timed out  -4", "fatal write error"}, 1},
      {"WriteAll later", [](dialogs::MemoryPanel& p) { return SettingsOperations::WriteAll(p); },
       {{2, ScriptedPrinter::Silent}}, {}, {"write timed out  -4"}, 7},  // 0x4C and the six bit-set registers
  };
  // clang-format on
  for (const auto& c : cases) {
    // Built anew for each case because the delays count exchanges from the printer's start, and in
    // the same order as the fixture's members.
    ScriptedPrinter printer;
    LinkReset link;
    testing_support::RecordingBoxes boxes;
    printer.writeDelays = c.writeDelays;
    printer.replyDelays = c.replyDelays;
    dialogs::MemoryPanel fields;
    // 76 is 0x4C in decimal.
    fields.SetText(ControlIds::FeatureIdEdit, "76");
    fields.SetText(ControlIds::ValueEdit, "5");
    // The one number field filled for Write All. The other number fields stay empty and no font is
    // selected, so they give no frame, while the six bit-set registers write even with no box
    // checked: 1 + 6 = 7.
    fields.SetText(ControlIds::ClampDelayEdit, "5");
    EXPECT_EQ(c.run(fields), SettingsOperations::Failed) << c.name;
    EXPECT_EQ(boxes.Texts(), c.boxes) << c.name;
    EXPECT_EQ(Writes(printer), c.frames) << c.name;
    EXPECT_EQ(printer.calls.back(), "close") << c.name;
    // No handle may stay open after a failure, or it would outlive the operation that opened it.
    EXPECT_EQ(printer.OpenHandles(), 0) << c.name;
    // For the failed Get this shows that the old value stays in the field when no reply has come.
    EXPECT_EQ(fields.Text(ControlIds::ValueEdit), "5") << c.name;
  }
}

// A box runs a message loop, so a second operation can start while the first holds the link: it is
// refused, and the first keeps its link until it ends.
TEST_F(OperationsScriptedTest, OperationStartedWhileAnotherHoldsTheLinkIsRefused) {
  printer.replyDelays = {{2, ScriptedPrinter::Silent}};
  // Starts as Done, so the test fails if the second operation is never started.
  int nested = SettingsOperations::Done;
  bool started = false;
  boxes.whileShown = [&](const testing_support::RecordedBox&) {
    // The refused operation shows a box of its own, which calls this again. The flag is set before
    // the nested call, otherwise each box would start another operation without end.
    if (started) return;
    started = true;
    dialogs::MemoryPanel other;
    other.SetText(ControlIds::FeatureIdEdit, "76");
    nested = SettingsOperations::GetValue(other);
    EXPECT_EQ(printer.calls.back(), "read +100");  // nothing of the first was closed or written
  };
  EXPECT_EQ(SettingsOperations::ReadAll(panel), SettingsOperations::Failed);
  EXPECT_EQ(nested, SettingsOperations::Failed);
  const std::vector<std::string> texts = boxes.Texts();
  // Stops the test before the texts are read by index. More boxes may follow from the first
  // operation, so only the opening two are fixed.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "read timed out -9");
  // The refusal comes second because it is raised while the time-out box of the first operation is
  // still up.
  EXPECT_EQ(texts[1], "error opening printer");
  // One open and one close in total: the refused operation neither opened a second link nor closed
  // the one in use.
  EXPECT_EQ(std::count(printer.calls.begin(), printer.calls.end(), "open COM1:"), 1);
  EXPECT_EQ(std::count(printer.calls.begin(), printer.calls.end(), "close"), 1);
  EXPECT_EQ(printer.calls.back(), "close");
}

TEST_F(OperationsScriptedTest, StatusRequestWritesTestTextThenEnq) {
  printer.status = 0x00;
  std::string status;
  EXPECT_EQ(SettingsOperations::StatusTestPrint(&status), SettingsOperations::Done);
  // The first frame is "testing" and two newlines in ASCII, the second is ENQ, 0x05. Only ENQ is
  // answered, so there is one read, and ENQ leaves nothing on the paper.
  EXPECT_EQ(printer.calls, (std::vector<std::string>{"open COM1:", "write 74 65 73 74 69 6E 67 0A 0A", "write 05",
                                                     "read +100", "close"}));
  EXPECT_EQ(printer.paper, "testing\n\n");
  // The byte is shown as two hex digits in angle brackets; a status of zero is a reply like any
  // other.
  EXPECT_EQ(status, "<00>");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Printer Status Byte");
}

TEST(OperationsFailureTest, StatusFailuresNameTheirStep) {
  // The first write is the text, the second is ENQ, and the only reply is the status byte, so each
  // row breaks one step and expects that step's message.
  const struct {
    std::map<int, std::uint32_t> writeDelays;
    std::map<int, std::uint32_t> replyDelays;
    const char* message;
  } cases[] = {{{{1, ScriptedPrinter::Silent}}, {}, "fatal write error"},
               {{{2, ScriptedPrinter::Silent}}, {}, "write error"},
               {{}, {{1, ScriptedPrinter::Silent}}, "read error"}};
  for (const auto& c : cases) {
    ScriptedPrinter printer;
    LinkReset link;
    testing_support::RecordingBoxes boxes;
    printer.writeDelays = c.writeDelays;
    printer.replyDelays = c.replyDelays;
    EXPECT_EQ(SettingsOperations::StatusTestPrint(), SettingsOperations::Failed);
    // Box 0 is the channel's time-out and box 1 the operation's own message, so the count must be
    // right before box 1 is read.
    ASSERT_EQ(boxes.boxes.size(), 2u) << c.message;
    EXPECT_EQ(boxes.boxes[1].text, c.message);
    EXPECT_EQ(boxes.boxes[1].kind, dialogs::BoxKind::Application);
    EXPECT_EQ(printer.calls.back(), "close");
  }
}

// Every write of every operation is given 100 ms and every reply 10 ms from the moment the read
// begins (the channel takes what has come by the first tick past the limit). Each exchange in
// turn is made late by one tick too many.
TEST(OperationsTimeoutTest, EveryWriteAndReplyHasItsTimeOut) {
  // Unlock and Lock need codes to send; without this file they would fail before any write and
  // there would be nothing to time.
  testing_support::TempConfigHome home;
  home.WriteSettings("[General]\nUnlockCode=UNLK2345\nLockCode=LOCK6789\n");
  // Fills whatever Write All can send, so that it writes its full twelve frames: four numbers, two
  // fonts and the six bit-set registers. An empty text or an unselected font would drop a frame
  // and the counts below would be off.
  auto fill = [](dialogs::MemoryPanel& p) {
    FeatureMap::FillFontLists(p);
    p.SetListSelection(ControlIds::JournalFontList, 1);
    p.SetListSelection(ControlIds::ValidationFontList, 7);
    for (int id : {ControlIds::ClampDelayEdit, ControlIds::CustomerSpecialVersionEdit, ControlIds::SetupVersionEdit,
                   ControlIds::SetupRevisionEdit}) {
      p.SetText(id, "5");
    }
    p.SetText(ControlIds::FeatureIdEdit, "76");
    p.SetText(ControlIds::ValueEdit, "5");
  };
  const struct {
    const char* name;
    std::function<int(dialogs::MemoryPanel&)> run;
    // The number of exchanges bounds the loop over n and is also the number of frames expected
    // when nothing times out; an operation that gains or loses a frame needs its row changed.
    int writes;
    int replies;
  } operations[] = {
      {"ReadAll", [](dialogs::MemoryPanel& p) { return SettingsOperations::ReadAll(p); }, 12, 12},
      {"WriteAll", [](dialogs::MemoryPanel& p) { return SettingsOperations::WriteAll(p); }, 12, 0},
      {"Get", [](dialogs::MemoryPanel& p) { return SettingsOperations::GetValue(p); }, 1, 1},
      {"Set", [](dialogs::MemoryPanel& p) { return SettingsOperations::SetValue(p); }, 1, 0},
      {"Status", [](dialogs::MemoryPanel&) { return SettingsOperations::StatusTestPrint(); }, 2, 1},
      {"Unlock", [](dialogs::MemoryPanel&) { return SettingsOperations::Unlock(); }, 1, 0},
      {"Lock", [](dialogs::MemoryPanel&) { return SettingsOperations::Lock(); }, 1, 0},
  };
  const struct {
    bool write;
    // Rows come in pairs, the last tick still taken and the first one refused: 101 and 102 for a
    // write, 11 and 12 for a reply.
    std::uint32_t lateBy;  // ticks after the write was issued, or after the read began
    const char* timedOut;  // the channel's box, or null when the exchange is taken
  } timings[] = {{true, 101, nullptr},
                 {true, 102, "write timed out  -4"},
                 {false, 11, nullptr},
                 {false, 12, "read timed out -9"}};
  for (const auto& op : operations) {
    for (const auto& t : timings) {
      // Just one exchange is late in each run. An operation without replies skips the reply rows,
      // as its bound is 0.
      for (int n = 1; n <= (t.write ? op.writes : op.replies); ++n) {
        ScriptedPrinter printer;
        LinkReset link;
        testing_support::RecordingBoxes boxes;
        if (t.write) {
          printer.writeDelays = {{n, t.lateBy}};
        } else {
          // The printer counts a reply's delay from before the pause, so the pause is added: with
          // the 100 ms seen in the calls, 111 is taken and 112 times out.
          printer.replyDelays = {{n, PrinterCommands::ReplyPauseMs + t.lateBy}};
        }
        dialogs::MemoryPanel panel;
        fill(panel);
        op.run(panel);
        const std::vector<std::string> texts = boxes.Texts();
        // Looks for the words and not for the absence of boxes, because a status request that
        // succeeds shows a box too.
        const bool sawTimeOut = std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
          return text.find("timed out") != text.npos;
        });
        const std::string where = std::string(op.name) + (t.write ? " write " : " reply ") + std::to_string(n) +
                                  " late by " + std::to_string(t.lateBy);
        if (t.timedOut) {
          ASSERT_FALSE(texts.empty()) << where;
          EXPECT_EQ(texts[0], t.timedOut) << where;
        } else {
          EXPECT_FALSE(sawTimeOut) << where;
        }
        // Frames are counted only when the exchange was taken, since a time-out may end the
        // operation before its other writes.
        if (!t.timedOut) {
          EXPECT_EQ(Writes(printer), op.writes) << where;
        }
      }
    }
  }
}

TEST_F(OperationsScriptedTest, UnlockAndLockSendTheCodesOfTheSettingsFile) {
  testing_support::TempConfigHome home;
  home.WriteSettings("[General]\nUnlockCode=UNLK2345\nLockCode=LOCK6789\n");
  EXPECT_EQ(SettingsOperations::Unlock(), SettingsOperations::Done);
  EXPECT_EQ(SettingsOperations::Lock(), SettingsOperations::Done);
  // The last eight bytes of each frame are the code in ASCII: 55 4E 4C 4B 32 33 34 35 is UNLK2345.
  // Each operation opens the link and closes it again by itself.
  EXPECT_EQ(printer.calls,
            (std::vector<std::string>{"open COM1:", "write 1B 28 09 00 40 55 4E 4C 4B 32 33 34 35", "close",
                                      "open COM1:", "write 1B 28 09 00 40 4C 4F 43 4B 36 37 38 39", "close"}));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(OperationsScriptedTest, CodeThatCannotBeSentNeverOpensTheLink) {
  testing_support::TempConfigHome home;
  // The lock code is malformed by its lower case alone. The unlock code is well formed and not
  // asked for, so it must not turn up in the message either.
  home.WriteSettings("UnlockCode=UNLK2345\nLockCode=lock6789\n");
  EXPECT_EQ(SettingsOperations::Lock(), SettingsOperations::Failed);
  // The code is checked before the link is touched, so a bad one leaves no trace at the printer,
  // not even an attempt to open it.
  EXPECT_TRUE(printer.calls.empty());
  EXPECT_TRUE(printer.opens.empty());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find("LockCode"), std::string::npos);
  EXPECT_NE(boxes.boxes[0].text.find(home.SettingsFile()), std::string::npos);
  EXPECT_EQ(boxes.boxes[0].text.find("lock6789"), std::string::npos);
  EXPECT_EQ(boxes.boxes[0].text.find("UNLK2345"), std::string::npos);
}

}  // namespace
