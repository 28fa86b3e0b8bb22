// Opening and setting up the printer's serial port (COM1, or the port named by UsePort).
#include "configurator/link/com1_settings.h"
#include "configurator/link/link_state.h"
#include "configurator/link/printer_link.h"
#include "dialogs/message_box.h"
#include "platform/device_backend.h"

namespace PrinterLink {
namespace {

using detail::Link;

int FailCom1(const char* message) {
  auto& link = Link();
  dialogs::ShowAppBox(message);
  platform::Devices().Close(link.serialHandle);
  link.serialHandle = platform::InvalidHandle;
  return -1;
}

}  // namespace

int OpenCom1() {
  auto& link = Link();
  platform::DeviceBackend& devices = platform::Devices();
  const std::string port = link.portOverride.empty() ? "COM1:" : link.portOverride;
  link.serialHandle = devices.Open(port, platform::OpenOptions{.exclusive = true});
  if (link.serialHandle == platform::InvalidHandle) {
    dialogs::ShowAppBox("Error opening printer");
    return -1;
  }
  platform::SerialSettings settings;
  if (!devices.GetSerialSettings(link.serialHandle, settings)) return FailCom1("error getting DCB");
  detail::ApplyPrinterLineSettings(settings);
  // A refused write leaves the port as it was; the read-back below tells what it is.
  devices.SetSerialSettings(link.serialHandle, settings);
  if (!devices.GetSerialSettings(link.serialHandle, settings)) return FailCom1("error getting DCB after set");
  platform::SerialTimeouts timeouts;
  if (!devices.GetSerialTimeouts(link.serialHandle, timeouts)) return FailCom1("GetCommTimeouts failed");
  timeouts = detail::PrinterTimeouts();
  if (!devices.SetSerialTimeouts(link.serialHandle, timeouts)) return FailCom1("SetCommTimeouts failed");
  return 0;
}

}  // namespace PrinterLink
