// The port channel: time-limited writes and reads on the link's active handle. Time-outs are
// measured on the 32-bit tick counter (strictly greater than the limit, correct across the wrap,
// a second code when the counter wrapped). Waits sleep until the device moves or the deadline's
// tick comes, and a request abandoned on a time-out is cancelled before the call returns.
#include <algorithm>
#include <cstring>

#include "configurator/link/link_state.h"
#include "configurator/link/printer_link.h"
#include "dialogs/message_box.h"
#include "platform/clock.h"
#include "platform/device_backend.h"

namespace PortChannel {
namespace {

platform::Overlapped writeOverlapped;
std::uint32_t writtenCount = 0;
platform::Overlapped readOverlapped;
std::uint8_t replyChunk[ReplyChunkSize];
std::uint32_t requestCount = 0;
bool doneFlag = false;
platform::Overlapped discardOverlapped;

// Elapsed ticks since start, and whether the counter wrapped on the way.
struct Elapsed {
  std::uint32_t ms;
  bool wrapped;
};

Elapsed Since(std::uint32_t start) {
  const std::uint32_t now = platform::TickCount();
  return {now - start, now < start};
}

// Sleep no further than the first tick at which the elapsed time exceeds the limit.
std::uint32_t UntilExpiry(std::uint32_t elapsed, std::uint32_t timeoutMs) {
  return elapsed > timeoutMs ? 0 : timeoutMs - elapsed + 1;
}

int Fail(const char* message, int code) {
  dialogs::ShowAppBox(message);
  return code;
}

enum class Poll { Complete, Failed, TimedOut, TimedOutWrapped };

// The read codes of a time-out, after which the reply may still arrive.
bool IsTimeOut(int result) { return result == -6 || result == -7 || result == -9 || result == -10; }

// Asks the request's state until it has ended or the time-out passed; never spins.
Poll PollRequest(platform::Handle handle, platform::Overlapped& overlapped, std::uint32_t start,
                 std::uint32_t timeoutMs, std::uint32_t& bytes) {
  platform::DeviceBackend& devices = platform::Devices();
  for (;;) {
    const platform::StateResult state = devices.Result(handle, overlapped, false);
    if (state.state == platform::RequestState::Complete) {
      bytes = state.bytes;
      return Poll::Complete;
    }
    if (state.state == platform::RequestState::Failed && state.error != platform::ErrorIoIncomplete) {
      return Poll::Failed;
    }
    const Elapsed elapsed = Since(start);
    if (elapsed.ms > timeoutMs) {
      devices.Cancel(handle, overlapped);
      return elapsed.wrapped ? Poll::TimedOutWrapped : Poll::TimedOut;
    }
    devices.WaitForActivity(handle, &overlapped, UntilExpiry(elapsed.ms, timeoutMs));
  }
}

int WriteRequest(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t timeoutMs, std::uint32_t start) {
  platform::DeviceBackend& devices = platform::Devices();
  const platform::Handle handle = PrinterLink::ActiveHandle();
  writtenCount = 0;
  const platform::StartResult issued = devices.Write(handle, bytes, count, writeOverlapped);
  if (issued.outcome == platform::RequestStart::Completed) {
    writtenCount = devices.Result(handle, writeOverlapped, false).bytes;
    return 0;
  }
  if (issued.outcome == platform::RequestStart::Refused) return Fail("write failed  -2", -2);
  if (timeoutMs != 0) {
    switch (PollRequest(handle, writeOverlapped, start, timeoutMs, writtenCount)) {
      case Poll::Complete: return 0;
      case Poll::Failed: return Fail("write failed (no timeout)  -3", -3);
      case Poll::TimedOut: return Fail("write timed out  -4", -4);
      case Poll::TimedOutWrapped: return Fail("write timed out  -5", -5);
    }
  }
  const platform::StateResult state = devices.Result(handle, writeOverlapped, true);
  if (state.state != platform::RequestState::Complete) return Fail("permanent write failure  -6", -6);
  writtenCount = state.bytes;
  return 0;
}

int ReadRequests(std::uint8_t* destination, std::size_t capacity, std::int32_t expectedCount,
                 std::int32_t& receivedCount, std::uint32_t timeoutMs, std::uint32_t start) {
  platform::DeviceBackend& devices = platform::Devices();
  const platform::Handle handle = PrinterLink::ActiveHandle();
  while (!doneFlag) {
    requestCount = 0;
    const platform::StartResult issued = devices.Read(handle, replyChunk, ReplyChunkSize, readOverlapped);
    if (issued.outcome == platform::RequestStart::Refused) return Fail("error issuing read -2", -2);
    if (issued.outcome == platform::RequestStart::Pending) {
      if (timeoutMs != 0) {
        switch (PollRequest(handle, readOverlapped, start, timeoutMs, requestCount)) {
          case Poll::Complete: break;
          case Poll::Failed: return Fail("error completing read -21", -2);
          case Poll::TimedOut: return Fail("read timed out -6", -6);
          case Poll::TimedOutWrapped: return Fail("read timed out -7", -7);
        }
      } else {
        const platform::StateResult state = devices.Result(handle, readOverlapped, true);
        if (state.state != platform::RequestState::Complete) return Fail("error completing read -21", -2);
        requestCount = state.bytes;
      }
    } else if (timeoutMs != 0) {
      switch (PollRequest(handle, readOverlapped, start, timeoutMs, requestCount)) {
        case Poll::Complete: break;
        case Poll::Failed: return Fail("read permanent failure  -5", -5);
        case Poll::TimedOut: return Fail("read timed out -6", -6);
        case Poll::TimedOutWrapped: return Fail("read timed out -7", -7);
      }
    } else {
      const platform::StateResult state = devices.Result(handle, readOverlapped, true);
      if (state.state != platform::RequestState::Complete) return Fail("read failed (no timeout) -8", -8);
      requestCount = state.bytes;
    }

    const std::uint32_t n = std::min(requestCount, ReplyChunkSize);
    const std::size_t room = capacity - static_cast<std::size_t>(receivedCount);
    const std::size_t stored = std::min<std::size_t>(n, room);
    if (stored != 0) std::memcpy(destination + receivedCount, replyChunk, stored);
    receivedCount += static_cast<std::int32_t>(stored);
    // Bytes beyond the caller's buffer are never stored: the reply is longer than it can take.
    if (stored < n) return Fail("reply too long -11", -11);
    if ((n >= 1 && replyChunk[n - 1] == Etx) || (expectedCount != 0 && receivedCount == expectedCount)) {
      doneFlag = true;
      break;
    }
    if (timeoutMs != 0) {
      const Elapsed elapsed = Since(start);
      if (elapsed.ms > timeoutMs) {
        return elapsed.wrapped ? Fail("read timed out -10", -10) : Fail("read timed out -9", -9);
      }
      // Nothing came: sleep until input arrives or the deadline's tick instead of asking again at once.
      if (n == 0) devices.WaitForActivity(handle, nullptr, UntilExpiry(elapsed.ms, timeoutMs));
    } else if (n == 0) {
      devices.WaitForActivity(handle, nullptr, platform::Infinite);
    }
  }
  return 0;
}

}  // namespace

int Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t timeoutMs) {
  DiscardLateReply();
  const std::uint32_t start = platform::TickCount();
  platform::DeviceBackend& devices = platform::Devices();
  writeOverlapped.event = devices.CreateCompletionEvent();
  if (writeOverlapped.event == platform::InvalidEvent) return Fail("error making write event  -1", -1);
  const int result = WriteRequest(bytes, count, timeoutMs, start);
  devices.CloseEvent(writeOverlapped.event);
  writeOverlapped.event = platform::InvalidEvent;
  return result;
}

int Read(std::uint8_t* destination, std::size_t capacity, std::int32_t expectedCount, std::int32_t& receivedCount,
         std::uint32_t timeoutMs) {
  const std::uint32_t start = platform::TickCount();
  doneFlag = false;
  requestCount = 0;
  receivedCount = 0;
  platform::DeviceBackend& devices = platform::Devices();
  readOverlapped.event = devices.CreateCompletionEvent();
  if (readOverlapped.event == platform::InvalidEvent) return Fail("error creating event", -1);
  const int result = ReadRequests(destination, capacity, expectedCount, receivedCount, timeoutMs, start);
  devices.CloseEvent(readOverlapped.event);
  readOverlapped.event = platform::InvalidEvent;
  if (IsTimeOut(result)) PrinterLink::detail::Link().lateReplyPossible = true;
  return result;
}

std::uint32_t DiscardInput(std::uint32_t quietMs, std::uint32_t limitMs, std::uint32_t awaitedBytes) {
  platform::DeviceBackend& devices = platform::Devices();
  const platform::Handle handle = PrinterLink::ActiveHandle();
  platform::Overlapped& overlapped = discardOverlapped;
  overlapped.event = devices.CreateCompletionEvent();
  if (overlapped.event == platform::InvalidEvent) return 0;
  const std::uint32_t start = platform::TickCount();
  std::uint32_t lastInput = start;
  std::uint32_t dropped = 0;
  // What has arrived already is always taken, however short the bounds.
  for (bool first = true;; first = false) {
    const std::uint32_t sinceInput = Since(lastInput).ms, sinceStart = Since(start).ms;
    const bool awaitedCame = dropped >= awaitedBytes;
    if (!first && ((awaitedCame && sinceInput >= quietMs) || sinceStart >= limitMs)) break;
    // Each wait ends when the line has been quiet long enough (once what is awaited came) or the limit
    // comes, whichever is first.
    std::uint32_t waitMs = sinceStart >= limitMs ? 0 : limitMs - sinceStart;
    if (awaitedCame) waitMs = std::min(waitMs, sinceInput >= quietMs ? 0 : quietMs - sinceInput);
    std::uint32_t bytes = 0;
    const platform::StartResult issued = devices.Read(handle, replyChunk, ReplyChunkSize, overlapped);
    if (issued.outcome == platform::RequestStart::Refused) break;
    if (issued.outcome == platform::RequestStart::Completed) {
      bytes = devices.Result(handle, overlapped, false).bytes;
    } else if (PollRequest(handle, overlapped, platform::TickCount(), waitMs > 0 ? waitMs - 1 : 0, bytes) !=
               Poll::Complete) {
      // PollRequest gives up once more than its limit has passed, that is after waitMs.
      break;  // quiet until the wait's end (the request is cancelled), or the device failed
    }
    if (bytes != 0) {
      dropped += bytes;
      lastInput = platform::TickCount();
    } else if (waitMs != 0) {
      devices.WaitForActivity(handle, nullptr, waitMs);
    }
  }
  devices.CloseEvent(overlapped.event);
  overlapped.event = platform::InvalidEvent;
  return dropped;
}

void DiscardLateReply() {
  auto& link = PrinterLink::detail::Link();
  if (!link.lateReplyPossible) return;
  link.lateReplyPossible = false;
  DiscardInput(LateReplyQuietMs, LateReplyLimitMs);
}

}  // namespace PortChannel
