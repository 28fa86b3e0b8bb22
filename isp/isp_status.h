// The library's status codes and the way each kind of failure maps to them per call.
#pragma once

#include <cstdint>

namespace isp {

constexpr std::int32_t StatusSuccess = 1;
constexpr std::int32_t StatusPortError = -2;
constexpr std::int32_t StatusNoSync = -3;
constexpr std::int32_t StatusInvalidParameters = -5;
constexpr std::int32_t StatusNotConnected = -7;
constexpr std::int32_t StatusProgrammingError = -10;
constexpr std::int32_t StatusHexChecksum = -11;
constexpr std::int32_t StatusFillingMemory = -14;
constexpr std::int32_t StatusHexUnopenable = -15;
constexpr std::int32_t StatusVerifyFailed = -17;
constexpr std::int32_t StatusInvalidCommand = -18;
constexpr std::int32_t StatusNoMemory = -19;
constexpr std::int32_t StatusCancelled = -20;

// The four calls that report a status.
enum class Call { Connect, Erase, Program, Verify };

// What went wrong, independent of the call it went wrong in.
enum class Failure {
  PortUnusable,  // cannot open or set up the port
  LineLost,      // the port fails or the target stops answering after connect
  NoSync,        // no "Synchronized" after all tries
  BadArgument,   // model, baud, port or part id; data outside the flash
  NotConnected,
  Refused,  // the target answered a command with a non-zero code
  HexMalformed,
  HexUnopenable,
  ReadBackDiffers,
  NoMemory,
  Cancelled,
};

// The status a failure has in a call; the same failure reads differently per call (a lost line is
// "not connected" while erasing or programming but a port error while verifying).
std::int32_t StatusOf(Call call, Failure failure);

}  // namespace isp
