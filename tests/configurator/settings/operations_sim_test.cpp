// The seven operations against the printer simulator on a real pseudo-terminal, through the real
// link and serial layer, with every message box recorded in order.
#include "configurator/settings/settings_operations.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "configurator/link/printer_link.h"
#include "configurator/settings/control_ids.h"
#include "dialogs/memory_panel.h"
#include "platform/tty.h"
#include "simulators/printer/printer_simulator.h"
#include "tests/configurator/settings/temp_config_home.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/wait_until.h"

#include <unistd.h>

namespace {

using dialogs::BoxKind;
using simulators::PrinterSimOptions;
using simulators::PrinterSimulator;
namespace ops = SettingsOperations;

// Takes ints so that hex and decimal literals can stand in one list without a narrowing error; the
// cast keeps the low eight bits of each.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

// Each test gets its own printer, box record and panel. The usual path is StartPrinter, then
// values typed into the panel, then one operation, then checks on its result, the boxes in the
// order shown, the panel, and the frames the printer counted. COM1 is found through an environment
// variable and the link keeps state outside the fixture, so both are put back after each test.
class OperationsSimTest : public ::testing::Test {
 protected:
  // Also runs after a failed ASSERT and when no printer was started, hence the null check. The
  // variable belongs to the whole process, so leaving it set would point the next test at a line
  // that is gone.
  void TearDown() override {
    if (printer) printer->Stop();
    unsetenv("KV5300_COM1");
    PrinterLink::Reset();
  }

  // Starts the printer and maps COM1 to its line.
  void StartPrinter(const PrinterSimOptions& options = {}) {
    PrinterLink::Reset();
    printer = std::make_unique<PrinterSimulator>(options);
    std::string error;
    // ASSERT_TRUE returns from the function it stands in, which is why this helper returns void.
    // On a failed Open the mapping and the Start below are skipped.
    ASSERT_TRUE(printer->Open(error)) << error;
    // The last argument replaces an existing mapping, so a test that wants another path for COM1
    // must set it after StartPrinter.
    setenv("KV5300_COM1", printer->Path().c_str(), 1);
    printer->Start();
  }

  // The simulator handles frames on its own thread: waits until it has counted this many.
  void WaitForFrames(std::size_t count) {
    // At least the count, not exactly: a surplus frame passes here and is caught by the comparison
    // of Frames() that follows in the test.
    EXPECT_TRUE(testing_support::WaitUntil([&] { return printer->Frames().size() >= count; }))
        << printer->Frames().size() << " of " << count << " frames";
  }

  // The link closed COM1 when the port can be taken exclusively again.
  bool PortIsFree() const {
    const int fd = platform::OpenDevice(printer->Path(), true);
    // A negative descriptor means the open was refused, which the tests read as the link still
    // holding the line.
    if (fd < 0) return false;
    // The probe gives the line back at once, otherwise the next operation of the test would find
    // it taken.
    close(fd);
    return true;
  }

  // Null until StartPrinter has run.
  std::unique_ptr<PrinterSimulator> printer;
  // Collects over the whole test, so a test that runs several operations clears it before each new
  // expectation.
  testing_support::RecordingBoxes boxes;
  dialogs::MemoryPanel panel;
};

TEST_F(OperationsSimTest, ReadAllFillsEveryControl) {
  StartPrinter();
  // The lists need their entries before ReadAll can select the one that matches a font code.
  FeatureMap::FillFontLists(panel);
  EXPECT_EQ(ops::ReadAll(panel), ops::Done);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(panel.ProgressPosition(ControlIds::ProgressBar), 120);
  // The simulator's defaults.
  EXPECT_EQ(panel.Text(1000), "5");
  EXPECT_EQ(panel.Text(1001), "0");
  EXPECT_EQ(panel.Text(1002), "3");
  EXPECT_EQ(panel.Text(1003), "1");
  EXPECT_EQ(panel.ListSelection(1011), 1);  // 0x1E Standard
  EXPECT_EQ(panel.ListSelection(1015), 7);  // 0x18 OCR
  EXPECT_EQ(panel.Text(1028), "3");         // 0xA3
  // Each trailing comment gives the register byte behind its row, and the set bits add up. 0x11
  // has two bits and turns on 1054 and 1051. 0xA3 has four: 0x03 is the 3 already checked in
  // control 1028, and the remaining 0xA0 turns on 1081 and 1041.
  const struct {
    int id, state;
  } checks[] = {
      {1054, 1}, {1053, 0}, {1052, 0}, {1051, 1}, {1050, 0}, {1049, 0},  // 0x11
      {1043, 1}, {1044, 0}, {1045, 0}, {1046, 0}, {1047, 0}, {1048, 1},  // 0x81
      {1055, 0}, {1056, 1}, {1057, 0}, {1058, 0},                        // 0x02
      {1081, 1}, {1042, 0}, {1041, 1},                                   // 0xA3
      {1039, 0}, {1038, 0}, {1037, 0},                                   // 0x00
      {1040, 1}, {1077, 1}, {1078, 0}, {1084, 1},                        // 0x13
  };
  // The id is streamed so that a failure names its control; the loop goes on and reports every
  // mismatch.
  for (const auto& c : checks) EXPECT_EQ(panel.CheckState(c.id), c.state) << c.id;
  EXPECT_TRUE(PortIsFree());
}

TEST_F(OperationsSimTest, ReadAllFromASilentPrinterChangesNothing) {
  PrinterSimOptions options;
  options.silent = true;
  StartPrinter(options);
  // Text and progress start from values that a read would not produce by itself, so an overwritten
  // field shows up as a difference from 12 and the reset bar as a change from 70 to 0.
  panel.SetText(1000, "12");
  panel.SetProgressPosition(ControlIds::ProgressBar, 70);
  const int changesBefore = panel.ChangeCount();
  EXPECT_EQ(ops::ReadAll(panel), ops::Failed);
  // ASSERT, because the lines below index three entries.
  ASSERT_EQ(boxes.boxes.size(), 3u);
  // rfind with position 0 matches only at the start, so the text after the dash is left open.
  EXPECT_EQ(boxes.boxes[0].text.rfind("read timed out -", 0), 0u) << boxes.boxes[0].text;
  EXPECT_EQ(boxes.boxes[1].text, "read error");
  EXPECT_EQ(boxes.boxes[1].kind, BoxKind::Application);
  EXPECT_EQ(boxes.boxes[2].text, "fatal write error");
  EXPECT_EQ(boxes.boxes[2].caption, "Caption");
  EXPECT_EQ(boxes.boxes[2].kind, BoxKind::Window);
  // Only the progress bar's set-up touched the panel.
  EXPECT_EQ(panel.ChangeCount() - changesBefore, 3);
  EXPECT_EQ(panel.Text(1000), "12");
  EXPECT_EQ(panel.ProgressPosition(ControlIds::ProgressBar), 0);
  // The failed path has to release the line as well, or the next operation could not open it.
  EXPECT_TRUE(PortIsFree());
}

// Fills the panel with values that differ per control and compares the complete list of frames, so
// a missing, extra or misplaced frame fails. Six boxes are checked and six register bits result:
// 0x01, 0x80, 0x08, 0x80, 0x04 and 0x10. The 2 typed into control 1028 shares register 0x64 with
// one of them, giving 0x82.
TEST_F(OperationsSimTest, WriteAllSendsInOrderWithSetupRevisionLast) {
  StartPrinter();
  FeatureMap::FillFontLists(panel);
  panel.SetText(1000, "");  // ClampDelay left empty: skipped without a word
  panel.SetText(1001, "17");
  panel.SetText(1002, "4");
  panel.SetText(1003, "9");
  panel.SetCheckState(ControlIds::DisableJournalPrintingCheck, 1);
  panel.SetListSelection(1011, 2);  // Standard Bold 0x1F
  panel.SetListSelection(1015, 9);  // Large Italic 0x14
  panel.SetCheckState(ControlIds::FontsDefaultedAtLineEndCheck, 1);
  panel.SetCheckState(ControlIds::StrictKv3090EmulationCheck, 1);
  panel.SetCheckState(ControlIds::SkipBlankLeadingLinesCheck, 1);
  panel.SetText(1028, "2");
  panel.SetCheckState(ControlIds::HexDumpModeCheck, 1);
  panel.SetCheckState(ControlIds::TextCommandsCheck, 1);
  EXPECT_EQ(ops::WriteAll(panel), ops::Done);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(panel.ProgressPosition(ControlIds::ProgressBar), 120);
  // A set frame is ESC, '(', the count of bytes after the header, 0x00, the register and its
  // value. The count is 2 here, for register and value. Register 0x57 holds the 9 from control
  // 1003 and closes the list although its number lies between 0x56 and 0x58.
  const std::vector<std::vector<std::uint8_t>> expected = {
      Bytes({0x1B, 0x28, 0x02, 0x00, 0x55, 17}),   Bytes({0x1B, 0x28, 0x02, 0x00, 0x56, 4}),
      Bytes({0x1B, 0x28, 0x02, 0x00, 0x58, 0x01}), Bytes({0x1B, 0x28, 0x02, 0x00, 0x60, 0x1F}),
      Bytes({0x1B, 0x28, 0x02, 0x00, 0x61, 0x14}), Bytes({0x1B, 0x28, 0x02, 0x00, 0x62, 0x80}),
      Bytes({0x1B, 0x28, 0x02, 0x00, 0x63, 0x08}), Bytes({0x1B, 0x28, 0x02, 0x00, 0x64, 0x82}),
      Bytes({0x1B, 0x28, 0x02, 0x00, 0x65, 0x04}), Bytes({0x1B, 0x28, 0x02, 0x00, 0x66, 0x10}),
      Bytes({0x1B, 0x28, 0x02, 0x00, 0x57, 9}),
  };
  // Sets are not answered, so WriteAll can return while the simulator's thread is still taking
  // frames; comparing at once would race with it.
  WaitForFrames(expected.size());
  EXPECT_EQ(printer->Frames(), expected);
  EXPECT_EQ(printer->Register(0x57), 9);
  EXPECT_EQ(printer->Register(0x4C), 5);  // untouched
}

// The ID is read as decimal although the message gives the range in hex: 30H to 6FH is 48 to 111.
// So "76" queries 0x4C and "100" queries 0x64, while "4C" and an empty field are refused before a
// frame is sent. "64" is 0x40, which is queried but yields an empty value.
TEST_F(OperationsSimTest, GetReadsTheRegisterNamedInDecimal) {
  StartPrinter();
  const struct {
    const char* featureId;
    std::vector<std::string> boxes;
    const char* value;
    std::vector<std::vector<std::uint8_t>> frames;
  } cases[] = {
      {"4C", {"Enter a value between 30H and 6FH"}, "before", {}},
      {"", {"Enter a value between 30H and 6FH"}, "before", {}},
      {"76", {}, "05", {Bytes({0x1B, 0x3F, 0x4C})}},
      {"100", {}, "A3", {Bytes({0x1B, 0x3F, 0x64})}},
      {"64", {}, "", {Bytes({0x1B, 0x3F, 0x40})}},
      {"48", {}, "KV5310", {Bytes({0x1B, 0x3F, 0x30})}},
  };
  for (const auto& c : cases) {
    // Frames and boxes pile up over the cases, so both are emptied to make each comparison exact.
    printer->ClearFrames();
    boxes.boxes.clear();
    panel.SetText(ControlIds::FeatureIdEdit, c.featureId);
    // The marker tells a field left alone, as after a refusal, from one that was emptied, as for
    // ID 64.
    panel.SetText(ControlIds::ValueEdit, "before");
    const int result = ops::GetValue(panel);
    // A case that expects a box is by definition a refused one, so the table needs no column for
    // the result.
    EXPECT_EQ(result, c.boxes.empty() ? ops::Done : ops::Rejected) << c.featureId;
    EXPECT_EQ(boxes.Texts(), c.boxes) << c.featureId;
    EXPECT_EQ(panel.Text(ControlIds::ValueEdit), c.value) << c.featureId;
    EXPECT_EQ(printer->Frames(), c.frames) << c.featureId;
  }
  EXPECT_TRUE(PortIsFree());
}

// The order shows in the same out-of-range ID, 200, giving two outcomes: with the line present the
// range message appears, and with the line gone only the open errors do.
TEST_F(OperationsSimTest, SetOpensTheLinkBeforeItChecksTheFeatureId) {
  StartPrinter();
  panel.SetText(ControlIds::FeatureIdEdit, "200");
  panel.SetText(ControlIds::ValueEdit, "1");
  EXPECT_EQ(ops::SetValue(panel), ops::Rejected);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Enter a value between 30H and 6FH"}));
  EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Application);
  EXPECT_TRUE(PortIsFree());

  // With COM1 gone the same Set fails at the open, before its range check.
  boxes.boxes.clear();
  // Changed in the middle of the test: the mapping has to be looked up again at the next open for
  // this to work.
  setenv("KV5300_COM1", "/nonexistent/kv5300-com1", 1);
  EXPECT_EQ(ops::SetValue(panel), ops::Failed);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Error opening printer", "error opening printer"}));

  // A Feature ID in range writes the low byte of the value.
  boxes.boxes.clear();
  setenv("KV5300_COM1", printer->Path().c_str(), 1);
  // 85 is 0x55, and 300 is 0x12C, of which 0x2C goes out.
  panel.SetText(ControlIds::FeatureIdEdit, "85");
  panel.SetText(ControlIds::ValueEdit, "300");
  EXPECT_EQ(ops::SetValue(panel), ops::Done);
  WaitForFrames(1);
  // Frames were not cleared in this test, so a single entry also proves that the two refused calls
  // sent nothing.
  EXPECT_EQ(printer->Frames(), (std::vector<std::vector<std::uint8_t>>{Bytes({0x1B, 0x28, 0x02, 0x00, 0x55, 0x2C})}));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(OperationsSimTest, StatusShowsTheStatusByte) {
  PrinterSimOptions options;
  // A value with a letter among its digits, so that the lower case of the text is checked too.
  options.status = 0x5A;
  StartPrinter(options);
  EXPECT_EQ(ops::StatusTestPrint(), ops::Done);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "<5a>");
  EXPECT_EQ(boxes.boxes[0].caption, "Printer Status Byte");
  EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Window);
  EXPECT_EQ(printer->Paper(), "testing\n\n");
}

TEST_F(OperationsSimTest, UnavailableCom1StopsEveryOperationBeforeSending) {
  testing_support::TempConfigHome home;
  // Both codes are present, so Unlock and Lock cannot fail for a missing key and must get as far
  // as the open.
  home.WriteSettings("UnlockCode=UNLK2345\nLockCode=LOCK6789\n");
  StartPrinter();
  // Must follow StartPrinter, which sets the variable itself. The printer keeps running off the
  // mapped path so that its empty frame list can be checked at the end.
  setenv("KV5300_COM1", "/nonexistent/kv5300-com1", 1);
  // 76 lies within the accepted range, which keeps a range refusal from hiding the open error.
  panel.SetText(ControlIds::FeatureIdEdit, "76");
  const struct {
    const char* name;
    std::function<int()> run;
  } operations[] = {
      {"ReadAll", [&] { return ops::ReadAll(panel); }},
      {"WriteAll", [&] { return ops::WriteAll(panel); }},
      {"GetValue", [&] { return ops::GetValue(panel); }},
      {"SetValue", [&] { return ops::SetValue(panel); }},
      {"StatusTestPrint", [] { return ops::StatusTestPrint(); }},
      {"Unlock", [] { return ops::Unlock(); }},
      {"Lock", [] { return ops::Lock(); }},
  };
  for (const auto& op : operations) {
    boxes.boxes.clear();
    EXPECT_EQ(op.run(), ops::Failed) << op.name;
    // ASSERT guards the two indexes below; a wrong count ends the whole test, and the name tells
    // at which operation.
    ASSERT_EQ(boxes.boxes.size(), 2u) << op.name;
    EXPECT_EQ(boxes.boxes[0].text, "Error opening printer") << op.name;
    EXPECT_EQ(boxes.boxes[1].text, "error opening printer") << op.name;
    EXPECT_EQ(boxes.boxes[1].caption, "Caption") << op.name;
    EXPECT_EQ(boxes.boxes[1].kind, BoxKind::Window) << op.name;
  }
  EXPECT_TRUE(printer->Frames().empty());
}

TEST_F(OperationsSimTest, UnlockAndLockUseTheCodesOfTheSettingsFile) {
  testing_support::TempConfigHome home;
  PrinterSimOptions options;
  options.unlockCode = "UNLK2345";
  options.lockCode = "LOCK6789";
  // Starting locked makes the effect of Unlock visible.
  options.startLocked = true;
  StartPrinter(options);

  // Written without LockCode on purpose, for the second half of the test.
  home.WriteSettings("UnlockCode=UNLK2345\n");
  EXPECT_EQ(ops::Unlock(), ops::Done);
  WaitForFrames(1);  // counted after the lock has changed
  EXPECT_FALSE(printer->Locked());

  // LockCode is missing: refused with the key and the file named, nothing sent.
  printer->ClearFrames();
  EXPECT_EQ(ops::Lock(), ops::Failed);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find("LockCode"), std::string::npos);
  EXPECT_NE(boxes.boxes[0].text.find(home.SettingsFile()), std::string::npos);
  // The message must not give away the code that the file does hold.
  EXPECT_EQ(boxes.boxes[0].text.find("UNLK2345"), std::string::npos);
  // A query answered after it shows that nothing went out before it.
  panel.SetText(ControlIds::FeatureIdEdit, "76");
  EXPECT_EQ(ops::GetValue(panel), ops::Done);
  EXPECT_EQ(printer->Frames(), (std::vector<std::vector<std::uint8_t>>{Bytes({0x1B, 0x3F, 0x4C})}));
  EXPECT_FALSE(printer->Locked());
}

}  // namespace
