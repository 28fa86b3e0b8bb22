// The link manager: which transport is online, the handles it holds, the handle of the operation in
// progress, and the device-change notification.
#include "configurator/link/printer_link.h"

#include <cerrno>

#include "configurator/link/link_state.h"
#include "dialogs/message_box.h"
#include "platform/device_backend.h"

namespace PrinterLink {
namespace detail {

LinkRecord& Link() {
  static LinkRecord record;
  return record;
}

}  // namespace detail

namespace {

using detail::Link;

void HandleDeviceChange() {
  switch (UpdateOnlineState()) {
    case LinkChange::CameOnline:
      dialogs::ShowWindowBox("Device Online", "WM_DEVICECHANGE", dialogs::BoxIcon::Information);
      break;
    case LinkChange::WentOffline:
      // The search that found no printer may have returned before closing the earlier handle.
      CloseUsbPrinter();
      dialogs::ShowWindowBox("Usb offline, assuming COM1:", "WM_DEVICECHANGE", dialogs::BoxIcon::Information);
      break;
    case LinkChange::None: break;
  }
}

// Ends the hold of an operation and runs the device change that arrived meanwhile.
void Release() {
  auto& link = Link();
  // Cleared before the handling, because its box can run a message loop: a change arriving then is
  // handled at once instead of waiting for another Close. Several changes during one hold lead to
  // a single handling.
  link.held = false;
  if (link.deviceChangePending) {
    link.deviceChangePending = false;
    HandleDeviceChange();
  }
}

}  // namespace

int Open() {
  auto& link = Link();
  // Held from here: a failure box of the serial set-up runs a message loop too.
  link.held = true;
  link.serialOpenForOperation = false;
  link.openFailure = {};
  link.usbTrouble.clear();
  if (link.portOverride.empty()) {
    UpdateOnlineState();
    if (link.state == LinkState::Online) {
      link.activeHandle = link.usbHandle;
      return 0;
    }
    if (link.usbOnly) {
      link.openFailure = link.usbTrouble.empty() ? OpenFailure{"no USB printer found", ENODEV}
                                                 : OpenFailure{link.usbTrouble, EIO};
      Release();
      return -1;
    }
  }
  if (OpenCom1() != 0) {
    Release();
    return -1;
  }
  link.activeHandle = link.serialHandle;
  link.serialOpenForOperation = true;
  return 0;
}

// The late reply is dropped first, while the handle is still open, and the hold ends last, since
// Release may search for the printer and show a box. After a USB operation there is no serial port
// to close.
void Close() {
  auto& link = Link();
  if (link.held) PortChannel::DiscardLateReply();
  if (link.serialOpenForOperation) {
    link.serialOpenForOperation = false;
    if (link.serialHandle != platform::InvalidHandle) platform::Devices().Close(link.serialHandle);
    link.serialHandle = platform::InvalidHandle;
  }
  if (link.held) Release();
}

// Each successful search reopens the USB printer, so usbHandle can change even when the result is
// None. From Initial, a search without a printer gives WentOffline once, then None.
LinkChange UpdateOnlineState() {
  auto& link = Link();
  if (FindUsbPrinter() == 1) {
    if (link.state != LinkState::Online) {
      link.state = LinkState::Online;
      return LinkChange::CameOnline;
    }
    return LinkChange::None;
  }
  const LinkChange change = link.state != LinkState::Offline ? LinkChange::WentOffline : LinkChange::None;
  link.state = LinkState::Offline;
  return change;
}

void CloseUsbPrinter() {
  auto& link = Link();
  if (link.usbHandle != platform::InvalidHandle) platform::Devices().Close(link.usbHandle);
  link.usbHandle = platform::InvalidHandle;
}

LinkState State() { return Link().state; }

void OnDeviceChange() {
  auto& link = Link();
  // Handling the change now could close the USB handle that activeHandle still refers to.
  if (link.held) {
    link.deviceChangePending = true;
    return;
  }
  HandleDeviceChange();
}

void UsePort(const std::string& path) { Link().portOverride = path; }

void UseUsbOnly(bool only) { Link().usbOnly = only; }

platform::Handle ActiveHandle() { return Link().activeHandle; }

const OpenFailure& LastOpenFailure() { return Link().openFailure; }

void Reset() {
  auto& link = Link();
  CloseUsbPrinter();
  if (link.serialHandle != platform::InvalidHandle) platform::Devices().Close(link.serialHandle);
  link = detail::LinkRecord{};
}

}  // namespace PrinterLink
