// The working folder on POSIX: getcwd.
#include <unistd.h>

#include <vector>

#include "platform/current_folder.h"

namespace platform {

std::string CurrentFolder() {
  std::vector<char> folder(4096);
  if (!::getcwd(folder.data(), folder.size())) return {};
  return folder.data();
}

}  // namespace platform
