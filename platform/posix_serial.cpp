// Serial settings and time-outs of the POSIX backend, mapped onto termios and the modem lines.
// What termios cannot hold (DSR flow control, the XON limits, the special characters) is kept with
// the handle and read back as it was given.
#include <sys/ioctl.h>

#include <cerrno>

#include "platform/posix_backend.h"
#include "platform/tty.h"

namespace platform {

bool PosixBackend::GetSerialSettings(Handle handle, SerialSettings& settings) {
  OpenDeviceState* device = Find(handle);
  if (!device || !device->isTty) {
    errno = device ? ENOTTY : EBADF;
    return false;
  }
  TtyLineSettings line;
  if (!ReadLineSettings(device->fd, line)) return false;
  SerialSettings s = device->settings;
  s.baudRate = line.baud;
  s.byteSize = static_cast<std::uint8_t>(line.dataBits);
  s.parity = static_cast<std::uint8_t>(line.parity);
  if (!line.twoStopBits) {
    s.stopBits = OneStopBit;
  } else if (s.stopBits == OneStopBit) {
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
  int bits = 0;
  if (device->hasModemLines && GetModemLines(device->fd, bits) && (bits & TIOCM_DTR) == 0) {
    s.dtrControl = DtrControl::Disable;
  }
  settings = s;
  return true;
}

bool PosixBackend::SetSerialSettings(Handle handle, const SerialSettings& settings) {
  OpenDeviceState* device = Find(handle);
  if (!device || !device->isTty) {
    errno = device ? ENOTTY : EBADF;
    return false;
  }
  if (settings.byteSize < 5 || settings.byteSize > 8 || settings.parity > SpaceParity ||
      settings.stopBits > TwoStopBits) {
    errno = EINVAL;
    return false;
  }
  TtyLineSettings line;
  line.baud = settings.baudRate;
  line.dataBits = settings.byteSize;
  line.parity = static_cast<TtyParity>(settings.parity);
  line.twoStopBits = settings.stopBits != OneStopBit;
  // CRTSCTS couples both directions: RTS handshake on input, CTS gating on output.
  line.rtsCtsFlow = settings.outxCtsFlow || settings.rtsControl == RtsControl::Handshake;
  line.xonXoffOutput = settings.outX;
  line.xonXoffInput = settings.inX;
  if (!ApplyLineSettings(device->fd, line)) return false;
  if (device->hasModemLines) {
    // DTR handshake has no Linux counterpart: the line stays raised while the port is open.
    SetModemLine(device->fd, TIOCM_DTR, settings.dtrControl != DtrControl::Disable);
    if (!line.rtsCtsFlow) SetModemLine(device->fd, TIOCM_RTS, settings.rtsControl != RtsControl::Disable);
  }
  device->settings = settings;
  return true;
}

bool PosixBackend::GetSerialTimeouts(Handle handle, SerialTimeouts& timeouts) {
  OpenDeviceState* device = Find(handle);
  if (!device || !device->isTty) {
    errno = device ? ENOTTY : EBADF;
    return false;
  }
  timeouts = device->timeouts;
  return true;
}

bool PosixBackend::SetSerialTimeouts(Handle handle, const SerialTimeouts& timeouts) {
  OpenDeviceState* device = Find(handle);
  if (!device || !device->isTty) {
    errno = device ? ENOTTY : EBADF;
    return false;
  }
  device->timeouts = timeouts;
  return true;
}

}  // namespace platform
