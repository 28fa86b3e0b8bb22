// Reading a small file whole, taken only from a regular file: a device, a FIFO or a huge file would
// hold the caller's thread or fill its memory. Nothing is opened that was not a regular file when
// checked, the open never waits (for a FIFO swapped in after the check), and the read stops one byte
// past the limit, so a file that grew after the check is seen too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class RegularFileRead {
  Read,
  Failed,      // errno says why (missing, not allowed, a read error…)
  Folder,      // the path names a folder
  NotRegular,  // a device, a FIFO, a socket…
  TooLarge,    // more than the limit; size holds the size seen, 0 when the file grew while read
};

// Reads the file at path into bytes when it is a regular file of at most limit bytes.
RegularFileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes, std::uint64_t& size);

}  // namespace platform
