// Serial settings and time-outs of the POSIX backend, mapped onto termios and the modem lines.
// What termios cannot hold (DSR flow control, the XON limits, the special characters) is kept with
// the handle and read back as it was given.
#include <sys/ioctl.h>

#include <cerrno>

#include "platform/posix_backend.h"
#include "platform/serial_mapping.h"
#include "platform/tty.h"

namespace platform {

bool PosixBackend::GetSerialSettings(Handle handle, SerialSettings& settings) {
  const std::lock_guard lock(mutex_);
  OpenDeviceState* device = Find(handle);
  if (!device || !device->isTty) {
    errno = device ? ENOTTY : EBADF;
    return false;
  }
  TtyLineSettings line;
  if (!ReadLineSettings(device->fd, line)) return false;
  int bits = 0;
  bool dtrRaised = true;
  const bool hasDtr = device->hasModemLines && GetModemLines(device->fd, bits);
  if (hasDtr) dtrRaised = (bits & TIOCM_DTR) != 0;
  settings = FromLineSettings(line, device->settings, hasDtr ? &dtrRaised : nullptr);
  return true;
}

bool PosixBackend::SetSerialSettings(Handle handle, const SerialSettings& settings) {
  const std::lock_guard lock(mutex_);
  OpenDeviceState* device = Find(handle);
  if (!device || !device->isTty) {
    errno = device ? ENOTTY : EBADF;
    return false;
  }
  TtyLineSettings line;
  if (!ToLineSettings(settings, line)) {
    errno = EINVAL;
    return false;
  }
  if (!ApplyLineSettings(device->fd, line)) return false;
  if (device->hasModemLines) {
    // DTR handshake has no Linux counterpart: the line stays raised while the port is open. A port
    // that has modem lines and cannot set them is failing (unplugged adapter): say so with its errno.
    if (!platform::SetModemLine(device->fd, TIOCM_DTR, settings.dtrControl != DtrControl::Disable)) return false;
    if (!line.rtsCtsFlow &&
        !platform::SetModemLine(device->fd, TIOCM_RTS, settings.rtsControl != RtsControl::Disable)) {
      return false;
    }
  }
  device->settings = settings;
  return true;
}

bool PosixBackend::GetSerialTimeouts(Handle handle, SerialTimeouts& timeouts) {
  const std::lock_guard lock(mutex_);
  OpenDeviceState* device = Find(handle);
  if (!device || !device->isTty) {
    errno = device ? ENOTTY : EBADF;
    return false;
  }
  timeouts = device->timeouts;
  return true;
}

bool PosixBackend::SetModemLine(Handle handle, ModemLine line, bool on) {
  const std::lock_guard lock(mutex_);
  OpenDeviceState* device = Find(handle);
  if (!device || !device->isTty) {
    errno = device ? ENOTTY : EBADF;
    return false;
  }
  return platform::SetModemLine(device->fd, line == ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS, on);
}

bool PosixBackend::RequestLowLatency(Handle handle) {
  const std::lock_guard lock(mutex_);
  OpenDeviceState* device = Find(handle);
  return device && device->isTty && platform::RequestLowLatency(device->fd);
}

bool PosixBackend::SetSerialTimeouts(Handle handle, const SerialTimeouts& timeouts) {
  const std::lock_guard lock(mutex_);
  OpenDeviceState* device = Find(handle);
  if (!device || !device->isTty) {
    errno = device ? ENOTTY : EBADF;
    return false;
  }
  device->timeouts = timeouts;
  return true;
}

}  // namespace platform
