// Serial settings on termios.
#include "platform/serial_mapping.h"

namespace platform {

// Converts serial settings to line settings and back. ToLineSettings checks the ranges before it
// touches line, so a refusal leaves line unchanged. FromLineSettings starts from the settings last
// given and overwrites what the line reports, so the rest reads back as given.
bool ToLineSettings(const SerialSettings& s, TtyLineSettings& line) {
  if (s.byteSize < 5 || s.byteSize > 8 || s.parity > SpaceParity || s.stopBits > TwoStopBits) return false;
  line.baud = s.baudRate;
  line.dataBits = s.byteSize;
  line.parity = static_cast<TtyParity>(s.parity);
  line.twoStopBits = s.stopBits != OneStopBit;  // termios has no 1.5: the longer gap
  // CRTSCTS couples both directions: RTS handshake on input, CTS gating on output.
  line.rtsCtsFlow = s.outxCtsFlow || s.rtsControl == RtsControl::Handshake;
  line.xonXoffOutput = s.outX;
  line.xonXoffInput = s.inX;
  return true;
}

SerialSettings FromLineSettings(const TtyLineSettings& line, const SerialSettings& given, const bool* dtrRaised) {
  SerialSettings s = given;
  s.baudRate = line.baud;
  s.byteSize = static_cast<std::uint8_t>(line.dataBits);
  s.parity = static_cast<std::uint8_t>(line.parity);
  if (!line.twoStopBits) {
    s.stopBits = OneStopBit;
  } else if (s.stopBits == OneStopBit) {
    // Two stop bits on the line keep a given OneAndHalfStopBits, which ToLineSettings sends as
    // two; only a given OneStopBit is corrected.
    s.stopBits = TwoStopBits;
  }
  s.outxCtsFlow = line.rtsCtsFlow;
  if (line.rtsCtsFlow) {
    s.rtsControl = RtsControl::Handshake;
  } else if (s.rtsControl == RtsControl::Handshake) {
    s.rtsControl = RtsControl::Enable;
  }
  s.outX = line.xonXoffOutput;
  s.inX = line.xonXoffInput;
  // A raised line keeps the given dtrControl, Handshake included.
  if (dtrRaised && !*dtrRaised) s.dtrControl = DtrControl::Disable;
  return s;
}

}  // namespace platform
