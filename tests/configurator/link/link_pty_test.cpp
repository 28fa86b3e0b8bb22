// The link and the channel over a real pseudo-terminal through the POSIX platform: the peer plays
// the printer on the master side, the link opens the slave as COM1.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "configurator/link/printer_link.h"
#include "platform/device_backend.h"
#include "platform/posix_backend.h"
#include "platform/tty.h"
#include "simulators/pseudo_terminal.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/wait_until.h"

namespace {

// The POSIX platform with the USB printer class hidden, so that a printer plugged into the test
// machine cannot take the place of the pseudo-terminal. It counts the bytes its completed reads took,
// so the peer can wait until the link has taken what it sent.
class PosixWithoutUsb : public platform::PosixBackend {
 public:
  platform::DeviceSet OpenDeviceSet(platform::DeviceClass) override { return platform::InvalidDeviceSet; }
  platform::StartResult Read(platform::Handle handle, std::uint8_t* buffer, std::uint32_t count,
                             platform::Overlapped& overlapped) override {
    reading_.insert(&overlapped);
    return PosixBackend::Read(handle, buffer, count, overlapped);
  }
  platform::StateResult Result(platform::Handle handle, platform::Overlapped& overlapped, bool wait) override {
    const platform::StateResult result = PosixBackend::Result(handle, overlapped, wait);
    // Counted once per request: the channel may ask a completed request again.
    if (result.state == platform::RequestState::Complete && reading_.erase(&overlapped) != 0) bytesRead += result.bytes;
    return result;
  }
  std::atomic<std::size_t> bytesRead{0};

 private:
  std::set<const platform::Overlapped*> reading_;  // the link's thread alone starts and ends requests
};

// Each test gets its own pseudo-terminal, mapped to COM1 through the environment, and a link reset
// on both sides of the test, so no open port or state passes from one test to the next.
class LinkOverPty : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(peer.Open(error)) << error;
    ::setenv("KV5300_COM1", peer.SlavePath().c_str(), 1);
    // Installed before the reset and the test's first Open, so that the link works on this backend
    // from the start.
    platform::InstallBackend(&backend);
    PrinterLink::Reset();
  }
  void TearDown() override {
    // The link is reset while its backend is still installed; the backend is a member of this
    // fixture and must not stay installed after it is gone.
    PrinterLink::Reset();
    platform::InstallBackend(nullptr);
    ::unsetenv("KV5300_COM1");
  }

  // Gathers until at least count bytes have come, since a terminal may deliver one write in
  // pieces. It returns fewer when a read brings nothing in time, and may return more, because a
  // read takes up to 256 bytes whatever the count.
  std::string PeerReceives(std::size_t count) {
    std::string got;
    std::uint8_t buffer[256];
    while (got.size() < count) {
      const long n = peer.ReadSome(buffer, sizeof buffer, 2000);
      if (n <= 0) break;
      got.append(buffer, buffer + n);
    }
    return got;
  }

  static int Write(const std::string& bytes, std::uint32_t timeoutMs = 100) {
    return PortChannel::Write(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              static_cast<std::uint32_t>(bytes.size()), timeoutMs);
  }

  PosixWithoutUsb backend;
  simulators::PseudoTerminal peer;
  testing_support::RecordingBoxes boxes;
  std::uint8_t reply[256] = {};
  // Starts at -1, so a 0 after a silent read can only have come from Read itself.
  std::int32_t received = -1;
};

TEST_F(LinkOverPty, Com1IsTheMappedPortWithThePrinterSettings) {
  ASSERT_EQ(PrinterLink::Open(), 0);
  const platform::Handle port = PrinterLink::ActiveHandle();
  platform::SerialSettings settings;
  ASSERT_TRUE(platform::Devices().GetSerialSettings(port, settings));
  EXPECT_EQ(settings.baudRate, 9600u);  // these four come back from termios
  EXPECT_EQ(settings.byteSize, 8);
  EXPECT_EQ(settings.parity, platform::NoParity);
  EXPECT_EQ(settings.stopBits, platform::OneStopBit);
  EXPECT_TRUE(settings.outxCtsFlow);
  EXPECT_TRUE(settings.outxDsrFlow);
  EXPECT_EQ(settings.dtrControl, platform::DtrControl::Handshake);
  EXPECT_EQ(settings.rtsControl, platform::RtsControl::Handshake);
  EXPECT_EQ(settings.xonLim, 800);
  platform::SerialTimeouts timeouts;
  ASSERT_TRUE(platform::Devices().GetSerialTimeouts(port, timeouts));
  EXPECT_EQ(timeouts, (platform::SerialTimeouts{platform::MaxDword, 0, 0, 0, 0}));

  // The port is ours alone until Close.
  EXPECT_LT(platform::OpenDevice(peer.SlavePath(), true), 0);
  PrinterLink::Close();
  // The same open that failed above now works, which shows that Close gave up the exclusive hold.
  // That hold belongs to the terminal and not to the descriptor, so TIOCNXCL clears it before this
  // descriptor is closed.
  const int fd = platform::OpenDevice(peer.SlavePath(), true);
  ASSERT_GE(fd, 0);
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(LinkOverPty, WriteThenEtxEndedReply) {
  ASSERT_EQ(PrinterLink::Open(), 0);
  ASSERT_EQ(Write("\x1b"
                  "vL"),
            0);
  EXPECT_EQ(PeerReceives(3), "\x1b"
                             "vL");
  // The reply is written before Read is called, so this read finds it waiting. With an expected
  // count of 0 only a trailing ETX ends the reply, and the ETX is stored too: received is 4.
  ASSERT_TRUE(peer.WriteAll("123\x03"));
  EXPECT_EQ(PortChannel::Read(reply, sizeof reply, 0, received, 100), 0);
  EXPECT_EQ(std::string(reply, reply + received), "123\x03");
  PrinterLink::Close();
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(LinkOverPty, ReplySplitOverSeveralRequests) {
  ASSERT_EQ(PrinterLink::Open(), 0);
  std::thread printer([&] {
    if (PeerReceives(2) != "?\x4c") return;
    std::size_t sent = 0;
    for (const std::string piece : {"0", "x", "4", "2\x03"}) {
      peer.WriteAll(piece);
      sent += piece.size();
      // Each piece taken by a request of its own before the next one comes.
      testing_support::WaitUntil([&] { return backend.bytesRead >= sent; });
    }
  });
  ASSERT_EQ(Write("?\x4c"), 0);
  EXPECT_EQ(PortChannel::Read(reply, sizeof reply, 0, received, 1000), 0);
  printer.join();
  EXPECT_EQ(std::string(reply, reply + received), "0x42\x03");
  PrinterLink::Close();
}

TEST_F(LinkOverPty, ExactCountEndsTheReplyWithoutEtx) {
  ASSERT_EQ(PrinterLink::Open(), 0);
  std::thread printer([&] {
    peer.WriteAll("A");
    testing_support::WaitUntil([&] { return backend.bytesRead >= 1; });
    peer.WriteAll("B");
  });
  EXPECT_EQ(PortChannel::Read(reply, sizeof reply, 2, received, 1000), 0);
  printer.join();
  EXPECT_EQ(std::string(reply, reply + received), "AB");
  PrinterLink::Close();
}

TEST_F(LinkOverPty, SilentPeerTimesOut) {
  ASSERT_EQ(PrinterLink::Open(), 0);
  // The code is -9 and not -6: read requests on a silent terminal complete empty, and it is the
  // reply that stays incomplete. The -6 is for a request that does not complete.
  EXPECT_EQ(PortChannel::Read(reply, sizeof reply, 0, received, 10), -9);
  EXPECT_EQ(received, 0);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"read timed out -9"});
  PrinterLink::Close();
}

TEST_F(LinkOverPty, PeerThatStopsReadingTimesTheWriteOutAndTheNextCommandStillWorks) {
  ASSERT_EQ(PrinterLink::Open(), 0);
  // 1048576 bytes, far more than the terminal buffers while the peer reads nothing, so the write
  // cannot finish in its 20 ms.
  const std::string flood(1 << 20, 'F');
  EXPECT_EQ(Write(flood, 20), -4);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"write timed out  -4"});
  PrinterLink::Close();

  // Drain what got through before the time-out; the abandoned rest never reaches the peer.
  std::uint8_t sink[4096];
  std::size_t drained = 0;
  // Reads until the line stays quiet. Leftover bytes of the flood would otherwise come ahead of
  // the "ok" expected below.
  for (long n; (n = peer.ReadSome(sink, sizeof sink, 20)) > 0;) drained += static_cast<std::size_t>(n);
  EXPECT_LT(drained, flood.size());
  ASSERT_EQ(PrinterLink::Open(), 0);
  ASSERT_EQ(Write("ok"), 0);
  EXPECT_EQ(PeerReceives(2), "ok");
  PrinterLink::Close();
}

TEST_F(LinkOverPty, PortHeldElsewhereCannotBeOpened) {
  // Plays another program that holds the port exclusively before the link tries it.
  const int other = platform::OpenDevice(peer.SlavePath(), true);
  ASSERT_GE(other, 0);
  EXPECT_EQ(PrinterLink::Open(), -1);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Error opening printer"});
  ::ioctl(other, TIOCNXCL);  // the other program lets go of the port
  ::close(other);
  // The link needs no reset after the failed Open: the same call succeeds once the port is free.
  EXPECT_EQ(PrinterLink::Open(), 0);
  PrinterLink::Close();
}

}  // namespace
