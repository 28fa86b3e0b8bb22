// Settings operations over a scripted channel: what they write, in which order, and what a failed
// reply leaves in the controls.
#include "configurator/settings/settings_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "configurator/settings/control_ids.h"
#include "dialogs/memory_panel.h"
#include "tests/configurator/settings/scripted_channel.h"
#include "tests/configurator/settings/temp_config_home.h"
#include "tests/support/recording_boxes.h"

namespace {

using scripted_channel::Hex;
using scripted_channel::State;

class OperationsScriptedTest : public ::testing::Test {
 protected:
  void SetUp() override { scripted_channel::Reset(); }
  scripted_channel::SummingClock clock;
  testing_support::RecordingBoxes boxes;
  dialogs::MemoryPanel panel;
};

TEST_F(OperationsScriptedTest, ReadAllLeavesAFailedRegisterAsItWas) {
  FeatureMap::FillFontLists(panel);
  panel.SetText(ControlIds::SetupVersionEdit, "kept");
  State().replies = {{0, {0x05}}, {0, {0x07}}, {-9, {}, "read timed out -9"}, {0, {0x01}}, {0, {0x11}},
                     {0, {0x1E}}, {0, {0x18}}, {0, {0x81}}, {0, {0x02}}, {0, {0xA3}},
                     {0, {0x00}}, {0, {0x13}}};
  EXPECT_EQ(SettingsOperations::ReadAll(panel), SettingsOperations::Failed);
  EXPECT_EQ(panel.Text(ControlIds::ClampDelayEdit), "5");
  EXPECT_EQ(panel.Text(ControlIds::CustomerSpecialVersionEdit), "7");
  EXPECT_EQ(panel.Text(ControlIds::SetupVersionEdit), "kept");
  EXPECT_EQ(panel.Text(ControlIds::SetupRevisionEdit), "1");
  EXPECT_EQ(panel.ProgressPosition(ControlIds::ProgressBar), 120);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"read timed out -9", "read error"}));
  EXPECT_EQ(State().calls.back(), "close");
}

TEST_F(OperationsScriptedTest, FailedExchangesShowTheOperationsMessageAndClose) {
  const struct {
    const char* name;
    std::function<int(dialogs::MemoryPanel&)> run;
    std::deque<int> writes;
    std::vector<std::string> boxes;
    std::size_t frames;  // frames written, failed ones included
  } cases[] = {
      {"Get", [](dialogs::MemoryPanel& p) { return SettingsOperations::GetValue(p); }, {},
       {"read timed out -9", "read error", "fatal error"}, 1},
      {"Set", [](dialogs::MemoryPanel& p) { return SettingsOperations::SetValue(p); }, {-4},
       {"write timed out  -4", "fatal error"}, 1},
      // The first frame of Write All decides; a later one that fails does not stop it.
      {"WriteAll first", [](dialogs::MemoryPanel& p) { return SettingsOperations::WriteAll(p); }, {-4},
       {"write timed out  -4", "fatal write error"}, 1},
      {"WriteAll later", [](dialogs::MemoryPanel& p) { return SettingsOperations::WriteAll(p); }, {0, -4},
       {"write timed out  -4"}, 7},  // 0x4C and the six bit-set registers; empty fields send nothing
  };
  for (const auto& c : cases) {
    scripted_channel::Reset();
    boxes.boxes.clear();
    dialogs::MemoryPanel fields;
    fields.SetText(ControlIds::FeatureIdEdit, "76");
    fields.SetText(ControlIds::ValueEdit, "5");
    fields.SetText(ControlIds::ClampDelayEdit, "5");
    State().writeResults = c.writes;
    EXPECT_EQ(c.run(fields), SettingsOperations::Failed) << c.name;
    EXPECT_EQ(boxes.Texts(), c.boxes) << c.name;
    EXPECT_EQ(State().writes.size(), c.frames) << c.name;
    EXPECT_EQ(State().calls.back(), "close") << c.name;
    EXPECT_EQ(fields.Text(ControlIds::ValueEdit), "5") << c.name;
  }
}

// A box runs a message loop, so a second operation can start while the first holds the link: it is
// refused, and the first keeps its link until it ends.
TEST_F(OperationsScriptedTest, OperationStartedWhileAnotherHoldsTheLinkIsRefused) {
  State().replies = {{0, {0x05}}};  // then every reply times out
  int nested = SettingsOperations::Done;
  bool started = false;
  boxes.whileShown = [&](const testing_support::RecordedBox&) {
    if (started) return;
    started = true;
    dialogs::MemoryPanel other;
    other.SetText(ControlIds::FeatureIdEdit, "76");
    nested = SettingsOperations::GetValue(other);
    EXPECT_EQ(State().calls.back(), "read expect=1 capacity=256");  // nothing of the first was closed
  };
  EXPECT_EQ(SettingsOperations::ReadAll(panel), SettingsOperations::Failed);
  EXPECT_EQ(nested, SettingsOperations::Failed);
  const std::vector<std::string> texts = boxes.Texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "read timed out -9");
  EXPECT_EQ(texts[1], "error opening printer");
  EXPECT_EQ(std::count(State().calls.begin(), State().calls.end(), "open"), 1);
  EXPECT_EQ(std::count(State().calls.begin(), State().calls.end(), "close"), 1);
  EXPECT_EQ(State().calls.back(), "close");
}

TEST_F(OperationsScriptedTest, StatusRequestWritesTestTextThenEnq) {
  State().replies = {{0, {0x00}}};
  std::string status;
  EXPECT_EQ(SettingsOperations::StatusTestPrint(&status), SettingsOperations::Done);
  EXPECT_EQ(State().calls, (std::vector<std::string>{"open", "write 74 65 73 74 69 6E 67 0A 0A", "write 05",
                                                     "read expect=1 capacity=64", "close"}));
  EXPECT_EQ(status, "<00>");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Printer Status Byte");
}

TEST_F(OperationsScriptedTest, StatusFailuresNameTheirStep) {
  const struct {
    std::deque<int> writes;
    const char* message;
  } cases[] = {{{-4}, "fatal write error"}, {{0, -4}, "write error"}, {{0, 0}, "read error"}};
  for (const auto& c : cases) {
    scripted_channel::Reset();
    boxes.boxes.clear();
    State().writeResults = c.writes;
    EXPECT_EQ(SettingsOperations::StatusTestPrint(), SettingsOperations::Failed);
    ASSERT_EQ(boxes.boxes.size(), 2u) << c.message;
    EXPECT_EQ(boxes.boxes[1].text, c.message);
    EXPECT_EQ(boxes.boxes[1].kind, dialogs::BoxKind::Application);
    EXPECT_EQ(State().calls.back(), "close");
  }
}

TEST_F(OperationsScriptedTest, UnlockAndLockSendTheCodesOfTheSettingsFile) {
  testing_support::TempConfigHome home;
  home.WriteSettings("[General]\nUnlockCode=UNLK2345\nLockCode=LOCK6789\n");
  EXPECT_EQ(SettingsOperations::Unlock(), SettingsOperations::Done);
  EXPECT_EQ(SettingsOperations::Lock(), SettingsOperations::Done);
  EXPECT_EQ(State().calls, (std::vector<std::string>{"open", "write 1B 28 09 00 40 55 4E 4C 4B 32 33 34 35", "close",
                                                     "open", "write 1B 28 09 00 40 4C 4F 43 4B 36 37 38 39",
                                                     "close"}));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(OperationsScriptedTest, CodeThatCannotBeSentNeverOpensTheLink) {
  testing_support::TempConfigHome home;
  home.WriteSettings("UnlockCode=UNLK2345\nLockCode=lock6789\n");
  EXPECT_EQ(SettingsOperations::Lock(), SettingsOperations::Failed);
  EXPECT_TRUE(State().calls.empty());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find("LockCode"), std::string::npos);
  EXPECT_NE(boxes.boxes[0].text.find(home.SettingsFile()), std::string::npos);
  EXPECT_EQ(boxes.boxes[0].text.find("lock6789"), std::string::npos);
  EXPECT_EQ(boxes.boxes[0].text.find("UNLK2345"), std::string::npos);
}

}  // namespace
