// The Win32 backend, run under wine: the DCB mapping, the open arguments, port names, requests on a
// file, SetupAPI's (empty) USB printer class, device notifications, and a COM port that wine maps to a
// pseudo-terminal served by a Linux loopback helper (scripts/test-windows sets KV5300_WINE_COM_PORT).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/port_names.h"
#include "platform/win32/device_notification.h"
#include "platform/win32/win32_backend.h"
#include "tests/support/portable_test_system.h"

namespace {

using platform::RequestStart;
using platform::RequestState;

// Checks the Win32 layer from the bottom up: pure mappings to DCB, open arguments and port names
// first, then real handles on a temporary file, the device-class and notification calls, and last
// a COM port. Requests follow one path throughout: a completion event goes into an Overlapped,
// Read or Write starts the request, and Result reports how it ended. This first test gives
// neighbouring flags opposite values where it can, so that two swapped members show up as a
// difference.
TEST(Win32Dcb, EveryMemberRoundTripsInItsOwnPlace) {
  platform::SerialSettings s;
  s.baudRate = 38400;
  s.binary = true;
  s.parityCheck = true;
  s.outxCtsFlow = true;
  s.outxDsrFlow = false;
  s.dtrControl = platform::DtrControl::Handshake;
  s.dsrSensitivity = true;
  s.txContinueOnXoff = false;
  s.outX = true;
  s.inX = false;
  s.errorCharReplace = true;
  s.nullStrip = false;
  // Toggle is 3 and fills both bits of its field, while the DTR handshake above is 2, so mixing up
  // the two control fields would be seen.
  s.rtsControl = platform::RtsControl::Toggle;
  s.abortOnError = true;
  // The DCB's spare bit field is 17 bits wide. 0x1A5A5 has its highest bit at position 16, so a
  // mapping that kept only 16 bits would return 0xA5A5.
  s.otherFlags = 0x1A5A5;
  s.reserved = 7;
  s.xonLim = 800;
  s.xoffLim = 200;
  s.byteSize = 7;
  s.parity = platform::EvenParity;
  s.stopBits = platform::TwoStopBits;
  s.xonChar = 0x11;
  s.xoffChar = 0x13;
  s.errorChar = '?';
  s.eofChar = 0x1A;
  s.evtChar = '\n';
  s.reserved1 = 9;
  DCB dcb{};
  platform::ToDcb(s, dcb);
  // The structure starts zeroed, so the length can only come from ToDcb. Windows expects DCBlength
  // to be set before the structure is used.
  EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
  EXPECT_EQ(dcb.BaudRate, 38400u);
  EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_HANDSHAKE));
  EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_TOGGLE));
  EXPECT_EQ(dcb.fOutxCtsFlow, 1u);
  EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
  EXPECT_EQ(dcb.fDummy2, 0x1A5A5u);
  EXPECT_EQ(dcb.Parity, EVENPARITY);
  EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
  EXPECT_EQ(platform::FromDcb(dcb), s);
}

TEST(Win32Open, PortsAreExclusiveAndMustExistThePrinterIsShared) {
  const platform::Win32OpenArguments port = platform::OpenArgumentsFor({.exclusive = true});
  // A share mode of 0 makes a second open of the port fail as long as this handle exists.
  EXPECT_EQ(port.shareMode, 0u);
  EXPECT_EQ(port.creation, static_cast<DWORD>(OPEN_EXISTING));
  EXPECT_EQ(port.flags, static_cast<DWORD>(FILE_FLAG_OVERLAPPED));
  const platform::Win32OpenArguments printer = platform::OpenArgumentsFor({.exclusive = false});
  EXPECT_EQ(printer.shareMode, static_cast<DWORD>(FILE_SHARE_READ));
  // OPEN_ALWAYS creates the file when it is absent. The file tests below depend on this to get
  // their "device" from a non-exclusive open.
  EXPECT_EQ(printer.creation, static_cast<DWORD>(OPEN_ALWAYS));
  EXPECT_EQ(printer.flags,
            static_cast<DWORD>(FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL));
}

TEST(Win32PortNames, ComNamesAreTheSystemsDevices) {
  EXPECT_EQ(platform::ComPortPath(1), "\\\\.\\COM1");
  EXPECT_EQ(platform::ComPortPath(4), "\\\\.\\COM4");
  // Numbers 1 to 4 are accepted; 5 yields no path at all.
  EXPECT_FALSE(platform::ComPortPath(5));
  // The trailing colon is dropped and the letter case does not matter, but a name that is no COM
  // port passes through unchanged, colon included.
  EXPECT_EQ(platform::ResolveDeviceName("COM2:"), "\\\\.\\COM2");
  EXPECT_EQ(platform::ResolveDeviceName("com3"), "\\\\.\\COM3");
  EXPECT_EQ(platform::ResolveDeviceName("C:\\printer"), "C:\\printer");
}

class Win32File : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = testing_support::MakeTempFolder("kv5300-win32");
    // With an empty folder name, folder + "/device" would point to the root of the drive.
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  platform::Win32Backend backend;
  std::string folder;
};

TEST_F(Win32File, OverlappedWriteAndReadCompleteThroughTheirEvents) {
  const platform::Handle file = backend.Open(folder + "/device", {.exclusive = false});
  ASSERT_NE(file, platform::InvalidHandle);
  platform::Overlapped overlapped;
  overlapped.event = backend.CreateCompletionEvent();
  ASSERT_NE(overlapped.event, platform::InvalidEvent);

  const std::vector<std::uint8_t> bytes{0x1B, 'F', 0x4C, 0x03};
  const platform::StartResult write = backend.Write(file, bytes.data(), 4, overlapped);
  // A write to a file may complete at once or stay pending. Both are fine, so only a refusal ends
  // the test.
  ASSERT_NE(write.outcome, RequestStart::Refused) << write.error;
  backend.WaitForActivity(file, &overlapped, platform::Infinite);
  // The wait has already happened above, so Result is asked without waiting and must find the
  // request complete.
  const platform::StateResult written = backend.Result(file, overlapped, false);
  EXPECT_EQ(written.state, RequestState::Complete);
  EXPECT_EQ(written.bytes, 4u);

  // The record's offsets stay zero: the read starts at the first byte again.
  std::uint8_t buffer[64] = {};
  ASSERT_NE(backend.Read(file, buffer, sizeof buffer, overlapped).outcome, RequestStart::Refused);
  // Here Result does the waiting itself, with no WaitForActivity before it, so the test covers
  // both ways to finish a request.
  const platform::StateResult read = backend.Result(file, overlapped, true);
  EXPECT_EQ(read.state, RequestState::Complete);
  ASSERT_EQ(read.bytes, 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 4), bytes);

  // Both requests have completed by now, so nothing can still signal the event when it is closed.
  backend.CloseEvent(overlapped.event);
  backend.Close(file);
}

TEST_F(Win32File, AFailedOpenSaysWhyInErrnoAndRequestsOnNoHandleAreRefused) {
  errno = 0;
  // The parent folder is missing, so even a call that may create files could not succeed. The
  // Win32 error has to arrive as the errno value ENOENT.
  EXPECT_EQ(backend.Open(folder + "/missing/device", {.exclusive = true}), platform::InvalidHandle);
  EXPECT_EQ(errno, ENOENT);

  platform::Overlapped overlapped;
  std::uint8_t byte = 0;
  // No Open in this test returned a handle, so 12345 stands for none. The backend must refuse such
  // a number in its own result types instead of crashing.
  EXPECT_EQ(backend.Read(12345, &byte, 1, overlapped).outcome, RequestStart::Refused);
  EXPECT_EQ(backend.Result(12345, overlapped, false).state, RequestState::Failed);
  platform::SerialSettings settings;
  EXPECT_FALSE(backend.GetSerialSettings(12345, settings));
  // errno was ENOENT after the failed open, so EBADF must have been set by a later call.
  EXPECT_EQ(errno, EBADF);
}

TEST_F(Win32File, AnExclusiveOpenCreatesNothingAndAFileHasNoSerialSettings) {
  const platform::Handle file = backend.Open(folder + "/device", {.exclusive = true, .discardInput = true});
  // OPEN_EXISTING: an exclusive open does not create what is not there.
  EXPECT_EQ(file, platform::InvalidHandle);
  // The same path opens now because a non-exclusive open creates the file.
  const platform::Handle created = backend.Open(folder + "/device", {.exclusive = false});
  ASSERT_NE(created, platform::InvalidHandle);
  platform::SerialSettings settings;
  // The handle is valid but belongs to a disk file, so the serial calls have to fail in the system
  // and pass that failure on.
  EXPECT_FALSE(backend.GetSerialSettings(created, settings));
  EXPECT_FALSE(backend.SetModemLine(created, platform::ModemLine::Dtr, true));
  backend.Close(created);
}

TEST(Win32DeviceClass, TheUsbPrinterClassEnumeratesAndIsReleased) {
  platform::Win32Backend backend;
  const platform::DeviceSet set = backend.OpenDeviceSet(platform::DeviceClass::UsbPrinter);
  ASSERT_NE(set, platform::InvalidDeviceSet);
  // wine has no USB printers: the set is empty.
  platform::DeviceInterface iface;
  EXPECT_FALSE(backend.EnumDeviceInterface(set, 0, iface));
  // The failed enumeration gave iface no interface, and a detail size of 0 is the answer for that.
  EXPECT_EQ(backend.DeviceInterfaceDetailSize(set, iface), 0u);
  backend.DestroyDeviceSet(set);
  // The set is used once more after its release: the call must return false for a set that is
  // gone.
  EXPECT_FALSE(backend.EnumDeviceInterface(set, 0, iface));
}

TEST(Win32DeviceNotification, AWindowRegistersForTheUsbPrinterClass) {
  // A message-only window is never shown, and the system's own STATIC class saves registering a
  // window class for the test.
  HWND window = CreateWindowExA(0, "STATIC", "kv5300 test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  {
    // The inner block ends the notification's life before the window is destroyed, even if an
    // expectation in between has failed.
    platform::DeviceNotification notification;
    EXPECT_TRUE(notification.Register(window));
    EXPECT_TRUE(notification.Registered());
    notification.Unregister();
    EXPECT_FALSE(notification.Registered());
  }
  DestroyWindow(window);
}

// A COM port that wine maps to a pseudo-terminal whose Linux side echoes every byte back. wine keeps
// no read time-out of the first-byte kind ({MAXDWORD, MAXDWORD, c}): the tools do not use it.
class Win32ComPort : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* port = std::getenv("KV5300_WINE_COM_PORT");
    // The skip leaves SetUp before anything is opened. GoogleTest still calls TearDown, which
    // finds InvalidHandle and returns.
    if (!port || !*port) GTEST_SKIP() << "KV5300_WINE_COM_PORT names no loopback port (scripts/test-windows does)";
    name = port;
    handle = backend.Open(name, {.exclusive = true, .discardInput = true});
    ASSERT_NE(handle, platform::InvalidHandle) << name << ": errno " << errno;
    overlapped.event = backend.CreateCompletionEvent();
  }
  void TearDown() override {
    if (handle == platform::InvalidHandle) return;
    backend.CloseEvent(overlapped.event);
    backend.Close(handle);
  }

  platform::Win32Backend backend;
  std::string name;
  platform::Handle handle = platform::InvalidHandle;
  platform::Overlapped overlapped;
};

TEST_F(Win32ComPort, TakesTheLinksSettingsAndTimeouts) {
  platform::SerialSettings settings;
  // The test starts from the port's current settings and changes only the members it names, so the
  // rest is written back as it was read.
  ASSERT_TRUE(backend.GetSerialSettings(handle, settings));
  settings.baudRate = 9600;
  settings.byteSize = 8;
  settings.parity = platform::NoParity;
  settings.stopBits = platform::OneStopBit;
  settings.outxCtsFlow = true;
  settings.outxDsrFlow = true;
  settings.dtrControl = platform::DtrControl::Handshake;
  settings.rtsControl = platform::RtsControl::Handshake;
  EXPECT_TRUE(backend.SetSerialSettings(handle, settings));
  platform::SerialSettings back;
  ASSERT_TRUE(backend.GetSerialSettings(handle, back));
  // wine keeps speed and framing on the pty; it does not read the handshake back.
  EXPECT_EQ(back.baudRate, 9600u);
  EXPECT_EQ(back.byteSize, 8);
  EXPECT_EQ(back.parity, platform::NoParity);
  EXPECT_EQ(back.stopBits, platform::OneStopBit);

  // MaxDword as the interval with zero for both read totals is the Win32 way to say that a read
  // returns at once with what is buffered.
  const platform::SerialTimeouts timeouts{platform::MaxDword, 0, 0, 0, 0};
  ASSERT_TRUE(backend.SetSerialTimeouts(handle, timeouts));
  platform::SerialTimeouts timeoutsBack;
  ASSERT_TRUE(backend.GetSerialTimeouts(handle, timeoutsBack));
  EXPECT_EQ(timeoutsBack, timeouts);
}

// The link's and the programming line's way of reading: time-outs that return at once with what is
// buffered, a request that may stay pending until input comes (wine leaves a read of an empty port
// pending where Windows completes it with nothing), and waits on the request's event.
TEST_F(Win32ComPort, WritesAndReadsTheEchoWithReadsThatReturnAtOnce) {
  ASSERT_TRUE(backend.SetSerialTimeouts(handle, {platform::MaxDword, 0, 0, 0, 0}));
  // The literal is split because F is a hex digit: "\x1bF" would be read as one longer escape.
  // Together the pieces make four bytes.
  const std::string frame = "\x1b"
                            "F\x4c\x01";
  // The write has its own record and event, which leaves the fixture's overlapped to the reads.
  platform::Overlapped writeOverlapped;
  writeOverlapped.event = backend.CreateCompletionEvent();
  ASSERT_NE(backend.Write(handle, reinterpret_cast<const std::uint8_t*>(frame.data()), 4, writeOverlapped).outcome,
            RequestStart::Refused);
  EXPECT_EQ(backend.Result(handle, writeOverlapped, true).bytes, 4u);
  backend.CloseEvent(writeOverlapped.event);

  std::uint8_t buffer[64];
  std::string echoed;
  const DWORD start = GetTickCount();
  // The echo may come in pieces, so reads are repeated until four bytes are there. One limit of
  // 5000 ms covers both loops, and the unsigned subtraction stays right when the tick counter
  // wraps.
  while (echoed.size() < frame.size() && GetTickCount() - start < 5000) {
    const platform::StartResult started = backend.Read(handle, buffer, sizeof buffer, overlapped);
    ASSERT_NE(started.outcome, RequestStart::Refused) << started.error;
    platform::StateResult got = backend.Result(handle, overlapped, false);
    while (got.state == RequestState::Incomplete && GetTickCount() - start < 5000) {
      // Waiting in steps of 100 ms lets the inner loop look at the overall limit again.
      backend.WaitForActivity(handle, &overlapped, 100);
      got = backend.Result(handle, overlapped, false);
    }
    // The buffer is on this function's stack. A request still pending on return could write into
    // it later, so it is cancelled first.
    if (got.state == RequestState::Incomplete) backend.Cancel(handle, overlapped);
    ASSERT_NE(got.state, RequestState::Failed) << got.error;
    echoed.append(reinterpret_cast<const char*>(buffer), got.bytes);
    // A read that completed with nothing would otherwise be repeated without a pause. There is no
    // request to wait for, hence nullptr and a short limit.
    if (got.bytes == 0) backend.WaitForActivity(handle, nullptr, 10);
  }
  EXPECT_EQ(echoed, frame);
}

TEST_F(Win32ComPort, ACancelledReadLeavesNothingOutstanding) {
  // No time-outs: a read waits until its 64 bytes are there.
  ASSERT_TRUE(backend.SetSerialTimeouts(handle, {0, 0, 0, 0, 0}));
  std::uint8_t buffer[64];
  const platform::StartResult started = backend.Read(handle, buffer, sizeof buffer, overlapped);
  // Nothing was sent in this test, so 64 bytes cannot be there and the read has to stay pending.
  ASSERT_EQ(started.outcome, RequestStart::Pending);
  EXPECT_EQ(started.error, platform::ErrorIoPending);
  const platform::StateResult incomplete = backend.Result(handle, overlapped, false);
  EXPECT_EQ(incomplete.state, RequestState::Incomplete);
  EXPECT_EQ(incomplete.error, platform::ErrorIoIncomplete);
  backend.WaitForActivity(handle, &overlapped, 30);  // ends at its limit: nothing arrives
  backend.Cancel(handle, overlapped);
  // A request number of 0 marks the record as idle. Asking for its result then gives Failed, not
  // Incomplete, so a caller looping on Incomplete comes to an end.
  EXPECT_EQ(overlapped.request, 0u);
  EXPECT_EQ(backend.Result(handle, overlapped, false).state, RequestState::Failed);
}

// The programming library skips its reset pulse when the lines cannot be set: the failure must show.
TEST_F(Win32ComPort, ModemLinesOfAPseudoTerminalReportFailure) {
  EXPECT_FALSE(backend.SetModemLine(handle, platform::ModemLine::Rts, true));
}

}  // namespace
