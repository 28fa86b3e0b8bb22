// Serial settings, time-outs and modem lines of the Win32 backend: the DCB and COMMTIMEOUTS as they
// are, EscapeCommFunction for DTR and RTS.
#include <cerrno>

#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_errors.h"

namespace platform {

// Carries serial settings, time-outs and modem line changes between the backend's own structs and
// the Win32 calls. ToDcb and FromDcb mirror each other member by member, so a setting added to one
// belongs in the other too. The Win32Backend methods share one path: take mutex_, look the handle
// up with FileOf, leave through NoSuchHandle if there is no file, then make the Win32 call and
// turn a refusal into FailWithLastError. The lock is held until return, so the file found stays
// under it for the whole call.
void ToDcb(const SerialSettings& s, DCB& dcb) {
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = s.baudRate;
  dcb.fBinary = s.binary;
  dcb.fParity = s.parityCheck;
  dcb.fOutxCtsFlow = s.outxCtsFlow;
  dcb.fOutxDsrFlow = s.outxDsrFlow;
  // The cast passes the number unchanged, so the enumerators must have the values the DCB uses.
  // The field is two bits wide: only 0..3 fit.
  dcb.fDtrControl = static_cast<DWORD>(s.dtrControl);
  dcb.fDsrSensitivity = s.dsrSensitivity;
  dcb.fTXContinueOnXoff = s.txContinueOnXoff;
  dcb.fOutX = s.outX;
  dcb.fInX = s.inX;
  dcb.fErrorChar = s.errorCharReplace;
  dcb.fNull = s.nullStrip;
  dcb.fRtsControl = static_cast<DWORD>(s.rtsControl);
  dcb.fAbortOnError = s.abortOnError;
  // Reserved bits are carried along too, so settings that were read and then written back give the
  // port what it reported.
  dcb.fDummy2 = s.otherFlags;
  dcb.wReserved = s.reserved;
  dcb.XonLim = s.xonLim;
  dcb.XoffLim = s.xoffLim;
  dcb.ByteSize = s.byteSize;
  dcb.Parity = s.parity;
  dcb.StopBits = s.stopBits;
  dcb.XonChar = s.xonChar;
  dcb.XoffChar = s.xoffChar;
  dcb.ErrorChar = s.errorChar;
  dcb.EofChar = s.eofChar;
  dcb.EvtChar = s.evtChar;
  dcb.wReserved1 = s.reserved1;
}

SerialSettings FromDcb(const DCB& dcb) {
  SerialSettings s;
  s.baudRate = dcb.BaudRate;
  s.binary = dcb.fBinary;
  s.parityCheck = dcb.fParity;
  s.outxCtsFlow = dcb.fOutxCtsFlow;
  s.outxDsrFlow = dcb.fOutxDsrFlow;
  s.dtrControl = static_cast<DtrControl>(dcb.fDtrControl);
  s.dsrSensitivity = dcb.fDsrSensitivity;
  s.txContinueOnXoff = dcb.fTXContinueOnXoff;
  s.outX = dcb.fOutX;
  s.inX = dcb.fInX;
  s.errorCharReplace = dcb.fErrorChar;
  s.nullStrip = dcb.fNull;
  s.rtsControl = static_cast<RtsControl>(dcb.fRtsControl);
  s.abortOnError = dcb.fAbortOnError;
  s.otherFlags = dcb.fDummy2;
  s.reserved = dcb.wReserved;
  s.xonLim = dcb.XonLim;
  s.xoffLim = dcb.XoffLim;
  s.byteSize = dcb.ByteSize;
  s.parity = dcb.Parity;
  s.stopBits = dcb.StopBits;
  s.xonChar = dcb.XonChar;
  s.xoffChar = dcb.XoffChar;
  s.errorChar = dcb.ErrorChar;
  s.eofChar = dcb.EofChar;
  s.evtChar = dcb.EvtChar;
  s.reserved1 = dcb.wReserved1;
  return s;
}

namespace {

// Returns false so that a caller can set errno and leave in one statement.
bool NoSuchHandle() {
  errno = EBADF;
  return false;
}

}  // namespace

bool Win32Backend::GetSerialSettings(Handle handle, SerialSettings& settings) {
  const std::lock_guard lock(mutex_);
  const HANDLE file = FileOf(handle);
  if (file == INVALID_HANDLE_VALUE) return NoSuchHandle();
  DCB dcb{};
  // GetCommState needs the length filled in before the call.
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(file, &dcb)) return FailWithLastError();
  // Reached only on success: after a failure the caller's settings are unchanged.
  settings = FromDcb(dcb);
  return true;
}

bool Win32Backend::SetSerialSettings(Handle handle, const SerialSettings& settings) {
  const std::lock_guard lock(mutex_);
  const HANDLE file = FileOf(handle);
  if (file == INVALID_HANDLE_VALUE) return NoSuchHandle();
  // The members SerialSettings does not name keep the port's values.
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(file, &dcb)) return FailWithLastError();
  ToDcb(settings, dcb);
  // FailWithLastError runs only when SetCommState returns zero, and directly after it, before
  // another call can replace the last error.
  return SetCommState(file, &dcb) || FailWithLastError();
}

bool Win32Backend::GetSerialTimeouts(Handle handle, SerialTimeouts& timeouts) {
  const std::lock_guard lock(mutex_);
  const HANDLE file = FileOf(handle);
  if (file == INVALID_HANDLE_VALUE) return NoSuchHandle();
  COMMTIMEOUTS t{};
  if (!GetCommTimeouts(file, &t)) return FailWithLastError();
  // Filled by position: the order here must follow the order of the members in SerialTimeouts.
  timeouts = {t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
              t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant};
  return true;
}

bool Win32Backend::SetSerialTimeouts(Handle handle, const SerialTimeouts& timeouts) {
  const std::lock_guard lock(mutex_);
  const HANDLE file = FileOf(handle);
  if (file == INVALID_HANDLE_VALUE) return NoSuchHandle();
  // Also by position, in the order of COMMTIMEOUTS. Win32 multiplies the multiplier by the bytes
  // requested and adds the constant: 2 and 50 give a 10-byte read 70 ms in total.
  COMMTIMEOUTS t{timeouts.readIntervalTimeout, timeouts.readTotalTimeoutMultiplier, timeouts.readTotalTimeoutConstant,
                 timeouts.writeTotalTimeoutMultiplier, timeouts.writeTotalTimeoutConstant};
  return SetCommTimeouts(file, &t) || FailWithLastError();
}

bool Win32Backend::SetModemLine(Handle handle, ModemLine line, bool on) {
  const std::lock_guard lock(mutex_);
  const HANDLE file = FileOf(handle);
  if (file == INVALID_HANDLE_VALUE) return NoSuchHandle();
  // A line other than Dtr is taken as RTS, so a new ModemLine value needs a case of its own here.
  const DWORD function = line == ModemLine::Dtr ? (on ? SETDTR : CLRDTR) : (on ? SETRTS : CLRRTS);
  return EscapeCommFunction(file, function) || FailWithLastError();
}

}  // namespace platform
