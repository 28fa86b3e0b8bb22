// Failure kinds mapped onto the status codes that the flash tool names for each call.
#include "isp/isp_status.h"

namespace isp {

// Chooses by failure first and looks at the call only for LineLost, BadArgument and Refused.
// Refused, for example, is StatusProgrammingError while programming and StatusInvalidCommand in
// the other calls.
std::int32_t StatusOf(Call call, Failure failure) {
  switch (failure) {
    case Failure::PortUnusable: return StatusPortError;
    case Failure::LineLost:
      if (call == Call::Connect) return StatusNoSync;
      return call == Call::Verify ? StatusPortError : StatusNotConnected;
    case Failure::NoSync: return StatusNoSync;
    case Failure::BadArgument: return call == Call::Program ? StatusFillingMemory : StatusInvalidParameters;
    case Failure::NotConnected: return StatusNotConnected;
    case Failure::Refused: return call == Call::Program ? StatusProgrammingError : StatusInvalidCommand;
    case Failure::HexMalformed: return StatusHexChecksum;
    case Failure::HexUnopenable: return StatusHexUnopenable;
    case Failure::ReadBackDiffers: return StatusVerifyFailed;
    case Failure::NoMemory: return StatusNoMemory;
    case Failure::Cancelled: return StatusCancelled;
  }
  // Every named failure returns inside the switch, so only a value outside the enumeration gets
  // here.
  return StatusInvalidParameters;
}

}  // namespace isp
