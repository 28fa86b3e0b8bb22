// The link's process-wide state, shared by the link manager and the port channel of this folder.
#pragma once

#include <string>

#include "configurator/link/printer_link.h"
#include "platform/device_io.h"

namespace PrinterLink::detail {

// Room for a device path with its NUL; a longer path is treated as no printer, never cut short.
constexpr std::size_t DevicePathSize = 2048;
constexpr std::size_t PropertySize = 2048;

struct LinkRecord {
  platform::Handle usbHandle = platform::InvalidHandle;
  platform::Handle serialHandle = platform::InvalidHandle;
  platform::Handle activeHandle = platform::InvalidHandle;
  bool serialOpenForOperation = false;
  LinkState state = LinkState::Initial;
  char usbDevicePath[DevicePathSize] = {};
  char driverKey[PropertySize] = {};
  char location[PropertySize] = {};
  // Between Open and Close the link is held; a device change then waits for Close.
  bool held = false;
  bool deviceChangePending = false;
  std::string portOverride;  // set by UsePort
  bool usbOnly = false;      // set by UseUsbOnly
  // A read timed out: its reply may still come and must be dropped before the next write or Close.
  bool lateReplyPossible = false;
  OpenFailure openFailure;  // of the latest Open; empty when it succeeded
  std::string usbTrouble;   // why the USB printer that discovery found could not be opened
};

LinkRecord& Link();

}  // namespace PrinterLink::detail
