// The fixed serial settings and time-outs of the printer's port.
#pragma once

#include "platform/serial_settings.h"

namespace PrinterLink::detail {

// 9600 baud, 8 data bits, no parity, one stop bit, RTS/CTS and DTR/DSR handshake; members the
// printer does not care about keep what the port reported.
void ApplyPrinterLineSettings(platform::SerialSettings& settings);

// Reads return at once with what has arrived; writes have no time-out of their own.
platform::SerialTimeouts PrinterTimeouts();

}  // namespace PrinterLink::detail
