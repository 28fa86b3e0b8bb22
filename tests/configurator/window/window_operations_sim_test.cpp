// The seven operations through the window (clicks, and command ids for those no control bears)
// against the printer simulator on a pseudo-terminal, with every box recorded; and the screenshot
// of the window after a Read All.
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <cstdlib>
#include <set>

#include "configurator/settings/control_ids.h"
#include "simulators/printer/printer_simulator.h"
#include "tests/configurator/settings/temp_config_home.h"
#include "tests/configurator/window/window_fixture.h"
#include "tests/support/wait_until.h"

namespace {

using Frames = std::vector<std::vector<std::uint8_t>>;

// Builds the six bytes expected for one set frame, with the register at offset 4 and its value at
// offset 5. Both are cut to a byte: 300 (0x12C) would become 0x2C.
std::vector<std::uint8_t> SetFrame(int id, int value) {
  return {0x1B, 0x28, 0x02, 0x00, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(value)};
}

// Runs the window against a simulator on its own thread. A test calls StartPrinter first, then
// works the controls and compares the boxes, the fields and what the simulator received.
class WindowOperationsTest : public testing_support::ConfigWindowTest {
 protected:
  // The simulator is stopped before the base destructor resets the link. The pointer is null if a
  // test ends before StartPrinter created it.
  ~WindowOperationsTest() override {
    if (printer) printer->Stop();
    // The variable belongs to the whole process, so left set it would point later tests at a
    // simulator that is gone.
    unsetenv("KV5300_COM1");
  }

  // The order matters: the path is asked for only after Open has succeeded, and the variable has
  // to hold it before the window opens, so that COM1 leads to the simulator. The boxes are cleared
  // last, so tests count from their own first box.
  void StartPrinter(const simulators::PrinterSimOptions& options = {}) {
    printer = std::make_unique<simulators::PrinterSimulator>(options);
    std::string error;
    ASSERT_TRUE(printer->Open(error)) << error;
    setenv("KV5300_COM1", printer->Path().c_str(), 1);
    printer->Start();
    OpenWindow();
    boxes.boxes.clear();  // the start-up box
  }

  void Click(int id) { QTest::mouseClick(Control(id), Qt::LeftButton); }
  // Clears the field and then types key by key, so the text passes through the field's own input
  // handling, unlike Controls().SetText.
  void Type(int id, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(Control(id));
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  // The simulator takes frames on its own thread, after the window has written them: its frames once
  // it holds as many as expected.
  Frames SettledFrames(std::size_t count) {
    // Waits for at least count frames but returns all that are there, so a surplus frame that has
    // already arrived still fails the caller's comparison.
    EXPECT_TRUE(testing_support::WaitUntil([&] { return printer->Frames().size() >= count; }))
        << printer->Frames().size() << " of " << count << " frames";
    return printer->Frames();
  }

  std::unique_ptr<simulators::PrinterSimulator> printer;
};

TEST_F(WindowOperationsTest, ReadAllShowsThePrinterSettingsAndFillsTheProgressBar) {
  StartPrinter();
  Click(ControlIds::ReadAllCommand);
  // The message is built only on failure, so front() is never called on an empty list.
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
  EXPECT_EQ(Controls().ProgressPosition(ControlIds::ProgressBar), 120);
  EXPECT_EQ(Controls().Text(1000), "5");
  EXPECT_EQ(Controls().Text(1002), "3");
  EXPECT_EQ(Controls().Text(1003), "1");
  EXPECT_EQ(Controls().Text(1011), "Standard");
  EXPECT_EQ(Controls().Text(1015), "OCR");
  EXPECT_EQ(Controls().Text(1028), "3");
  EXPECT_EQ(Controls().CheckState(ControlIds::DisableJournalPrintingCheck), 1);
  EXPECT_EQ(Controls().CheckState(ControlIds::DisableValidationPrintingCheck), 0);

  // The screenshot of the filled window, for people to look at; it must show something.
  const QString folder = QStringLiteral(KV5300_BIN_DIR "/../screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QImage shot = window->grab().toImage();
  ASSERT_TRUE(shot.save(folder + "/config_window.png"));
  std::set<QRgb> colours;
  int darkPixels = 0;
  // Every second pixel in both directions is enough for these counts, about a quarter of the
  // image. A blank surface would give one colour and fail both limits.
  for (int y = 0; y < shot.height(); y += 2) {
    for (int x = 0; x < shot.width(); x += 2) {
      colours.insert(shot.pixel(x, y));
      if (qGray(shot.pixel(x, y)) < 96) ++darkPixels;
    }
  }
  EXPECT_GT(colours.size(), 8u);
  EXPECT_GT(darkPixels, 500);  // text and frames, not an empty surface
}

TEST_F(WindowOperationsTest, WriteAllSendsWhatTheControlsShowWithSetupRevisionLast) {
  StartPrinter();
  Type(1000, "7");
  Type(1001, "17");
  Type(1002, "4");
  Type(1003, "9");
  // No Read All came before, so the box starts clear and one click checks it; this gives the 0x01
  // of register 0x58 below.
  Click(ControlIds::DisableJournalPrintingCheck);  // Disable Jounal Printing
  Controls().SetListSelection(1011, 2);            // Standard Bold
  Controls().SetListSelection(1015, 9);            // Large Italic
  Type(1028, "2");
  Click(ControlIds::SkipBlankLeadingLinesCheck);
  Click(ControlIds::WriteAllCommand);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(Controls().ProgressPosition(ControlIds::ProgressBar), 120);
  // The four edits give 0x4C, 0x55, 0x56 and 0x57. List entry 2 becomes 0x1F and entry 9 becomes
  // 0x14. Register 0x64 joins the check box and the count: 0x80 + 2 = 0x82. Registers whose boxes
  // are all clear are still sent, as 0. The order ascends except for 0x57, which comes last
  // although its field was filled before the lists.
  const Frames expected = {SetFrame(0x4C, 7),    SetFrame(0x55, 17),   SetFrame(0x56, 4),    SetFrame(0x58, 0x01),
                           SetFrame(0x60, 0x1F), SetFrame(0x61, 0x14), SetFrame(0x62, 0x00), SetFrame(0x63, 0x00),
                           SetFrame(0x64, 0x82), SetFrame(0x65, 0x00), SetFrame(0x66, 0x00), SetFrame(0x57, 9)};
  EXPECT_EQ(SettledFrames(expected.size()), expected);
}

TEST_F(WindowOperationsTest, GetAndSetGoThroughTheFeatureValueFields) {
  StartPrinter();
  // The id is typed in decimal: 76 is 0x4C, the register that Read All shows in field 1000 as "5".
  // Here the value comes as two digits.
  Type(1070, "76");
  Click(ControlIds::GetValueCommand);
  EXPECT_EQ(Controls().Text(1071), "05");
  EXPECT_TRUE(boxes.boxes.empty());

  // Set has no control: the command id reaches the window from outside. Value is disabled for typing.
  Type(1070, "85");
  Controls().SetText(1071, "300");
  // Drops the frame that Get sent, so the one frame awaited below is the set frame.
  printer->ClearFrames();
  window->SendCommand(ControlIds::SetValueCommand);
  // 85 is register 0x55, and of 300 (0x12C) only the low byte 0x2C is sent; the window shows no
  // box about it.
  EXPECT_EQ(SettledFrames(1), (Frames{SetFrame(0x55, 0x2C)}));
  EXPECT_TRUE(boxes.boxes.empty());

  Type(1070, "4C");  // read as 4: refused before the link opens
  Click(ControlIds::GetValueCommand);
  // The message gives the limits in hexadecimal while the field is read as decimal: 48 to 111 are
  // accepted, and 4 lies below.
  ASSERT_EQ(boxes.Texts(), (std::vector<std::string>{"Enter a value between 30H and 6FH"}));
  EXPECT_EQ(boxes.boxes[0].caption, "kv5300_config_app");
}

TEST_F(WindowOperationsTest, StatusTestPrintShowsTheStatusByte) {
  simulators::PrinterSimOptions options;
  // A value with a letter digit: decimal output (90) or upper case would not match "<5a>".
  options.status = 0x5A;
  StartPrinter(options);
  Click(ControlIds::StatusTestPrintCommand);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "<5a>");
  EXPECT_EQ(boxes.boxes[0].caption, "Printer Status Byte");
  EXPECT_EQ(printer->Paper(), "testing\n\n");
}

TEST_F(WindowOperationsTest, UnlockAndLockByCommandId) {
  // Points the configuration folder at a temporary one until the test ends; the codes written
  // there have to equal the simulator's for the commands to work.
  testing_support::TempConfigHome home;
  home.WriteSettings("UnlockCode=UNLK2345\nLockCode=LOCK6789\n");
  simulators::PrinterSimOptions options;
  options.unlockCode = "UNLK2345";
  options.lockCode = "LOCK6789";
  // Without a locked start the first wait would succeed at once, even if no unlock had been sent.
  options.startLocked = true;
  StartPrinter(options);
  window->SendCommand(ControlIds::UnlockCommand);
  EXPECT_TRUE(testing_support::WaitUntil([&] { return !printer->Locked(); }));
  window->SendCommand(ControlIds::LockCommand);
  EXPECT_TRUE(testing_support::WaitUntil([&] { return printer->Locked(); }));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(WindowOperationsTest, ASilentPrinterShowsTheBoxesInOrderAndChangesNothing) {
  simulators::PrinterSimOptions options;
  options.silent = true;
  StartPrinter(options);
  // A value typed beforehand, so a failed read that cleared or overwrote the field would show.
  Type(1000, "12");
  Click(ControlIds::ReadAllCommand);
  const auto texts = boxes.Texts();
  // Stops the test here if the count differs, since the lines below index the boxes.
  ASSERT_EQ(texts.size(), 3u);
  // rfind at position 0 tests for a prefix; the rest of the text is left open.
  EXPECT_EQ(texts[0].rfind("read timed out", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1], "read error");
  EXPECT_EQ(texts[2], "fatal write error");
  EXPECT_EQ(boxes.boxes[2].caption, "Caption");
  EXPECT_EQ(Controls().Text(1000), "12");
  EXPECT_EQ(Controls().ProgressPosition(ControlIds::ProgressBar), 0);
}

}  // namespace
