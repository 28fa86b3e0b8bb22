// The platform's device namespace for serial ports: "COM1:" … "COM4:" (also "COM1" … "COM4"). Windows
// has its own: there "COMn" is the device \\.\COMn.
#pragma once

#include <optional>
#include <string>

namespace platform {

// KV5300_COMn when set and not empty, else /dev/ttyS(n-1); on Windows \\.\COMn. Nothing for a number
// outside 1..4.
std::optional<std::string> ComPortPath(int number);

// Resolves a port name as a device open would: "COMn:"/"COMn" through ComPortPath, anything else
// taken as a path. On Windows every COM number (COM1 … COM255) is \\.\COMn.
std::string ResolveDeviceName(const std::string& name);

// Whether a port argument names a device itself rather than giving a COM number: a path (with a '/';
// on Windows also with a '\', as \\.\COM12), and on Windows "COMn" or "COMn:" of any number.
bool NamesDevice(const std::string& name);

}  // namespace platform
