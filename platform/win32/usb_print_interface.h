// The USB printer device interface class of Windows, GUID_DEVINTERFACE_USBPRINT.
#pragma once

#include <windows.h>

namespace platform {

// {28D78FAD-5A12-11D1-AE5B-0000F803A8C2}
inline constexpr GUID UsbPrintInterface{0x28d78fad, 0x5a12, 0x11d1, {0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2}};

}  // namespace platform
