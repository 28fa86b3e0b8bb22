// Reading and checking the files of a programming run.
#include "flash_tool/programming/flash_plan.h"

#include <cerrno>
#include <cstring>

#include "isp/hex_image.h"
#include "isp/isp_status.h"
#include "isp/programming_session.h"
#include "isp/target_model.h"
#include "platform/file_access.h"

namespace {

// Only a regular file is read: opening a FIFO waits for a writer, and a device may never end. Empty
// when `path` names one; else why it is refused.
std::string NotARegularFile(const std::string& path) {
  platform::FileKind kind = platform::FileKind::Other;
  if (!platform::KindOfFile(path, kind)) return "cannot open " + path + ": " + std::strerror(errno);
  const char* named = nullptr;
  switch (kind) {
    case platform::FileKind::Regular: return {};
    case platform::FileKind::Folder: named = "a folder"; break;
    case platform::FileKind::Fifo: named = "a FIFO"; break;
    case platform::FileKind::Device: named = "a device"; break;
    case platform::FileKind::Socket: named = "a socket"; break;
    case platform::FileKind::Other: named = "a special file"; break;
  }
  return path + " is " + named + ", not a HEX file";
}

}  // namespace

// Files are checked in order and the first bad one ends the run. The plans of the files before it
// stay in plans, so callers must go by the return value.
bool PlanFlashFiles(const std::vector<NamedFile>& files, std::int32_t modelCode, std::vector<FlashFilePlan>& plans,
                    std::string& error, std::int32_t& status) {
  plans.clear();
  const isp::TargetModel* model = isp::FindModel(modelCode);
  if (!model) {
    error = "unknown model code " + std::to_string(modelCode);
    status = isp::StatusInvalidParameters;
    return false;
  }
  for (const NamedFile& file : files) {
    if (const std::string refused = NotARegularFile(file.path); !refused.empty()) {
      error = file.label + " file " + refused;
      status = isp::StatusHexUnopenable;
      return false;
    }
    isp::HexImage image;
    // The model's usableEnd is the limit handed to the reader, so the same file can pass for one
    // model and be refused for another.
    const isp::HexResult read = isp::ReadHexFile(file.path, model->usableEnd, image);
    if (read.error != isp::HexError::None) {
      error = file.label + " file " + read.detail;
      switch (read.error) {
        case isp::HexError::Unopenable: status = isp::StatusHexUnopenable; break;
        case isp::HexError::OutsideFlash: status = isp::StatusInvalidParameters; break;
        case isp::HexError::NoMemory: status = isp::StatusNoMemory; break;
        // Every remaining read error shares the checksum status; only the text in error tells them
        // apart.
        default: status = isp::StatusHexChecksum; break;
      }
      if (read.error == isp::HexError::OutsideFlash) error += " of the " + std::string(model->name);
      return false;
    }
    // A file holding just an end-of-file record reads without error but has nothing to program.
    // Stopping here also means Lowest and End are asked only of an image with data.
    if (image.Empty()) {
      error = file.label + " file " + file.path + " has no data records: nothing to program";
      status = isp::StatusHexChecksum;
      return false;
    }
    FlashFilePlan plan{file.label, file.path, {}, {}, {}, 0};
    // Both lists grow together, so sectorStarts[i] is the address of sectors[i]; s is an index
    // into the model's sector table.
    for (int s : isp::PlanSectors(image, *model)) {
      plan.sectors.push_back(static_cast<std::uint32_t>(s));
      plan.sectorStarts.push_back(model->sectors[static_cast<std::size_t>(s)].start);
    }
    for (const isp::Chunk& c : isp::PlanChunks(image)) plan.chunks.push_back(c.address);
    // End is exclusive, and gaps between records are walked but not counted: data at 0x8000 to
    // 0x800F and 0x8020 to 0x802F visits 48 addresses and gives 32 bytes.
    for (std::uint32_t a = image.Lowest(); a < image.End(); ++a) plan.dataBytes += image.Given(a) ? 1 : 0;
    plans.push_back(std::move(plan));
  }
  return true;
}
