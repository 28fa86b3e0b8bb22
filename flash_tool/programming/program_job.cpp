// The job's path buffers.
#include "flash_tool/programming/program_job.h"

#include <cstring>

bool CopyJobPath(const std::string& path, char (&into)[JobPathSize]) {
  // With >=, the NUL still fits: 999 characters and the NUL fill 1000 bytes.
  if (path.size() >= JobPathSize) return false;
  std::memcpy(into, path.data(), path.size());
  into[path.size()] = '\0';
  return true;
}
