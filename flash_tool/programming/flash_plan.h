// The files of a programming run, read and checked before any port is opened, by the flash tool window
// and by kv5300 flash alike: what each file's run will report (sectors erased, chunks programmed and
// verified).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FlashFilePlan {
  std::string label;  // "firmware", "fonts", "headers"
  std::string path;
  std::vector<std::uint32_t> sectors;       // erase reports, in order
  std::vector<std::uint32_t> sectorStarts;  // the flash address of each of them
  std::vector<std::uint32_t> chunks;        // program and verify reports, in order (with earlier
                                            // files' bytes that this file's erase clears)
  std::uint32_t dataBytes = 0;              // bytes the file gives
};

// What a run that stops at a bad file says after the file's own detail.
inline constexpr const char* TextHexCheckFailed = "HEX file refused - nothing was erased or programmed";

struct NamedFile {
  std::string label;
  std::string path;
};

// Reads every file for the model, in order. False at the first file that is not a regular file (a
// folder, FIFO or device is refused without being opened), cannot be read, has a bad record or
// checksum, lies outside the model's flash, or gives no data; `error` names the file (its label, its
// path, the line) and what is wrong, and `status` is what the library would answer while erasing it.
// False too, with status -5, for a file that gives a byte another value than an earlier file of the
// run: `error` names both files, the address and its sector. Files that share a sector without such
// a byte are planned as the library programs them: the later file's erase clears the earlier one's
// bytes there, and its program writes them again in its own chunks.
bool PlanFlashFiles(const std::vector<NamedFile>& files, std::int32_t modelCode, std::vector<FlashFilePlan>& plans,
                    std::string& error, std::int32_t& status);
