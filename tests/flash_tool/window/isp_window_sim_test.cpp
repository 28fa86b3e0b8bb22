// The flash tool window end to end, offscreen, against the flash-target simulator on a
// pseudo-terminal: programming, a refused command, Convert Logos then programming LOGO.HEX, a second
// Load All during a run, closing during a run, and the screenshot after a completed run.
#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <filesystem>
#include <set>

#include "isp/kv5300isp.h"
#include "isp/model_codes.h"
#include "simulators/target/target_simulator.h"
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

  bool WaitForBox(const std::string& text, int timeoutMs = 20000) {
    return SpinUntil(
        [&] {
          for (const auto& box : boxes.boxes) {
            if (box.text == text) return true;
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

  simulators::TargetSimulator sim;
  logo_test::TempDir dir;
};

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

TEST_F(IspWindowSimTest, RefusedCommandEndsWithItsFailureText) {
  simulators::TargetOptions refusing;
  refusing.refuse = "E";
  StartTarget(refusing);
  OpenWindow();
  Controls().SetText(id::Firmware, HexFile("firmware.hex", 0x2000, isp_test::Pattern(500, 3)));
  Click(id::LoadAll);
  ASSERT_TRUE(WaitForBox("Invalid command sent (erasing)")) << Controls().Text(id::Status);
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
  void StartSlowRun() {
    simulators::TargetOptions slow;
    slow.baud = 9600;
    StartTarget(slow);
    OpenWindow();
    Controls().SetText(id::Firmware, HexFile("firmware.hex", 0x2000, isp_test::Pattern(16384, 4)));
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

TEST_F(IspWindowSlowRunTest, ClosingDuringARunCancelsItAndWaitsForTheWorker) {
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
    EXPECT_TRUE(boxes.boxes.empty()) << "a cancelled run is not reported to a closing window";
    window.reset();
    sim.Stop();
  }
}

}  // namespace
}  // namespace isp_window_test
