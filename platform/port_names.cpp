// COM port names mapped onto device paths.
#include "platform/port_names.h"

#include <cstdlib>

namespace platform {

// Turns COM port names into device paths. ComNumber parses the name for both ResolveDeviceName and
// NamesDevice. On POSIX the environment is read at each call and wins over the default, so COM1
// becomes /dev/ttyS0 while KV5300_COM1 is unset or empty.
std::optional<std::string> ComPortPath(int number) {
  if (number < 1 || number > 4) return std::nullopt;
#ifdef _WIN32
  return "\\\\.\\COM" + std::to_string(number);
#else
  const std::string variable = "KV5300_COM" + std::to_string(number);
  if (const char* value = std::getenv(variable.c_str()); value && *value) return std::string(value);
  return "/dev/ttyS" + std::to_string(number - 1);
#endif
}

namespace {

// n of "COMn" or "COMn:" ("com" too), 1 to 255; 0 for any other name.
int ComNumber(const std::string& name) {
  std::string n = name;
  if (!n.empty() && n.back() == ':') n.pop_back();
  // With the colon gone, three letters and one to three digits must remain, so number stays within
  // 999 and cannot overflow.
  if (n.size() < 4 || n.size() > 6) return 0;
  if (n.compare(0, 3, "COM") != 0 && n.compare(0, 3, "com") != 0) return 0;
  if (n[3] == '0') return 0;
  int number = 0;
  for (std::size_t i = 3; i < n.size(); ++i) {
    if (n[i] < '0' || n[i] > '9') return 0;
    number = number * 10 + (n[i] - '0');
  }
  return number <= 255 ? number : 0;
}

}  // namespace

std::string ResolveDeviceName(const std::string& name) {
  const int number = ComNumber(name);
#ifdef _WIN32
  if (number > 0) return "\\\\.\\COM" + std::to_string(number);
#else
  // The same range as ComPortPath accepts, so the optional holds a value here; COM5 is returned as
  // given.
  if (number >= 1 && number <= 4) return *ComPortPath(number);
#endif
  return name;
}

bool NamesDevice(const std::string& name) {
#ifdef _WIN32
  return name.find_first_of("/\\") != std::string::npos || ComNumber(name) > 0;
#else
  return name.find('/') != std::string::npos;
#endif
}

}  // namespace platform
