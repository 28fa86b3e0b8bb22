// Opening and setting up the printer's serial port (COM1, or the port named by UsePort).
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "configurator/link/com1_settings.h"
#include "configurator/link/link_state.h"
#include "configurator/link/printer_link.h"
#include "dialogs/message_box.h"
#include "platform/device_backend.h"
#include "platform/port_names.h"

namespace PrinterLink {
namespace {

using detail::Link;

// The device the port name stands for, and where that name came from.
std::string DeviceDescription(const std::string& port) {
  const auto& link = Link();
  std::string path = platform::ResolveDeviceName(port);
  // A port named by UsePort is shown alone: Open skipped the USB search, so there is no fallback
  // to explain.
  if (!link.portOverride.empty()) return path;
  const char* named = std::getenv("KV5300_COM1");
  // A KV5300_COM1 that is set but empty counts as unset here.
  std::string origin = named && *named ? "COM1 from KV5300_COM1" : "COM1";
  origin += link.usbTrouble.empty() ? "; no USB printer found" : "; " + link.usbTrouble;
  return path + " (" + origin + ")";
}

void RecordFailure(const std::string& what, const std::string& port, int error) {
  std::string detail = what + " " + DeviceDescription(port);
  if (error != 0) detail += std::string(": ") + std::strerror(error);
  Link().openFailure = {detail, error};
}

// Ends a set-up that failed after the port was opened. errno is passed on before the box and the
// Close, since either may overwrite it, and the handle is reset so that Reset does not close it a
// second time.
int FailCom1(const char* message, const std::string& port) {
  auto& link = Link();
  RecordFailure("cannot set up", port, errno);
  dialogs::ShowAppBox(message);
  platform::Devices().Close(link.serialHandle);
  link.serialHandle = platform::InvalidHandle;
  return -1;
}

}  // namespace

// On success the open port stays in serialHandle for Open to make active; on failure serialHandle
// is InvalidHandle.
int OpenCom1() {
  auto& link = Link();
  platform::DeviceBackend& devices = platform::Devices();
  const std::string port = link.portOverride.empty() ? "COM1:" : link.portOverride;
  // Cleared so that an Open that fails without setting errno is recorded with 0, not with the
  // error of an earlier call.
  errno = 0;
  link.serialHandle = devices.Open(port, platform::OpenOptions{.exclusive = true, .discardInput = true});
  if (link.serialHandle == platform::InvalidHandle) {
    RecordFailure("cannot open", port, errno);
    dialogs::ShowAppBox("Error opening printer");
    return -1;
  }
  platform::SerialSettings settings;
  if (!devices.GetSerialSettings(link.serialHandle, settings)) return FailCom1("error getting DCB", port);
  detail::ApplyPrinterLineSettings(settings);
  // A refused write leaves the port as it was; the read-back below tells what it is.
  devices.SetSerialSettings(link.serialHandle, settings);
  if (!devices.GetSerialSettings(link.serialHandle, settings)) return FailCom1("error getting DCB after set", port);
  platform::SerialTimeouts timeouts;
  // The values read are replaced whole on the next line; this call matters only for its failure,
  // which ends the open.
  if (!devices.GetSerialTimeouts(link.serialHandle, timeouts)) return FailCom1("GetCommTimeouts failed", port);
  timeouts = detail::PrinterTimeouts();
  if (!devices.SetSerialTimeouts(link.serialHandle, timeouts)) return FailCom1("SetCommTimeouts failed", port);
  return 0;
}

}  // namespace PrinterLink
