// The POSIX platform over pseudo-terminals: requests and their completion states, waits, cancel,
// exclusive open, the port map, and serial settings on termios.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_monitor.h"
#include "platform/posix_backend.h"
#include "platform/tty.h"
#include "simulators/pseudo_terminal.h"

namespace {

using platform::RequestStart;
using platform::RequestState;

// The pseudo-terminal's master side, peer, plays the device while the backend opens the slave side
// as its port. The tests share one overlapped and one buffer, so each finishes or cancels a
// request before it starts the next.
class PosixPort : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(peer.Open(error)) << error;
    port = backend.Open(peer.SlavePath(), {.exclusive = true});
    ASSERT_NE(port, platform::InvalidHandle);
    overlapped.event = backend.CreateCompletionEvent();
    ASSERT_NE(overlapped.event, platform::InvalidEvent);
  }
  // GoogleTest calls this even after a fatal failure in SetUp, so port may still be InvalidHandle
  // here. A test that reopens the port must store the new handle in port, or it stays open.
  void TearDown() override {
    backend.CloseEvent(overlapped.event);
    backend.Close(port);
  }
  // A failed ASSERT leaves only this helper: the test is marked as failed but goes on.
  void SetTimeouts(platform::SerialTimeouts t) { ASSERT_TRUE(backend.SetSerialTimeouts(port, t)); }

  simulators::PseudoTerminal peer;
  platform::PosixBackend backend;
  platform::Handle port = platform::InvalidHandle;
  platform::Overlapped overlapped;
  std::uint8_t buffer[64] = {};
};

TEST_F(PosixPort, ReadReturningAtOnceDeliversWhatIsBufferedPossiblyNothing) {
  // As with Win32's COMMTIMEOUTS, the largest interval with zero totals makes a read complete at
  // once with what is buffered. Nothing has been sent yet, so the first read completes with 0
  // bytes.
  SetTimeouts({platform::MaxDword, 0, 0, 0, 0});
  EXPECT_EQ(backend.Read(port, buffer, 64, overlapped).outcome, RequestStart::Completed);
  EXPECT_EQ(backend.Result(port, overlapped, false).bytes, 0u);

  ASSERT_TRUE(peer.WriteAll("hello"));
  // Without this wait the read could run before the bytes have come through the terminal, and
  // would then complete empty.
  backend.WaitForActivity(port, nullptr, platform::Infinite);  // input is there: returns
  ASSERT_EQ(backend.Read(port, buffer, 64, overlapped).outcome, RequestStart::Completed);
  const platform::StateResult state = backend.Result(port, overlapped, true);
  EXPECT_EQ(state.state, RequestState::Complete);
  EXPECT_EQ(std::string(buffer, buffer + state.bytes), "hello");
}

TEST_F(PosixPort, ReadWithoutTimeoutsPendsUntilInputArrives) {
  // No timeouts were set in this test, so only input can complete the read.
  const platform::StartResult start = backend.Read(port, buffer, 64, overlapped);
  ASSERT_EQ(start.outcome, RequestStart::Pending);
  EXPECT_EQ(start.error, platform::ErrorIoPending);
  const platform::StateResult before = backend.Result(port, overlapped, false);
  EXPECT_EQ(before.state, RequestState::Incomplete);
  EXPECT_EQ(before.error, platform::ErrorIoIncomplete);

  ASSERT_TRUE(peer.WriteAll("ab"));
  // The result is then asked for with false, without waiting, so the request has to be complete by
  // the time this wait has returned and the query is made.
  backend.WaitForActivity(port, &overlapped, platform::Infinite);
  const platform::StateResult after = backend.Result(port, overlapped, false);
  ASSERT_EQ(after.state, RequestState::Complete);
  EXPECT_EQ(std::string(buffer, buffer + after.bytes), "ab");
}

TEST_F(PosixPort, ReadTotalTimeoutEndsAPendingReadEmpty) {
  // The total is 0 ms for each of the 64 bytes plus a constant 5 ms, so the read ends after about
  // 5 ms.
  SetTimeouts({0, 0, 5, 0, 0});
  ASSERT_EQ(backend.Read(port, buffer, 64, overlapped).outcome, RequestStart::Pending);
  // Running out of time is a completion with 0 bytes, not a failure.
  const platform::StateResult state = backend.Result(port, overlapped, true);
  EXPECT_EQ(state.state, RequestState::Complete);
  EXPECT_EQ(state.bytes, 0u);
}

TEST_F(PosixPort, WriteTheLineCannotTakePendsAndCancelLeavesNothing) {
  // 1 << 20 is 1,048,576 bytes, far more than a terminal buffers while the peer reads nothing, so
  // the write cannot finish.
  static const std::vector<std::uint8_t> flood(1 << 20, 'x');
  const platform::StartResult start = backend.Write(port, flood.data(), static_cast<std::uint32_t>(flood.size()),
                                                    overlapped);
  ASSERT_EQ(start.outcome, RequestStart::Pending);
  backend.WaitForActivity(port, &overlapped, 5);
  EXPECT_EQ(backend.Result(port, overlapped, false).state, RequestState::Incomplete);
  // Cancelling has to end the request for good, because the same overlapped serves the small write
  // below.
  backend.Cancel(port, overlapped);
  EXPECT_EQ(backend.Result(port, overlapped, false).state, RequestState::Failed);

  std::uint8_t sink[4096];
  std::size_t drained = 0;
  // Takes what had already reached the line, until a read brings nothing. The total must stay
  // below the flood's size: the rest of a cancelled write may not follow later.
  for (long n; (n = peer.ReadSome(sink, sizeof sink, 20)) > 0;) drained += static_cast<std::size_t>(n);
  EXPECT_LT(drained, flood.size());

  const std::uint8_t small[] = {'o', 'k'};
  ASSERT_EQ(backend.Write(port, small, 2, overlapped).outcome, RequestStart::Completed);
  EXPECT_EQ(backend.Result(port, overlapped, false).bytes, 2u);
  // The sink has room for 4096 bytes, so any leftover x from the flood would make this more than
  // 2.
  EXPECT_EQ(peer.ReadSome(sink, sizeof sink, 1000), 2);
}

TEST_F(PosixPort, ExclusiveOpenRefusesASecondOpener) {
  // The fixture's own port still holds the device exclusively.
  EXPECT_EQ(backend.Open(peer.SlavePath(), {.exclusive = true}), platform::InvalidHandle);
  // The backend reports only an invalid handle; the reason, EBUSY, shows one level lower in
  // OpenDevice, so errno is cleared for that call.
  errno = 0;
  EXPECT_LT(platform::OpenDevice(peer.SlavePath(), true), 0);
  EXPECT_EQ(errno, EBUSY);
  backend.Close(port);
  // Closing must give up the exclusive hold. The new handle goes into port so that TearDown closes
  // it.
  port = backend.Open(peer.SlavePath(), {.exclusive = true});
  EXPECT_NE(port, platform::InvalidHandle);
}

TEST_F(PosixPort, ComNamesOpenThroughThePortMap) {
  ::setenv("KV5300_COM3", peer.SlavePath().c_str(), 1);
  // The fixture holds this same terminal exclusively, so the open by COM name would be refused
  // without this.
  backend.Close(port);
  port = backend.Open("COM3:", {.exclusive = true});
  ::unsetenv("KV5300_COM3");
  // Checked only once the variable is unset: a failed ASSERT returns at once and would leave COM3
  // mapped for the tests that follow.
  ASSERT_NE(port, platform::InvalidHandle);
  const std::uint8_t byte[] = {0x5A};
  ASSERT_EQ(backend.Write(port, byte, 1, overlapped).outcome, RequestStart::Completed);
  std::uint8_t got[4];
  ASSERT_EQ(peer.ReadSome(got, sizeof got, 1000), 1);
  EXPECT_EQ(got[0], 0x5A);
}

// Pseudo-terminals hold speed, stop bits and flow control but force 8 data bits without parity;
// the data bits and parity mapping is covered in serial_mapping_test.cpp.
struct LineCase {
  std::uint32_t baud;
  std::uint8_t stopBits;
  // Sets both halves of the hardware handshake, the CTS check on output and the RTS control.
  bool ctsFlow;
  // Sets software flow control in both directions, outX and inX.
  bool xonXoff;
};

class SerialSettingsRoundTrip : public PosixPort, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SerialSettingsRoundTrip, PortHoldsWhatWasSet) {
  const LineCase& c = GetParam();
  platform::SerialSettings s;
  // Starting from what the port reports gives the fields not changed below values it already
  // holds, so the whole structure can be compared at the end.
  ASSERT_TRUE(backend.GetSerialSettings(port, s));
  s.baudRate = c.baud;
  s.stopBits = c.stopBits;
  s.outxCtsFlow = c.ctsFlow;
  // termios on Linux has one flag, CRTSCTS, for both directions, so CTS flow and RTS handshake can
  // only be held together.
  s.rtsControl = c.ctsFlow ? platform::RtsControl::Handshake : platform::RtsControl::Enable;
  s.outX = s.inX = c.xonXoff;
  // termios has no place for DSR flow, the XON limit or the event character; these three come back
  // only if the backend remembers them itself.
  s.outxDsrFlow = true;
  s.xonLim = 123;
  s.evtChar = 0x7E;
  ASSERT_TRUE(backend.SetSerialSettings(port, s));
  platform::SerialSettings back;
  ASSERT_TRUE(backend.GetSerialSettings(port, back));
  EXPECT_EQ(back, s);
}

INSTANTIATE_TEST_SUITE_P(Posix, SerialSettingsRoundTrip,
                         ::testing::Values(LineCase{9600, platform::OneStopBit, true, false},
                                           LineCase{19200, platform::TwoStopBits, false, true},
                                           LineCase{38400, platform::OneStopBit, true, true},
                                           LineCase{1200, platform::TwoStopBits, false, false}),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           // Test names must be unique and hold only letters, digits and
                           // underscores. The speed alone tells these cases apart, so a second
                           // case at 9600 would clash with "9600baud".
                           return std::to_string(info.param.baud) + "baud";
                         });

TEST_F(PosixPort, UnusableSettingsAreRefusedAndLeaveThePortAlone) {
  platform::SerialSettings before;
  ASSERT_TRUE(backend.GetSerialSettings(port, before));
  // The unary plus turns each lambda into a plain function pointer, giving the list one element
  // type.
  for (auto change :
       {+[](platform::SerialSettings& s) { s.baudRate = 12345; }, +[](platform::SerialSettings& s) { s.byteSize = 9; },
        +[](platform::SerialSettings& s) { s.parity = 7; }}) {
    // A fresh copy each time leaves one bad field per attempt: a speed termios has no constant
    // for, 9 data bits where it stops at 8, or an unknown parity.
    platform::SerialSettings s = before;
    change(s);
    EXPECT_FALSE(backend.SetSerialSettings(port, s));
    platform::SerialSettings after;
    ASSERT_TRUE(backend.GetSerialSettings(port, after));
    // A refusal must come before anything is applied, or a valid part of the request would show up
    // here.
    EXPECT_EQ(after, before);
  }
}

// Two threads with a port each share one backend, as the programs' workers do: every request,
// open and close goes through the backend's tables while the other thread changes them.
TEST(PosixDevice, ThreadsWithAPortEachShareTheBackend) {
  platform::PosixBackend backend;
  // Runs on both threads with its own terminal, port and event; the backend is all they share.
  // Failures go into the caller's string, where an empty one means success.
  auto exchange = [&backend](std::string& failure) {
    simulators::PseudoTerminal peer;
    if (!peer.Open(failure)) return;
    // The peer takes what arrives until it has the whole message: a slow machine may deliver it in parts.
    auto peerReceives = [&peer](std::size_t count) {
      std::uint8_t in[8] = {};
      std::size_t got = 0;
      for (int waits = 0; got < count && waits < 50; ++waits) {
        // If four bytes arrive as three and one, the second read asks for 1 byte at in + 3. An
        // empty read only uses up one of the 50 tries, about 5 s in all.
        const long n = peer.ReadSome(in + got, count - got, 100);
        if (n < 0) return false;
        got += static_cast<std::size_t>(n);
      }
      return got == count;
    };
    // Opening and closing anew in each round keeps the backend's tables changing under the other
    // thread. The first failure ends the loop.
    for (int round = 0; round < 200 && failure.empty(); ++round) {
      auto fail = [&](const char* step) {
        failure = "round " + std::to_string(round) + ": " + step + " (errno " + std::to_string(errno) + ")";
      };
      const platform::Handle port = backend.Open(peer.SlavePath(), {.exclusive = true});
      if (port == platform::InvalidHandle) {
        fail("open");
        // Nothing has been created in this round yet. The later failures do not break but run on
        // to the two close calls below.
        break;
      }
      platform::Overlapped overlapped;
      overlapped.event = backend.CreateCompletionEvent();
      const std::uint8_t out[] = {'p', 'i', 'n', 'g'};
      std::uint8_t in[8] = {};
      // Pending is as good as completed here, since Result with true waits for the end; only a
      // refusal is a failure.
      if (backend.Write(port, out, 4, overlapped).outcome == RequestStart::Refused) {
        fail("write refused");
      } else if (backend.Result(port, overlapped, true).bytes != 4) {
        fail("write incomplete");
      } else if (!peerReceives(4)) {
        fail("the peer did not receive the write");
      } else if (!peer.WriteAll("pong")) {
        fail("the peer could not answer");
      } else if (backend.Read(port, in, 4, overlapped).outcome == RequestStart::Refused) {
        fail("read refused");
      } else if (backend.Result(port, overlapped, true).bytes == 0) {
        // A read may complete with only part of the four bytes, so just an empty one counts as a
        // failure.
        fail("read nothing");
      }
      backend.CloseEvent(overlapped.event);
      backend.Close(port);
    }
  };
  std::string firstFailure, secondFailure;
  // std::thread copies its arguments, so std::ref is needed for the failure to reach this string.
  // The copied lambda still refers to the same backend.
  std::thread second(exchange, std::ref(secondFailure));
  exchange(firstFailure);
  second.join();
  // Read only after the join, when the second thread no longer writes its string.
  EXPECT_EQ(firstFailure, "");
  EXPECT_EQ(secondFailure, "");
}

TEST(PosixDevice, DevicesThatAreNoSerialPortHaveNoSerialSettings) {
  platform::PosixBackend backend;
  // The null device opens like any other but is no terminal, so the termios calls behind the
  // settings cannot work on it.
  const platform::Handle h = backend.Open("/dev/null", {});
  ASSERT_NE(h, platform::InvalidHandle);
  platform::SerialSettings s;
  platform::SerialTimeouts t;
  EXPECT_FALSE(backend.GetSerialSettings(h, s));
  EXPECT_FALSE(backend.SetSerialSettings(h, s));
  EXPECT_FALSE(backend.GetSerialTimeouts(h, t));
  backend.Close(h);
  EXPECT_EQ(backend.Open("/nonexistent/lp0", {}), platform::InvalidHandle);
}

// Enumeration works without a udev daemon: the set holds the printers that sysfs lists, each with its
// device node and location.
TEST(PosixDevice, UsbPrinterClassEnumerates) {
  std::size_t inSysfs = 0;
  std::error_code error;
  // With the error code given, a missing directory yields an empty range instead of an exception,
  // and the count stays 0.
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/usbmisc", error)) {
    // Adds 1 for a name that starts with lp: lp0 counts, while hiddev0, which can stand in the
    // same directory, does not.
    inSysfs += entry.path().filename().string().rfind("lp", 0) == 0;
  }
  platform::PosixBackend backend;
  const platform::DeviceSet set = backend.OpenDeviceSet(platform::DeviceClass::UsbPrinter);
  // The set must be valid even when it holds no printer.
  ASSERT_NE(set, platform::InvalidDeviceSet);
  platform::DeviceInterface iface;
  std::size_t listed = 0;
  // Indexes run from 0 without gaps, and the first one refused ends the list.
  for (std::uint32_t i = 0; backend.EnumDeviceInterface(set, i, iface); ++i, ++listed) {
    // The size is asked for first, so the buffer is exactly as large as the detail call needs.
    std::vector<char> path(backend.DeviceInterfaceDetailSize(set, iface));
    platform::DeviceInfo info;
    ASSERT_TRUE(
        backend.GetDeviceInterfaceDetail(set, iface, path.data(), static_cast<std::uint32_t>(path.size()), info));
    EXPECT_EQ(std::string(path.data()).rfind("/dev/", 0), 0u);
    char value[2048];
    EXPECT_TRUE(
        backend.GetDeviceProperty(set, info, platform::DeviceProperty::LocationInformation, value, sizeof value));
  }
  EXPECT_EQ(listed, inSysfs);
  backend.DestroyDeviceSet(set);
  // The old handle value must be refused once its set is destroyed.
  EXPECT_FALSE(backend.EnumDeviceInterface(set, 0, iface));
  // Comes last so that the comparisons above still count on a machine without a printer.
  if (listed == 0) GTEST_SKIP() << "no USB printer on this machine: only the empty set could be checked";
}

// The window takes the monitor's events from its event loop, so taking them must never block: the
// socket is non-blocking, and with nothing waiting there is nothing to take.
TEST(PosixDevice, HotPlugMonitorNeverBlocksItsWindow) {
  platform::DeviceMonitor monitor;
  if (!monitor.Start()) GTEST_SKIP() << "no udev monitor on this machine";
  ASSERT_GE(monitor.Fd(), 0);
  EXPECT_NE(::fcntl(monitor.Fd(), F_GETFL) & O_NONBLOCK, 0);
  pollfd waiting{monitor.Fd(), POLLIN, 0};
  // A time limit of 0 makes poll only look. With an event already waiting, TakeEvents could
  // rightly return more than 0, so the check below would prove nothing.
  if (::poll(&waiting, 1, 0) != 0) GTEST_SKIP() << "a device event is waiting: a device changed during the test";
  EXPECT_EQ(monitor.TakeEvents(), 0);
  monitor.Stop();
  EXPECT_EQ(monitor.Fd(), -1);
  // Taking events from a stopped monitor is allowed and gives none.
  EXPECT_EQ(monitor.TakeEvents(), 0);
}

}  // namespace
