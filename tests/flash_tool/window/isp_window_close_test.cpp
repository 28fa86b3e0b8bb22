// Closing the flash tool window while a job runs, offscreen, over a scripted library whose connect is
// held: every way of closing asks first; "keep programming" leaves the run untouched and reports its
// end as usual, "stop and close" cancels and waits; a window destroyed from outside closes without
// asking.
#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include "tests/flash_tool/handlers/scripted_isp.h"
#include "tests/flash_tool/logo/logo_test_support.h"
#include "tests/flash_tool/window/isp_window_fixture.h"
#include "tests/isp/hex_fixture.h"

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#endif

namespace isp_window_test {
namespace {

using testing_support::SpinUntil;

constexpr const char* KeepProgramming = "Keep programming";
constexpr const char* StopAndClose = "Stop and close";

class IspWindowCloseTest : public IspWindowTest {
 protected:
  void TearDown() override {
    isp.Release();
    window.reset();
  }

  // A run that waits in its connect until released or cancelled.
  void StartHeldRun() {
    isp.Hold();
    OpenWindow();
    Controls().SetText(id::Firmware, isp_test::WriteFile(dir.Path("firmware.hex"), isp_test::HexText(0x2000, {1, 2})));
    Click(id::LoadAll);
    ASSERT_TRUE(isp.WaitUntilHeld(10000)) << Controls().Text(id::Status);
  }

  std::vector<std::string> Questions() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes) {
      if (!box.answers.empty()) texts.push_back(box.text);
    }
    return texts;
  }

  handlers_test::ScriptedIsp isp;
  logo_test::TempDir dir;
};

// Each way a user closes the window.
struct CloseWay {
  const char* name;
  std::function<void(IspDialog&)> close;
};
const CloseWay CloseWays[] = {
    {"OK", [](IspDialog& w) { w.SendCommand(dialogs::IdOk); }},
    {"Enter in a path field",
     [](IspDialog& w) {
       QWidget* firmware = w.ControlsById().Widget(id::Firmware);
       firmware->setFocus();
       QTest::keyClick(firmware, Qt::Key_Return);
     }},
    {"Esc", [](IspDialog& w) { QTest::keyClick(w.ControlsById().Widget(id::Fonts), Qt::Key_Escape); }},
    {"Cancel", [](IspDialog& w) { qobject_cast<QAbstractButton*>(w.ControlsById().Widget(id::Cancel))->click(); }},
    {"the close box and alt+F4", [](IspDialog& w) { w.close(); }},
    {"the context menu's Close", [](IspDialog& w) { w.SystemMenu()->actions().first()->trigger(); }},
};

TEST_F(IspWindowCloseTest, EveryWayOfClosingDuringARunAsksAndKeepProgrammingLeavesTheRunGoing) {
  StartHeldRun();
  boxes.answer = 0;
  for (const CloseWay& way : CloseWays) {
    SCOPED_TRACE(way.name);
    boxes.boxes.clear();
    way.close(*window);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "KV5300_ISP");
    EXPECT_EQ(boxes.boxes[0].answers, (std::vector<std::string>{KeepProgramming, StopAndClose}));
    EXPECT_NE(boxes.boxes[0].text.find("partly programmed"), std::string::npos) << boxes.boxes[0].text;
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(isp.Cancels(), 0);
    EXPECT_TRUE(window->State().program.worker.Alive());
    EXPECT_EQ(Controls().Text(id::Status), "Connecting to printer ... please wait");
  }
  // The run goes on to its end, which is reported as usual.
  boxes.boxes.clear();
  isp.Release();
  ASSERT_TRUE(SpinUntil([this] { return !boxes.boxes.empty(); }));
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programming Complete"});
  EXPECT_EQ(isp.Runs().back().files, std::vector<std::string>{dir.Path("firmware.hex")});

  // Without a run, closing asks nothing.
  boxes.boxes.clear();
  Click(id::Cancel);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(IspWindowCloseTest, StopAndCloseCancelsTheRunWaitsForItAndReportsNothing) {
  for (const CloseWay& way : CloseWays) {
    SCOPED_TRACE(way.name);
    boxes.boxes.clear();
    StartHeldRun();
    const int cancelsBefore = isp.Cancels();
    boxes.answer = 1;
    way.close(*window);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(isp.Cancels(), cancelsBefore + 1);
    EXPECT_FALSE(window->State().program.worker.Alive());
    EXPECT_EQ(Questions().size(), 1u);
    EXPECT_EQ(boxes.boxes.size(), 1u) << "the cancelled run is not reported";
    window.reset();
  }
}

TEST_F(IspWindowCloseTest, ARunThatEndsWhileTheQuestionIsOpenIsReportedAfterKeepAndNotAfterStop) {
  for (const int answer : {0, 1}) {
    SCOPED_TRACE(answer == 0 ? KeepProgramming : StopAndClose);
    boxes.boxes.clear();
    StartHeldRun();
    const int cancelsBefore = isp.Cancels();
    boxes.answer = answer;
    // While the question is open the run ends, and its end message arrives.
    boxes.whileShown = [this](const testing_support::RecordedBox& box) {
      if (box.answers.empty()) return;
      isp.Release();
      EXPECT_TRUE(window->State().program.worker.Join(10000));
      QApplication::processEvents();
      EXPECT_EQ(boxes.boxes.size(), 1u) << "no box on top of the question";
    };
    Click(id::Cancel);
    boxes.whileShown = nullptr;
    EXPECT_EQ(isp.Cancels(), cancelsBefore) << "nothing left to cancel";
    if (answer == 0) {
      EXPECT_TRUE(window->isVisible());
      EXPECT_EQ(boxes.Texts().back(), "Programming Complete");
      EXPECT_EQ(Controls().Text(id::Status), "Operation Complete");
      EXPECT_TRUE(Control(id::LoadAll)->isEnabled());
    } else {
      EXPECT_FALSE(window->isVisible());
      EXPECT_EQ(boxes.boxes.size(), 1u);
    }
    window.reset();
  }
}

#if __has_include(<xcb/xcb.h>)
TEST_F(IspWindowCloseTest, AWindowDestroyedFromOutsideCancelsTheRunAndClosesWithoutAsking) {
  StartHeldRun();
  xcb_destroy_notify_event_t event{};
  event.response_type = XCB_DESTROY_NOTIFY;
  event.event = event.window = static_cast<xcb_window_t>(window->winId());
  qintptr result = 0;
  QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
  ASSERT_TRUE(SpinUntil([this] { return !window->isVisible(); }));
  EXPECT_EQ(isp.Cancels(), 1);
  EXPECT_FALSE(window->State().program.worker.Alive());
  // Neither a question nor the end of the cancelled run, whose messages were all posted before its join.
  QApplication::processEvents();
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
}
#endif

}  // namespace
}  // namespace isp_window_test
