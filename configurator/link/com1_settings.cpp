// The fixed serial settings of the printer's port.
#include "configurator/link/com1_settings.h"

namespace PrinterLink::detail {

void ApplyPrinterLineSettings(platform::SerialSettings& s) {
  s.baudRate = 9600;
  s.byteSize = 8;
  s.parity = platform::NoParity;
  s.stopBits = platform::OneStopBit;
  s.binary = true;
  s.parityCheck = false;
  s.outxCtsFlow = true;
  s.outxDsrFlow = true;
  s.dtrControl = platform::DtrControl::Handshake;
  s.dsrSensitivity = false;
  s.txContinueOnXoff = false;
  s.outX = false;
  s.inX = false;
  s.errorCharReplace = false;
  // If this were true, zero bytes would be dropped from replies and a Read that counts to
  // expectedCount would come up short.
  s.nullStrip = false;
  s.rtsControl = platform::RtsControl::Handshake;
  s.abortOnError = false;
  s.reserved = 0;
  s.xonLim = 800;
  s.xoffLim = 200;
  s.xonChar = 0x11;
  s.xoffChar = 0x13;
  s.errorChar = 0;
  s.eofChar = 0;
  s.evtChar = 0;
  s.reserved1 = 0;
}

// MaxDword followed by zeros lets a read complete with no bytes, so PortChannel keeps the deadline
// itself and sleeps in WaitForActivity between empty reads.
platform::SerialTimeouts PrinterTimeouts() { return {platform::MaxDword, 0, 0, 0, 0}; }

}  // namespace PrinterLink::detail
