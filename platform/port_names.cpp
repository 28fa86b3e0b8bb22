// COM port names mapped onto device paths.
#include "platform/port_names.h"

#include <cstdlib>

namespace platform {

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

std::string ResolveDeviceName(const std::string& name) {
  std::string n = name;
  if (!n.empty() && n.back() == ':') n.pop_back();
  if (n.size() == 4 && (n.compare(0, 3, "COM") == 0 || n.compare(0, 3, "com") == 0) && n[3] >= '1' && n[3] <= '4') {
    return *ComPortPath(n[3] - '0');
  }
  return name;
}

}  // namespace platform
