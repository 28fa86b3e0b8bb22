// How serial settings map onto the termios line settings: what a port is given, and what its
// settings read back as, given what it was last given.
#pragma once

#include "platform/serial_settings.h"
#include "platform/tty.h"

namespace platform {

// False when termios cannot express the settings (data bits, parity or stop bits out of range).
bool ToLineSettings(const SerialSettings& settings, TtyLineSettings& line);

// The settings as the port holds them: the line's values over what it was last given. dtrRaised is
// the DTR line where the port has modem lines.
SerialSettings FromLineSettings(const TtyLineSettings& line, const SerialSettings& given, const bool* dtrRaised);

}  // namespace platform
