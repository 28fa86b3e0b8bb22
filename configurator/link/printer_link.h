// The printer link of the configuration tool: the link manager (PrinterLink), which finds the USB
// printer or falls back to COM1, and the port channel (PortChannel), which moves bytes on the handle
// the link chose for the current operation. Both return 0 or a negative code after showing their own
// message box.
//
// Threads: the window's thread only (the CLI's main thread). The link's state is process-wide and
// unguarded, and every failure shows a box, which only that thread may do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/device_io.h"

enum class LinkState { Initial = 0, Online = 1, Offline = 2 };
enum class LinkChange { None = 0, CameOnline = 1, WentOffline = 2 };

namespace PrinterLink {

// Why the latest Open failed, for a line under the boxes: what was tried and the system's reason.
struct OpenFailure {
  std::string detail;  // "cannot open /dev/ttyS0 (COM1; no USB printer found): No such file or directory"
  int error = 0;       // the errno value; 0 when the failure had none
};

int Open();
void Close();
int FindUsbPrinter();
LinkChange UpdateOnlineState();
int OpenCom1();
void CloseUsbPrinter();
LinkState State();

// The window's device-change notification; deferred to Close while an operation holds the link.
void OnDeviceChange();

// Names the serial device to use in place of COM1 and skips the USB discovery (the CLI's --port);
// an empty path restores the normal decision.
void UsePort(const std::string& path);

// The USB printer only (a station's USB unit): where Open would fall back to COM1 it fails instead,
// showing nothing, with "no USB printer found" (ENODEV) or why the one found could not be opened.
// False restores the normal decision.
void UseUsbOnly(bool only);

// The handle that PortChannel uses, as the latest Open set it.
platform::Handle ActiveHandle();

// Empty detail when the latest Open succeeded (or none was made).
const OpenFailure& LastOpenFailure();

// Closes what the link holds and returns it to its start state (LinkState Initial, no port named):
// for tests, which need a fresh link for each case.
void Reset();

}  // namespace PrinterLink

namespace PortChannel {

constexpr std::uint8_t Etx = 0x03;
constexpr std::uint32_t ReplyChunkSize = 64;

// A byte reply names no register: an answer that comes after its read timed out would be taken for the
// answer to the next query. After a read times out, the next Write and PrinterLink::Close first drop
// what still arrives, until the line has been quiet for as long as a reply pause, at most LateReplyLimitMs.
constexpr std::uint32_t LateReplyQuietMs = 100;
constexpr std::uint32_t LateReplyLimitMs = 500;

int Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t timeoutMs);

// Collects one reply into destination (capacity bytes at most) until a request ends in ETX or
// exactly expectedCount bytes arrived (0: only ETX ends it). receivedCount always tells how many
// bytes are stored.
int Read(std::uint8_t* destination, std::size_t capacity, std::int32_t expectedCount, std::int32_t& receivedCount,
         std::uint32_t timeoutMs);

// Drops input on the active handle until, once awaitedBytes have been dropped, none has come for
// quietMs, or until limitMs have passed; what has arrived already is always dropped. Returns the
// number of bytes dropped.
std::uint32_t DiscardInput(std::uint32_t quietMs, std::uint32_t limitMs, std::uint32_t awaitedBytes = 0);
// Runs DiscardInput with the late-reply bounds when a read timed out since the last discard.
void DiscardLateReply();

}  // namespace PortChannel
