// The journal's check before a station's first unit.
#include "cli/station/station_journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_access.h"

bool JournalWritable(const std::string& path, std::string& problem) {
  if (std::FILE* file = platform::OpenFile(path, "ab")) {
    std::fclose(file);
    return true;
  }
  if (errno == ENOENT) return true;
  problem = "the record journal cannot be written: " + path + ": " + std::strerror(errno);
  return false;
}
