// Handles, completion events and requests shaped like overlapped I/O: a request is issued and then
// completes at once, stays pending, or is refused; its completion state is asked with or without
// waiting. Error numbers other than the two below are the backend's own (errno on POSIX).
#pragma once

#include <cstdint>

namespace platform {

using Handle = std::int32_t;
constexpr Handle InvalidHandle = -1;

using Event = std::int32_t;
constexpr Event InvalidEvent = -1;

constexpr std::uint32_t ErrorIoIncomplete = 996;
constexpr std::uint32_t ErrorIoPending = 997;

// A wait without limit.
constexpr std::uint32_t Infinite = 0xFFFFFFFFu;

// One request's record, reused by its owner for request after request. The offsets stay zero (the
// devices here are streams); the backend keeps its bookkeeping in `request`.
struct Overlapped {
  std::uint32_t offset = 0;
  std::uint32_t offsetHigh = 0;
  Event event = InvalidEvent;
  std::uint64_t request = 0;
};

enum class RequestStart { Completed, Pending, Refused };

struct StartResult {
  RequestStart outcome = RequestStart::Refused;
  std::uint32_t error = 0;  // set when refused; ErrorIoPending when pending
};

enum class RequestState { Complete, Incomplete, Failed };

struct StateResult {
  RequestState state = RequestState::Failed;
  std::uint32_t bytes = 0;  // set when complete
  std::uint32_t error = 0;  // ErrorIoIncomplete when incomplete, the reason when failed
};

struct OpenOptions {
  // No other open of the device may exist, and none is allowed while this one lasts.
  bool exclusive = false;
  // Input that already waits on the device (a late answer to a program that used it before) is dropped.
  bool discardInput = false;
};

}  // namespace platform
