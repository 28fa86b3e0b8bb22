// The flash tool window end to end, offscreen, against the flash-target simulator on a
// pseudo-terminal: programming, a refused command, Convert Logos then programming LOGO.HEX, a second
// Load All during a run, closing during a run (asked first), a cancel that arrives before the run's
// first library call, a refused HEX file, and screenshots of the window and its boxes.
#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

#include "dialogs/qt/qt_message_boxes.h"
#include "flash_tool/programming/isp_binding.h"
#include "isp/kv5300isp.h"
#include "isp/model_codes.h"
#include "simulators/target/target_simulator.h"
#include "tests/flash_tool/handlers/failure_table.h"
#include "tests/flash_tool/logo/logo_test_support.h"
#include "tests/flash_tool/window/isp_window_fixture.h"
#include "tests/isp/hex_fixture.h"

namespace isp_window_test {
namespace {

using testing_support::SpinUntil;

class IspWindowSimTest : public IspWindowTest {
 protected:
  void TearDown() override {
    window.reset();
    Kv5300Isp_SetPortPath(1, nullptr);
    sim.Stop();
  }

  // The simulator of a KV5310 controller as COM1 of this process.
  void StartTarget(simulators::TargetOptions options = {}) {
    options.modelCode = isp::ModelKV5310;
    std::string error;
    ASSERT_TRUE(sim.Start(options, error)) << error;
    ASSERT_EQ(Kv5300Isp_SetPortPath(1, sim.Path().c_str()), 1);
  }

  std::string HexFile(const std::string& name, std::uint32_t base, const std::vector<std::uint8_t>& data) {
    return isp_test::WriteFile(dir.Path(name), isp_test::HexText(base, data));
  }

  // A box whose first line is `text` (a failure box has the library's detail on its second).
  bool WaitForBox(const std::string& text, int timeoutMs = 20000) {
    return SpinUntil(
        [&] {
          for (const auto& box : boxes.boxes) {
            if (box.text.substr(0, box.text.find('\n')) == text) return true;
          }
          return false;
        },
        timeoutMs);
  }

  std::vector<std::uint8_t> FlashAt(std::uint32_t address, std::size_t size) {
    const std::vector<std::uint8_t> flash = sim.Flash();
    if (address + size > flash.size()) return {};
    const auto from = flash.begin() + static_cast<std::ptrdiff_t>(address);
    return std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(size));
  }

  void ClickRadio(int radio) { qobject_cast<QAbstractButton*>(Control(radio))->click(); }

  // The next box shown as the user sees it, saved under `name` in the screenshots folder, then
  // answered by `press` (a key). Real boxes in place of the recording ones until it has been taken.
  void ScreenshotOfNextBox(const QString& name, Qt::Key press) {
    qtBoxes = std::make_unique<dialogs::QtMessageBoxes>(window.get());
    dialogs::InstallMessageBoxes(qtBoxes.get());
    testing_support::OnNextModal(
        [this, name, press](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          ASSERT_NE(box, nullptr);
          shownBoxText = box->text().toStdString();
          QDir().mkpath(KV5300_SCREENSHOTS);
          EXPECT_TRUE(box->grab().save(QStringLiteral(KV5300_SCREENSHOTS "/") + name));
          QTest::keyClick(box, press);
          dialogs::InstallMessageBoxes(&boxes);
        },
        window.get(), 60000);
  }

  simulators::TargetSimulator sim;
  logo_test::TempDir dir;
  std::unique_ptr<dialogs::QtMessageBoxes> qtBoxes;
  std::string shownBoxText;
};

TEST_F(IspWindowSimTest, ABadHexFileIsRefusedBeforeAByteIsSent) {
  StartTarget();
  std::string text = isp_test::HexText(0x2000, isp_test::Pattern(64, 5));
  text[text.find("\r\n", text.find("\r\n") + 2) - 1] ^= 1;  // line 2's checksum
  const std::string bad = isp_test::WriteFile(dir.Path("bad.hex"), text);
  OpenWindow();
  Controls().SetText(id::Firmware, HexFile("firmware.hex", 0x2000, isp_test::Pattern(64, 6)));
  Controls().SetText(id::Fonts, bad);
  ScreenshotOfNextBox("flash_refused_file.png", Qt::Key_Return);
  Click(id::LoadAll);
  EXPECT_EQ(shownBoxText.rfind("Fonts file " + bad + " line 2: record checksum", 0), 0u) << shownBoxText;
  EXPECT_NE(shownBoxText.find("nothing was erased or programmed"), std::string::npos) << shownBoxText;
  EXPECT_EQ(Controls().Text(id::Status), "HEX file refused - nothing was erased or programmed");
  EXPECT_TRUE(Control(id::LoadAll)->isEnabled());
  EXPECT_FALSE(window->State().program.worker.Alive());
  EXPECT_EQ(sim.BytesReceived(), 0u);
}

TEST_F(IspWindowSimTest, LoadAllProgramsFirmwareAndHeadersAndTheScreenshotIsWritten) {
  StartTarget();
  const auto firmware = isp_test::Pattern(3000, 1);
  const auto headers = isp_test::Pattern(700, 2);
  OpenWindow();
  // At start the Headers edit is disabled; Load All reads it all the same.
  Controls().SetText(id::Firmware, HexFile("firmware.hex", 0x2000, firmware));
  Controls().SetText(id::Headers, HexFile("headers.hex", 0x28000, headers));
  Click(id::LoadAll);
  EXPECT_FALSE(Control(id::LoadAll)->isEnabled());
  ASSERT_TRUE(WaitForBox("Programming Complete")) << Controls().Text(id::Status);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programming Complete"});
  EXPECT_EQ(boxes.boxes[0].caption, "KV5300_ISP");
  EXPECT_EQ(boxes.boxes[0].icon, dialogs::BoxIcon::Exclamation);
  EXPECT_EQ(Controls().Text(id::Status), "Operation Complete");
  EXPECT_TRUE(Control(id::LoadAll)->isEnabled());
  EXPECT_EQ(FlashAt(0x2000, firmware.size()), firmware);
  EXPECT_EQ(FlashAt(0x28000, headers.size()), headers);

  // The window after a completed run, as a picture for people to look at.
  QDir().mkpath(KV5300_SCREENSHOTS);
  const QString path = QStringLiteral(KV5300_SCREENSHOTS "/flash_window.png");
  const QImage shot = window->grab().toImage();
  ASSERT_TRUE(shot.save(path));
  const QImage saved(path);
  ASSERT_EQ(saved.size(), window->size());
  std::set<QRgb> colours;
  for (int y = 0; y < saved.height(); y += 2) {
    for (int x = 0; x < saved.width(); x += 2) colours.insert(saved.pixel(x, y));
  }
  EXPECT_GT(colours.size(), 20u) << "the screenshot is blank";
}

// Firmware and fonts in sector 0: the fonts' erase clears the firmware, and Load All still ends
// with both in the flash. Files that give one byte two values are refused before a byte is sent.
TEST_F(IspWindowSimTest, FilesSharingASectorBothLandAndFilesThatDisagreeAreRefused) {
  StartTarget();
  sim.SetFlash(isp_test::Pattern(0x40000, 50));  // programmed before
  const auto firmware = isp_test::Pattern(0x800, 51);
  const auto fonts = isp_test::Pattern(0x100, 52);
  OpenWindow();
  Controls().SetText(id::Firmware, HexFile("firmware.hex", 0x0, firmware));
  Controls().SetText(id::Fonts, HexFile("fonts.hex", 0x800, fonts));
  Click(id::LoadAll);
  ASSERT_TRUE(WaitForBox("Programming Complete")) << Controls().Text(id::Status);
  // The bootloader shows its own vectors in the first 64 bytes, and the vector word is the library's.
  EXPECT_EQ(FlashAt(0x40, 0x7C0), std::vector<std::uint8_t>(firmware.begin() + 0x40, firmware.end()));
  EXPECT_EQ(FlashAt(0x800, 0x100), fonts);
  ASSERT_TRUE(window->State().program.worker.Join(5000));

  const std::uint64_t sent = sim.BytesReceived();
  boxes.boxes.clear();
  const std::string disagreeing = HexFile("disagreeing.hex", 0x7FF, {static_cast<std::uint8_t>(~firmware[0x7FF])});
  Controls().SetText(id::Fonts, disagreeing);
  Click(id::LoadAll);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text.rfind("Fonts file " + disagreeing + " gives 0x", 0), 0u) << boxes.boxes[0].text;
  EXPECT_NE(boxes.boxes[0].text.find(" at 0x7FF, where the Firmware file " + dir.Path("firmware.hex") + " gives 0x"),
            std::string::npos)
      << boxes.boxes[0].text;
  EXPECT_NE(boxes.boxes[0].text.find("(sector 0)"), std::string::npos) << boxes.boxes[0].text;
  EXPECT_EQ(Controls().Text(id::Status), "HEX file refused - nothing was erased or programmed");
  EXPECT_EQ(sim.BytesReceived(), sent) << "nothing sent for the refused run";
}

TEST_F(IspWindowSimTest, RefusedCommandEndsWithItsFailureText) {
  simulators::TargetOptions refusing;
  refusing.refuse = "E";
  StartTarget(refusing);
  OpenWindow();
  Controls().SetText(id::Firmware, HexFile("firmware.hex", 0x2000, isp_test::Pattern(500, 3)));
  Click(id::LoadAll);
  ASSERT_TRUE(WaitForBox(failure_table::Text(StageErase, -18))) << Controls().Text(id::Status);
  // The second line says what the controller refused.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  const std::string& text = boxes.boxes[0].text;
  EXPECT_NE(text.find('\n'), std::string::npos) << text;
  EXPECT_NE(text.find("'E ", text.find('\n')), std::string::npos) << text;
  EXPECT_EQ(Controls().Text(id::Status), "Failed - check pwr, switches, cables, entries?");
  EXPECT_TRUE(Control(id::LoadAll)->isEnabled());
  EXPECT_TRUE(window->State().program.worker.Join(5000));
}

TEST_F(IspWindowSimTest, ConvertLogosWritesLogoHexAndTheNextLoadAllProgramsIt) {
  StartTarget();
  std::filesystem::copy_file(std::string(KV5300_EXAMPLES) + "/logos/STORE.PRN", dir.Path("STORE.PRN"));
  OpenWindow();
  ClickRadio(id::LogoMode);
  Controls().SetText(id::Logo1, dir.Path("STORE.PRN"));
  Click(id::ConvertLogos);
  ASSERT_TRUE(WaitForBox("Conversion Complete")) << Controls().Text(id::Status);
  EXPECT_EQ(Controls().Text(id::Headers), dir.Path("LOGO.HEX"));
  EXPECT_TRUE(std::filesystem::exists(dir.Path("LOGO.HEX")));
  EXPECT_TRUE(qobject_cast<QAbstractButton*>(Control(id::HeaderFileMode))->isChecked());
  EXPECT_FALSE(qobject_cast<QAbstractButton*>(Control(id::LogoMode))->isChecked());
  for (int control : {id::LoadAll, id::Headers, id::HeadersBrowse, id::HeaderFileMode, id::LogoMode}) {
    EXPECT_TRUE(Control(control)->isEnabled()) << control;
  }

  Click(id::LoadAll);
  ASSERT_TRUE(WaitForBox("Programming Complete")) << Controls().Text(id::Status);
  // The image starts with its header at 0x28000 for a KV5310.
  const std::vector<std::uint8_t> head = FlashAt(0x28000, 6);
  EXPECT_EQ(std::string(head.begin(), head.end()), "KVLG01");
}

// A run on a slow line lasts long enough to act while it goes on.
class IspWindowSlowRunTest : public IspWindowSimTest {
 protected:
  // `bytes` at 0x2000: at 9600 baud 16 KB take about 25 s to program and as long to verify.
  void StartSlowRun(std::size_t bytes = 16384, int baud = 9600) {
    simulators::TargetOptions slow;
    slow.baud = baud;
    StartTarget(slow);
    OpenWindow();
    Controls().SetText(id::Firmware, HexFile("firmware.hex", 0x2000, isp_test::Pattern(bytes, 4)));
    Click(id::LoadAll);
    // Erasing at 9600 baud on a busy machine may take a while.
    ASSERT_TRUE(SpinUntil([this] { return Controls().Text(id::Status).rfind("programming address:", 0) == 0; }, 60000))
        << Controls().Text(id::Status);
  }
};

TEST_F(IspWindowSlowRunTest, ASecondLoadAllIsRefusedWhileTheFirstRuns) {
  StartSlowRun();
  const std::string firstPath = window->State().program.firmwarePath;
  Controls().SetText(id::Firmware, dir.Path("other.hex"));
  Click(id::LoadAll);
  EXPECT_EQ(Controls().Text(id::Status), "Busy - the previous programming run has not ended yet");
  EXPECT_EQ(window->State().program.firmwarePath, firstPath);
  EXPECT_TRUE(boxes.boxes.empty());
  // The first run goes on, untouched.
  EXPECT_TRUE(window->State().programmingRun);
  EXPECT_TRUE(window->State().program.worker.Alive());
  EXPECT_FALSE(Control(id::LoadAll)->isEnabled());
}

TEST_F(IspWindowSlowRunTest, KeepProgrammingLetsTheRunEndWithTheImageInFlash) {
  // The run goes on for seconds after programming begins, yet stays short: a long paced run on a busy
  // machine (the sanitizer stages) meets more hiccups than the line's time-outs allow.
  constexpr std::size_t Bytes = 8192;
  StartSlowRun(Bytes, 38400);
  ScreenshotOfNextBox("flash_close_question.png", Qt::Key_Escape);  // Esc keeps programming
  Click(id::Cancel);
  EXPECT_NE(shownBoxText.find("Programming is under way"), std::string::npos) << shownBoxText;
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(WaitForBox("Programming Complete", 120000)) << Controls().Text(id::Status);
  EXPECT_EQ(FlashAt(0x2000, Bytes), isp_test::Pattern(Bytes, 4));
}

TEST_F(IspWindowSlowRunTest, StopAndCloseCancelsTheRunAndWaitsForTheWorker) {
  boxes.answer = 1;
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Cancel");
    StartSlowRun();
    QElapsedTimer timer;
    timer.start();
    if (closeBox) {
      window->close();
    } else {
      Click(id::Cancel);
    }
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), dialogs::IdCancel);
    EXPECT_EQ(Controls().Text(id::Status), "Cancelling ...");
    EXPECT_FALSE(window->State().program.worker.Alive());
    ASSERT_EQ(boxes.boxes.size(), 1u) << "a cancelled run is not reported to a closing window";
    EXPECT_EQ(boxes.boxes[0].answers.size(), 2u);
    boxes.boxes.clear();
    window.reset();
    sim.Stop();
  }
}

// The library with its first call of a run held until released, as a slow or loaded machine may hold
// it: a cancel that arrives meanwhile must not be lost when that call begins the run.
class HeldFirstCall {
 public:
  HeldFirstCall() {
    current_ = this;
    binding_ = LibraryBinding();
    binding_.beginRun = BeginRun;
    InstallIspBinding(&binding_);
  }
  ~HeldFirstCall() {
    Release();
    InstallIspBinding(nullptr);
    current_ = nullptr;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool Entered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entered_;
  }

 private:
  static void BeginRun() {
    {
      std::unique_lock<std::mutex> lock(current_->mutex_);
      current_->entered_ = true;
      current_->changed_.wait(lock, [] { return current_->released_; });
    }
    LibraryBinding().beginRun();
  }

  static inline HeldFirstCall* current_ = nullptr;
  IspBinding binding_{};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false, released_ = false;
};

TEST_F(IspWindowSimTest, StopAndCloseBeforeTheFirstLibraryCallHasBegunTheRunSendsNothing) {
  StartTarget();
  HeldFirstCall held;
  OpenWindow();
  Controls().SetText(id::Firmware, HexFile("firmware.hex", 0x2000, isp_test::Pattern(3000, 7)));
  Click(id::LoadAll);
  ASSERT_TRUE(SpinUntil([&] { return held.Entered(); }));
  boxes.answer = 1;
  // The first call goes on once the window waits for the worker, after the cancel.
  boxes.whileShown = [&held](const testing_support::RecordedBox&) {
    QTimer::singleShot(0, [&held] { held.Release(); });
  };
  Click(id::Cancel);
  boxes.whileShown = nullptr;
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->State().program.worker.Alive());
  EXPECT_EQ(sim.BytesReceived(), 0u) << "the run went on after the cancel";
  EXPECT_EQ(FlashAt(0x2000, 4), std::vector<std::uint8_t>(4, 0xFF));
}

}  // namespace
}  // namespace isp_window_test
