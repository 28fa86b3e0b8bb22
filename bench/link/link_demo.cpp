// Shows the printer link at work on COM1 against a peer on a pseudo-terminal: a command and its
// ETX-ended reply, a reply that arrives in pieces, a silent peer, and a port held by someone else.
// Message boxes go to stderr as "caption: text".
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "configurator/link/printer_link.h"
#include "dialogs/message_box.h"
#include "platform/tty.h"
#include "simulators/pseudo_terminal.h"

namespace {

// The peer's end of the line, shared by main and the helper threads. Each helper is joined before
// the next exchange starts, so two helpers never take bytes from it at once.
simulators::PseudoTerminal peer;

// Printable ASCII stays as it is and other bytes become hex in angle brackets: the command 1B 3F
// 41 is shown as <1B>?A, and a closing ETX as <03>.
std::string Visible(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    char piece[8];
    const bool plain = bytes[i] >= 0x20 && bytes[i] < 0x7F;
    std::snprintf(piece, sizeof piece, plain ? "%c" : "<%02X>", bytes[i]);
    text += piece;
  }
  return text;
}

// Gathers reads until count bytes are there or a read brings nothing. The result may be longer
// than count, as one read takes up to 64 bytes; a shorter one tells the caller that the command
// did not arrive whole.
std::string PeerTakes(std::size_t count) {
  std::uint8_t buffer[64];
  std::string got;
  while (got.size() < count) {
    const long n = peer.ReadSome(buffer, sizeof buffer, 1000);
    if (n <= 0) break;
    got.append(buffer, buffer + n);
  }
  return got;
}

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// One full open, write, read and close, so each scene starts with a newly opened port. Returns the
// read's result, or -1 when the port did not open; a failed write is printed but does not stop the
// read.
int Exchange(const char* title, const std::string& command, std::uint32_t readTimeoutMs) {
  std::printf("\n-- %s\n", title);
  std::fflush(stdout);
  if (PrinterLink::Open() != 0) {
    std::printf("   Open failed: the command does not start\n");
    return -1;
  }
  const auto* frame = reinterpret_cast<const std::uint8_t*>(command.data());
  int result = PortChannel::Write(frame, static_cast<std::uint32_t>(command.size()), 100);
  std::printf("   write %s -> %d\n", Visible(frame, command.size()).c_str(), result);
  std::uint8_t reply[256];
  std::int32_t received = 0;
  const double start = NowMs();
  // Flushed so that the write line comes out before any message box the read puts on the
  // unbuffered stderr.
  std::fflush(stdout);
  result = PortChannel::Read(reply, sizeof reply, 0, received, readTimeoutMs);
  std::printf("   read (time-out %u ms) -> %d after %.1f ms: %d bytes %s\n", readTimeoutMs, result, NowMs() - start,
              received, Visible(reply, static_cast<std::size_t>(received)).c_str());
  PrinterLink::Close();
  return result;
}

}  // namespace

int main() {
  dialogs::SetApplicationTitle("kv5300_link_demo");
  // Static, so the installed address stays valid until the process ends.
  static dialogs::StderrMessageBoxes boxes;
  dialogs::InstallMessageBoxes(&boxes);
  std::string error;
  if (!peer.Open(error)) {
    std::fprintf(stderr, "kv5300_link_demo: %s\n", error.c_str());
    return 1;
  }
  ::setenv("KV5300_COM1", peer.SlavePath().c_str(), 1);
  std::printf("peer on %s; COM1: maps to it through KV5300_COM1\n", peer.SlavePath().c_str());

  // The peer answers the command while the link is already reading.
  std::thread answer([] {
    // Answers only to exactly the three command bytes; on anything else it stays silent and the
    // read has to time out.
    if (PeerTakes(3).size() == 3) peer.WriteAll("1234\x03");
  });
  Exchange("a command and its ETX-ended reply", "\x1b?A", 100);
  answer.join();

  std::thread pieces([] {
    if (PeerTakes(3).size() != 3) return;
    for (const char* piece : {"0", "x4", "2\x03"}) {
      peer.WriteAll(piece);
      ::usleep(4000);
    }
  });
  // The pauses put about 8 ms between the first piece and the last, well inside the 100 ms
  // allowed.
  Exchange("a reply in three pieces, 4 ms apart", "\x1b?B", 100);
  pieces.join();

  Exchange("a silent peer: the 10 ms read times out", "\x1b?C", 10);
  // Takes the unanswered command off the line, so it does not linger in the peer.
  PeerTakes(3);

  // The demo plays the other program itself: this descriptor stays open until the exchange is
  // over.
  const int holder = platform::OpenDevice(peer.SlavePath(), true);
  Exchange("COM1 held by another program", "\x1b?D", 10);
  ::close(holder);
  return 0;
}
