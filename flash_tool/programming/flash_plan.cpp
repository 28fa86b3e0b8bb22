// Reading and checking the files of a programming run.
#include "flash_tool/programming/flash_plan.h"

#include <cstdio>
#include <optional>

#include "isp/hex_image.h"
#include "isp/isp_status.h"
#include "isp/programmed_flash.h"
#include "isp/programming_session.h"
#include "isp/target_model.h"

namespace {

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// The bytes the files of a run give, raw as in the files, and which file gave each.
class RunBytes {
 public:
  bool Prepare(std::uint32_t limit) {
    owner_.assign(limit, 0);
    return given_.Allocate(limit);
  }
  // Empty when `image` gives no byte that an earlier file gives another value; else the first such address.
  std::optional<std::uint32_t> Conflict(const isp::HexImage& image) const {
    for (std::uint32_t a = image.Lowest(); a < image.End(); ++a) {
      if (image.Given(a) && given_.Given(a) && given_.At(a) != image.At(a)) return a;
    }
    return std::nullopt;
  }
  void Add(const isp::HexImage& image, std::size_t index) {
    for (std::uint32_t a = image.Lowest(); a < image.End(); ++a) {
      if (!image.Given(a) || given_.Given(a)) continue;
      given_.Set(a, image.At(a));
      owner_[a] = static_cast<std::uint8_t>(index);
    }
  }
  std::uint8_t At(std::uint32_t address) const { return given_.At(address); }
  std::size_t Owner(std::uint32_t address) const { return owner_[address]; }

 private:
  isp::HexImage given_;
  std::vector<std::uint8_t> owner_;  // files of a run: at most three
};

}  // namespace

bool PlanFlashFiles(const std::vector<NamedFile>& files, std::int32_t modelCode, std::vector<FlashFilePlan>& plans,
                    std::string& error, std::int32_t& status) {
  plans.clear();
  const isp::TargetModel* model = isp::FindModel(modelCode);
  if (!model) {
    error = "unknown model code " + std::to_string(modelCode);
    status = isp::StatusInvalidParameters;
    return false;
  }
  // The run as the library will make it: a file's erase clears what earlier files put in its sectors,
  // and its program writes that again with it, in the chunks that its reports will name.
  RunBytes run;
  isp::ProgrammedFlash programmed;
  if (!run.Prepare(model->usableEnd) || !programmed.Prepare(*model)) {
    error = "no memory to check the files of the run";
    status = isp::StatusNoMemory;
    return false;
  }
  for (std::size_t index = 0; index < files.size(); ++index) {
    const NamedFile& file = files[index];
    isp::HexImage image;
    const isp::HexResult read = isp::ReadHexFile(file.path, model->usableEnd, image);
    if (read.error != isp::HexError::None) {
      error = file.label + " file " + read.detail;
      switch (read.error) {
        case isp::HexError::Unopenable: status = isp::StatusHexUnopenable; break;
        case isp::HexError::OutsideFlash: status = isp::StatusInvalidParameters; break;
        case isp::HexError::NoMemory: status = isp::StatusNoMemory; break;
        default: status = isp::StatusHexChecksum; break;
      }
      if (read.error == isp::HexError::OutsideFlash) error += " of the " + std::string(model->name);
      return false;
    }
    if (image.Empty()) {
      error = file.label + " file " + file.path + " has no data records: nothing to program";
      status = isp::StatusHexChecksum;
      return false;
    }
    // Programmed one after the other, the later file would leave the flash without the earlier one's byte.
    if (const std::optional<std::uint32_t> at = run.Conflict(image)) {
      const NamedFile& earlier = files[run.Owner(*at)];
      error = file.label + " file " + file.path + " gives " + Hex(image.At(*at), 2) + " at " + Hex(*at, 1) +
              ", where the " + earlier.label + " file " + earlier.path + " gives " + Hex(run.At(*at), 2) + " (sector " +
              std::to_string(model->SectorAt(*at)->number) + "): one run cannot program both; correct one of the files";
      status = isp::StatusInvalidParameters;
      return false;
    }
    run.Add(image, index);
    FlashFilePlan plan{file.label, file.path, {}, {}, {}, 0};
    for (std::uint32_t a = image.Lowest(); a < image.End(); ++a) plan.dataBytes += image.Given(a) ? 1 : 0;
    for (int s : isp::PlanSectors(image, *model)) {
      const isp::Sector& sector = model->sectors[static_cast<std::size_t>(s)];
      plan.sectors.push_back(static_cast<std::uint32_t>(s));
      plan.sectorStarts.push_back(sector.start);
      programmed.SectorErased(sector);
    }
    programmed.AddWaiting(image);
    if (image.Touches(0, 0x20)) isp::FixVectorChecksum(image);
    for (const isp::Chunk& c : isp::PlanChunks(image)) plan.chunks.push_back(c.address);
    programmed.Programmed(image);
    plans.push_back(std::move(plan));
  }
  return true;
}
