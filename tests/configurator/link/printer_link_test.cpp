// The link manager over the scripted platform: USB discovery, the COM1 fallback and its messages,
// which handles an operation opens and closes, and device changes.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "tests/configurator/link/link_fixture.h"

namespace {

using Outcome = platform::FakeBackend::Outcome;
using UsbInterface = platform::FakeBackend::UsbInterface;

// Opens nothing in advance, so each test sets up the fake's devices before the first Open. The
// base class resets the link in its constructor and destructor bodies, and both run while `fake`
// and `boxes` are alive.
class PrinterLinkTest : public FakeLinkTest {
 protected:
  void PlugPrinter(const std::string& path = "/dev/usb/lp0") { fake.usbPrinters.emplace_back(path); }
  // The whole name must match. Asking for "COM1" without its colon would give 0 whatever the link
  // did, and the checks that COM1 was left alone would prove nothing.
  int OpensOf(const std::string& name) const {
    int n = 0;
    for (const auto& o : fake.opens) n += o.name == name;
    return n;
  }
};

// The USB path differs from COM1 in two ways: the open is shared, not exclusive, and Close ends
// the operation without closing the handle.
TEST_F(PrinterLinkTest, UsbPrinterIsOpenedSharedAndBecomesTheActiveHandle) {
  PlugPrinter();
  ASSERT_EQ(PrinterLink::Open(), 0);
  ASSERT_EQ(fake.opens.size(), 1u);
  EXPECT_EQ(fake.opens[0].name, "/dev/usb/lp0");
  EXPECT_FALSE(fake.opens[0].exclusive);
  EXPECT_EQ(PrinterLink::ActiveHandle(), fake.opens[0].handle);
  EXPECT_EQ(PrinterLink::State(), LinkState::Online);
  PrinterLink::Close();
  EXPECT_TRUE(fake.IsOpen(fake.opens[0].handle));  // the USB handle outlives the operation
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PrinterLinkTest, RepeatedCommandsKeepExactlyOneUsbHandle) {
  PlugPrinter();
  for (int command = 0; command < 4; ++command) {
    ASSERT_EQ(PrinterLink::Open(), 0);
    // The handle is asked for anew in each pass, because a discovery may have replaced the one
    // from the pass before.
    EXPECT_TRUE(fake.IsOpen(PrinterLink::ActiveHandle()));
    PrinterLink::Close();
    // Counted after Close, where only the USB handle may remain. If a pass left its predecessor's
    // handle open, the second would already show 2.
    EXPECT_EQ(fake.OpenHandles(), 1);
  }
  EXPECT_EQ(OpensOf("COM1:"), 0);
}

// Every way in which discovery can fail counts as no printer, silently, and releases the set.
struct DiscoveryCase {
  const char* name;
  std::function<void(platform::FakeBackend&)> arrange;
  // Serves twice: as the result expected of FindUsbPrinter, and as the number of handles that may
  // be open afterwards, 1 or 0.
  int found;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// DiscoveryCase. Failures then show the case name instead of the raw bytes of the struct.
void PrintTo(const DiscoveryCase& c, std::ostream* os) { *os << c.name; }

class Discovery : public PrinterLinkTest, public ::testing::WithParamInterface<DiscoveryCase> {};

// Calls FindUsbPrinter directly, so no COM1 fallback can blur the result. The path cases mark the
// limit from both sides: 2047 characters are found, 2048 count as no printer.
TEST_P(Discovery, FailuresMeanNoPrinter) {
  GetParam().arrange(fake);
  EXPECT_EQ(PrinterLink::FindUsbPrinter(), GetParam().found);
  EXPECT_EQ(fake.setsOpened, fake.setsDestroyed);
  EXPECT_EQ(fake.OpenHandles(), GetParam().found);
  EXPECT_TRUE(boxes.boxes.empty());
}

// Sets the path alone and leaves the other members at their defaults, which are good enough for
// the "Present" case. A failing case then spoils just the one thing it is about.
UsbInterface Printer(std::string path = "/dev/usb/lp0") { return UsbInterface{std::move(path)}; }

// One case to a line; clang-format would give each field a line of its own.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    PrinterLink, Discovery,
    ::testing::Values(
        DiscoveryCase{"Present", [](auto& f) { f.usbPrinters = {Printer()}; }, 1},
        DiscoveryCase{"NoneThere", [](auto&) {}, 0},
        DiscoveryCase{"DeviceSetFails", [](auto& f) { f.usbPrinters = {Printer()}; f.deviceSetFails = true; }, 0},
        DiscoveryCase{"DetailFails", [](auto& f) { f.usbPrinters = {Printer()}; f.usbPrinters[0].detailFails = true; },
                      0},
        DiscoveryCase{"DetailSizeZero", [](auto& f) { f.usbPrinters = {Printer()}; f.usbPrinters[0].reportedSize = 0; },
                      0},
        DiscoveryCase{"NoDriver", [](auto& f) { f.usbPrinters = {Printer()}; f.usbPrinters[0].driver.reset(); }, 0},
        DiscoveryCase{"NoLocation", [](auto& f) { f.usbPrinters = {Printer()}; f.usbPrinters[0].location.reset(); },
                      0},
        DiscoveryCase{"OpenFails",
                      [](auto& f) {
                        f.usbPrinters = {Printer()};
                        f.unopenable.insert("/dev/usb/lp0");
                      },
                      0},
        DiscoveryCase{"OnlyTheFirstInterfaceIsTried",
                      [](auto& f) {
                        f.usbPrinters = {Printer("/dev/usb/lp0"), Printer("/dev/usb/lp1")};
                        // The second interface could be opened, so a result of 0 shows that
                        // discovery stops after the first one fails.
                        f.unopenable.insert("/dev/usb/lp0");
                      },
                      0},
        DiscoveryCase{"LongestPathThatFits", [](auto& f) { f.usbPrinters = {Printer(std::string(2047, 'p'))}; }, 1},
        DiscoveryCase{"PathTooLongIsNotCutShort",
                      [](auto& f) { f.usbPrinters = {Printer(std::string(2048, 'p'))}; }, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(PrinterLinkTest, FailedUsbOpenFallsBackToCom1) {
  PlugPrinter("/dev/usb/lp0");
  PlugPrinter("/dev/usb/lp1");
  fake.unopenable.insert("/dev/usb/lp0");
  ASSERT_EQ(PrinterLink::Open(), 0);
  EXPECT_EQ(OpensOf("/dev/usb/lp1"), 0);
  ASSERT_EQ(fake.opens.back().name, "COM1:");
  EXPECT_TRUE(fake.opens.back().exclusive);
  EXPECT_EQ(PrinterLink::ActiveHandle(), fake.opens.back().handle);
  PrinterLink::Close();
  // COM1 belongs to the operation and goes with Close, and the refused USB open left no handle of
  // its own, so none remain.
  EXPECT_EQ(fake.OpenHandles(), 0);
}

// Initial equals neither Online nor Offline, so the first update has a change to report even when
// no printer is there. Later updates report only a switch between the two.
TEST_F(PrinterLinkTest, FirstUpdateAlwaysReportsAChange) {
  EXPECT_EQ(PrinterLink::State(), LinkState::Initial);
  EXPECT_EQ(PrinterLink::UpdateOnlineState(), LinkChange::WentOffline);
  EXPECT_EQ(PrinterLink::UpdateOnlineState(), LinkChange::None);
  PlugPrinter();
  EXPECT_EQ(PrinterLink::UpdateOnlineState(), LinkChange::CameOnline);
  EXPECT_EQ(PrinterLink::UpdateOnlineState(), LinkChange::None);
  EXPECT_EQ(fake.OpenHandles(), 1);  // each discovery replaces the handle, never adds one
  // Reset goes back to Initial, so the printer that was there all along is reported as CameOnline
  // once more.
  PrinterLink::Reset();
  EXPECT_EQ(PrinterLink::UpdateOnlineState(), LinkChange::CameOnline);
  EXPECT_EQ(PrinterLink::State(), LinkState::Online);
  EXPECT_TRUE(boxes.boxes.empty());
}

// The port starts with values unlike the printer's, so the checks pass only if Open really wrote
// its own. The exception is otherFlags, which must come back as 0x1ABCD: Open changes the settings
// it has read and does not build new ones.
TEST_F(PrinterLinkTest, Com1GetsThePrinterSettingsAndKeepsTheRest) {
  fake.portSettings.baudRate = 1200;
  fake.portSettings.byteSize = 7;
  fake.portSettings.parity = platform::EvenParity;
  fake.portSettings.stopBits = platform::TwoStopBits;
  fake.portSettings.outX = true;
  fake.portSettings.otherFlags = 0x1ABCD;
  // All five differ from what Open must write, so a value left over from before would show in the
  // comparison below.
  fake.portTimeouts = {10, 20, 30, 40, 50};
  ASSERT_EQ(PrinterLink::Open(), 0);
  ASSERT_EQ(fake.settingsWritten.size(), 1u);
  const platform::SerialSettings& s = fake.settingsWritten[0];
  EXPECT_EQ(s.baudRate, 9600u);
  EXPECT_EQ(s.byteSize, 8);
  EXPECT_EQ(s.parity, platform::NoParity);
  EXPECT_EQ(s.stopBits, platform::OneStopBit);
  EXPECT_TRUE(s.binary);
  EXPECT_FALSE(s.parityCheck);
  EXPECT_TRUE(s.outxCtsFlow);
  EXPECT_TRUE(s.outxDsrFlow);
  EXPECT_EQ(s.dtrControl, platform::DtrControl::Handshake);
  EXPECT_EQ(s.rtsControl, platform::RtsControl::Handshake);
  EXPECT_FALSE(s.dsrSensitivity || s.txContinueOnXoff || s.outX || s.inX || s.errorCharReplace || s.nullStrip ||
               s.abortOnError);
  EXPECT_EQ(s.otherFlags, 0x1ABCDu);
  EXPECT_EQ(s.xonLim, 800);
  EXPECT_EQ(s.xoffLim, 200);
  EXPECT_EQ(s.xonChar, 0x11);
  EXPECT_EQ(s.xoffChar, 0x13);
  // The OR is 0 only when all three characters are 0.
  EXPECT_EQ(s.errorChar | s.eofChar | s.evtChar, 0);
  ASSERT_EQ(fake.timeoutsWritten.size(), 1u);
  EXPECT_EQ(fake.timeoutsWritten[0], (platform::SerialTimeouts{platform::MaxDword, 0, 0, 0, 0}));
  PrinterLink::Close();
}

// Writing the settings is the one step of the COM1 setup that may fail quietly. A failed settings
// read, or a failed read or write of the time-outs, makes Open return -1 with a box, as
// Com1Failure checks.
TEST_F(PrinterLinkTest, RefusedSettingsWriteStillUsesThePort) {
  fake.settingsWriteFails = true;
  EXPECT_EQ(PrinterLink::Open(), 0);
  EXPECT_TRUE(boxes.boxes.empty());
  PrinterLink::Close();
}

struct Com1Case {
  const char* name;
  std::function<void(platform::FakeBackend&)> arrange;
  const char* message;
};

void PrintTo(const Com1Case& c, std::ostream* os) { *os << c.name; }

class Com1Failure : public PrinterLinkTest, public ::testing::WithParamInterface<Com1Case> {};

// No USB printer is plugged in, so Open goes on to COM1 and meets the arranged failure there.
TEST_P(Com1Failure, ShowsItsMessageAndLeavesNothingOpen) {
  GetParam().arrange(fake);
  EXPECT_EQ(PrinterLink::Open(), -1);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, GetParam().message);
  EXPECT_EQ(boxes.boxes[0].kind, dialogs::BoxKind::Application);
  // Open has to close the port itself when a later step fails, because it returned -1 and the
  // caller owes no Close.
  EXPECT_EQ(fake.OpenHandles(), 0);
  // The next command tries again.
  fake.unopenable.clear();
  fake.failingSettingsReads.clear();
  fake.timeoutsReadFails = fake.timeoutsWriteFails = false;
  EXPECT_EQ(PrinterLink::Open(), 0);
  PrinterLink::Close();
}

// Each case breaks a single step, so the one box must name that step. The number in
// failingSettingsReads picks the read that fails: 1 is the read before the settings are written, 2
// the read back after it.
INSTANTIATE_TEST_SUITE_P(
    PrinterLink, Com1Failure,
    ::testing::Values(
        Com1Case{"OpenFails", [](auto& f) { f.unopenable.insert("COM1:"); }, "Error opening printer"},
        Com1Case{"SettingsReadFails", [](auto& f) { f.failingSettingsReads = {1}; }, "error getting DCB"},
        Com1Case{"SettingsReadBackFails", [](auto& f) { f.failingSettingsReads = {2}; }, "error getting DCB after set"},
        Com1Case{"TimeoutsReadFails", [](auto& f) { f.timeoutsReadFails = true; }, "GetCommTimeouts failed"},
        Com1Case{"TimeoutsWriteFails", [](auto& f) { f.timeoutsWriteFails = true; }, "SetCommTimeouts failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrinterLinkTest, CloseClosesOnlyWhatOpenOpened) {
  ASSERT_EQ(PrinterLink::Open(), 0);
  EXPECT_EQ(fake.OpenHandles(), 1);
  PrinterLink::Close();
  EXPECT_EQ(fake.OpenHandles(), 0);
  PrinterLink::Close();  // nothing left to close

  PlugPrinter();
  ASSERT_EQ(PrinterLink::Open(), 0);
  PrinterLink::Close();
  EXPECT_EQ(fake.OpenHandles(), 1);

  // A failed open needs no Close; a stray one leaves the USB handle alone.
  fake.usbPrinters.clear();
  fake.unopenable.insert("COM1:");
  ASSERT_EQ(PrinterLink::Open(), -1);
  PrinterLink::Close();
  // This Open found no printer and turned to COM1, yet the USB handle from the earlier Open is
  // still counted. Letting it go is the work of a device change: the "Unplugged" case of
  // DeviceChange ends with 0 handles.
  EXPECT_EQ(fake.OpenHandles(), 1);
}

struct ChangeCase {
  const char* name;
  bool presentBefore;  // a discovery ran before, with or without the printer
  // False leaves the link in its Initial state, and presentBefore is then not looked at.
  bool updatedBefore;
  bool presentNow;
  // The boxes expected from the device change, in order; an empty list means that nothing changed
  // and no box may appear.
  std::vector<std::string> texts;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class DeviceChange : public PrinterLinkTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(DeviceChange, TellsWhatChanged) {
  const ChangeCase& c = GetParam();
  if (c.updatedBefore) {
    if (c.presentBefore) PlugPrinter();
    // Builds the history without showing a box, so the boxes checked below come from
    // OnDeviceChange alone.
    PrinterLink::UpdateOnlineState();
    // From here presentNow alone decides what is plugged in. Without this, "Unplugged" would still
    // find its printer.
    fake.usbPrinters.clear();
  }
  if (c.presentNow) PlugPrinter();
  PrinterLink::OnDeviceChange();
  EXPECT_EQ(boxes.Texts(), c.texts);
  for (const auto& box : boxes.boxes) {
    EXPECT_EQ(box.kind, dialogs::BoxKind::Window);
    EXPECT_EQ(box.caption, "WM_DEVICECHANGE");
    EXPECT_EQ(box.icon, dialogs::BoxIcon::Information);
  }
  EXPECT_EQ(fake.OpenHandles(), c.presentNow ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    PrinterLink, DeviceChange,
    ::testing::Values(ChangeCase{"FirstWithPrinter", false, false, true, {"Device Online"}},
                      ChangeCase{"FirstWithoutPrinter", false, false, false, {"Usb offline, assuming COM1:"}},
                      ChangeCase{"Plugged", false, true, true, {"Device Online"}},
                      ChangeCase{"Unplugged", true, true, false, {"Usb offline, assuming COM1:"}},
                      ChangeCase{"StillThere", true, true, true, {}},
                      ChangeCase{"StillAbsent", false, true, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A box form whose message loop delivers a device change while a failure box is open, as the
// window's does; `unplug` or `plug` says what happened to the printer just before.
class BoxesThatDeliverDeviceChanges : public testing_support::RecordingBoxes {
 public:
  explicit BoxesThatDeliverDeviceChanges(std::function<void()> hardwareChange) : change_(std::move(hardwareChange)) {}
  void Show(dialogs::BoxKind kind, const std::string& text, const std::string& caption,
            dialogs::BoxIcon icon) override {
    // Recorded before the change is delivered, so a box shown by OnDeviceChange comes after this
    // one in Texts().
    RecordingBoxes::Show(kind, text, caption, icon);
    // OnDeviceChange shows its own boxes, of kind Window, through this same method. Without this
    // return they would deliver a further change from inside the first.
    if (kind != dialogs::BoxKind::Application) return;
    // The hardware must change before the link is told, or a discovery run by the notice would see
    // the old state.
    change_();
    PrinterLink::OnDeviceChange();
    // Taken at once after delivery, this tells whether the change was acted on or put off: a state
    // that still fits the old hardware means it is waiting.
    statesAfterDelivery.push_back(PrinterLink::State());
  }
  std::vector<LinkState> statesAfterDelivery;

 private:
  std::function<void()> change_;
};

// The printer vanishes while the box of a failed write is open. The link must note the change but
// keep state and handle until Close, because the command may have more to send.
TEST_F(PrinterLinkTest, DeviceChangeDuringAnOperationWaitsForClose) {
  PlugPrinter();
  ASSERT_EQ(PrinterLink::Open(), 0);
  const platform::Handle usb = PrinterLink::ActiveHandle();
  {
    BoxesThatDeliverDeviceChanges loop([&] { fake.usbPrinters.clear(); });
    fake.writes.push_back(Outcome::Refused());
    const std::uint8_t frame[] = {1, 2, 3};
    EXPECT_EQ(PortChannel::Write(frame, 3, 100), -2);
    EXPECT_EQ(loop.Texts(), std::vector<std::string>{"write failed  -2"});
    // The rest of the command still has its handle.
    EXPECT_TRUE(fake.IsOpen(usb));
    EXPECT_EQ(PrinterLink::ActiveHandle(), usb);
    // Still Online although the fake has no printer left, so the change is waiting.
    EXPECT_EQ(loop.statesAfterDelivery, std::vector<LinkState>{LinkState::Online});
    EXPECT_EQ(PortChannel::Write(frame, 3, 100), 0);
    EXPECT_EQ(fake.written.back().size(), 3u);
    // Close ends the operation and then runs the waiting change: the second box appears, the USB
    // handle is closed and the state becomes Offline.
    PrinterLink::Close();
    EXPECT_EQ(loop.Texts(), (std::vector<std::string>{"write failed  -2", "Usb offline, assuming COM1:"}));
  }
  EXPECT_FALSE(fake.IsOpen(usb));
  EXPECT_EQ(PrinterLink::State(), LinkState::Offline);
}

// With no printer there, Open's discovery sets Offline and COM1 is refused. The printer is plugged
// in while that box is open. No Close follows a failed Open, so Open must run the waiting change
// itself before returning; it still returns -1, though the state ends as Online.
TEST_F(PrinterLinkTest, DeviceChangeDuringAFailedOpenRunsWhenOpenGivesUp) {
  fake.unopenable.insert("COM1:");
  BoxesThatDeliverDeviceChanges loop([&] { PlugPrinter(); });
  EXPECT_EQ(PrinterLink::Open(), -1);
  EXPECT_EQ(loop.statesAfterDelivery, std::vector<LinkState>{LinkState::Offline});
  EXPECT_EQ(loop.Texts(), (std::vector<std::string>{"Error opening printer", "Device Online"}));
  EXPECT_EQ(PrinterLink::State(), LinkState::Online);
}

TEST_F(PrinterLinkTest, UsePortSkipsDiscoveryAndOpensThatPort) {
  PlugPrinter();
  PrinterLink::UsePort("/dev/ttyUSB7");
  ASSERT_EQ(PrinterLink::Open(), 0);
  // A printer is plugged in, so 0 device sets shows that discovery was skipped, not that it found
  // nothing.
  EXPECT_EQ(fake.setsOpened, 0);
  ASSERT_EQ(fake.opens.size(), 1u);
  EXPECT_EQ(fake.opens[0].name, "/dev/ttyUSB7");
  EXPECT_TRUE(fake.opens[0].exclusive);
  EXPECT_EQ(fake.timeoutsWritten.size(), 1u);
  PrinterLink::Close();
  EXPECT_EQ(fake.OpenHandles(), 0);

  fake.unopenable.insert("/dev/ttyUSB7");
  EXPECT_EQ(PrinterLink::Open(), -1);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Error opening printer"});

  PrinterLink::UsePort("");
  ASSERT_EQ(PrinterLink::Open(), 0);
  // Online shows that this Open went through discovery again and found the printer plugged in at
  // the start, although /dev/ttyUSB7 is still refused.
  EXPECT_EQ(PrinterLink::State(), LinkState::Online);
  PrinterLink::Close();
}

// In this mode a failed Open shows no box, so LastOpenFailure is where the caller learns the
// reason. It tells an absent printer, with ENODEV, from one that is there but cannot be opened,
// whose path it names.
TEST_F(PrinterLinkTest, UsbOnlyNeverFallsBackToCom1) {
  PrinterLink::UseUsbOnly(true);
  EXPECT_EQ(PrinterLink::Open(), -1);
  EXPECT_EQ(PrinterLink::LastOpenFailure().detail, "no USB printer found");
  EXPECT_EQ(PrinterLink::LastOpenFailure().error, ENODEV);
  PlugPrinter("/dev/usb/lp0");
  fake.unopenable.insert("/dev/usb/lp0");
  EXPECT_EQ(PrinterLink::Open(), -1);
  EXPECT_NE(PrinterLink::LastOpenFailure().detail.find("/dev/usb/lp0 could not be opened"), std::string::npos)
      << PrinterLink::LastOpenFailure().detail;
  EXPECT_EQ(OpensOf("COM1:"), 0);
  EXPECT_TRUE(boxes.boxes.empty());

  fake.unopenable.clear();
  ASSERT_EQ(PrinterLink::Open(), 0);
  EXPECT_EQ(PrinterLink::ActiveHandle(), fake.opens.back().handle);
  EXPECT_EQ(fake.opens.back().name, "/dev/usb/lp0");
  PrinterLink::Close();
  // PrinterLink is static and outlives this fixture, so the test switches the mode back itself and
  // does not rely on Reset to do it.
  PrinterLink::UseUsbOnly(false);
}

}  // namespace
