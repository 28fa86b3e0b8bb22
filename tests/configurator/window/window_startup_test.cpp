// Device changes that arrive during an operation, and the hot-plug watch's teardown, over the scripted
// platform (the start-up check and plain device changes run on both toolkits in config_window_by_id_test).
#include <fcntl.h>

#include <QSocketNotifier>
#include <utility>

#include "platform/fake_backend.h"
#include "tests/configurator/window/window_fixture.h"

namespace {

using testing_support::ConfigWindowTest;

class WindowStartupTest : public ConfigWindowTest {
 protected:
  platform::FakeBackend fake;
};

TEST_F(WindowStartupTest, DeviceChangeDuringAnOperationIsShownAfterIt) {
  OpenWindow();
  boxes.boxes.clear();
  size_t boxesWhenChangeArrived = 0;
  // While the operation's first box is open, a device change arrives as the hot-plug monitor would
  // deliver it to the window.
  bool arrived = false;
  boxes.whileShown = [&](const testing_support::RecordedBox&) {
    if (std::exchange(arrived, true)) return;
    fake.usbPrinters.emplace_back("/dev/usb/lp0");
    window->Send(dialogs::WmDeviceChange, 0x8000, 0);
    boxesWhenChangeArrived = boxes.boxes.size();
  };
  QTest::mouseClick(Control(1075), Qt::LeftButton);  // Read All on COM1, which never answers
  const auto texts = boxes.Texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].rfind("read timed out", 0), 0u) << texts[0];
  EXPECT_EQ(boxesWhenChangeArrived, 1u);  // nothing shown while the operation held the link
  EXPECT_EQ(texts[1], "read error");
  EXPECT_EQ(texts[2], "fatal write error");
  EXPECT_EQ(texts[3], "Device Online");
  EXPECT_EQ(boxes.boxes[3].caption, "WM_DEVICECHANGE");
  EXPECT_EQ(PrinterLink::State(), LinkState::Online);
}

}  // namespace

// The hot-plug notifier watches the monitor's fd: it must be gone before the fd is closed, or the
// event loop could watch a closed fd (or another file that takes its number).
TEST_F(WindowStartupTest, TheDeviceNotifierGoesBeforeTheMonitorClosesItsFd) {
  OpenWindow();
  auto* notifier = window->findChild<QSocketNotifier*>();
  if (notifier == nullptr) GTEST_SKIP() << "no udev monitor on this machine";
  const int fd = static_cast<int>(notifier->socket());
  bool fdOpenWhenNotifierWent = false;
  QObject::connect(notifier, &QObject::destroyed, [&] { fdOpenWhenNotifierWent = ::fcntl(fd, F_GETFD) != -1; });
  window.reset();
  EXPECT_TRUE(fdOpenWhenNotifierWent);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // and the monitor closed it after
}
