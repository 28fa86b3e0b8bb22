// Sector maps of the KV5310 (256 kB) and KV5320 (512 kB, bootloader on top) controllers.
#include "isp/target_model.h"

#include "isp/model_codes.h"

namespace isp {
namespace {

// Builds the two fixed sector maps and looks addresses up in them. MakeModel appends runs of equal
// sectors through AddSectors, which numbers each by its position in the vector, so runs must be
// added in ascending address order. FindModel builds both models on its first call and hands out
// pointers to statics, which callers must not free.
void AddSectors(std::vector<Sector>& sectors, int count, std::uint32_t start, std::uint32_t size) {
  for (int i = 0; i < count; ++i) {
    sectors.push_back({static_cast<int>(sectors.size()), start + static_cast<std::uint32_t>(i) * size, size});
  }
}

TargetModel MakeModel(std::int32_t code) {
  TargetModel m{code, ModelName(code), 0, 0, {}};
  AddSectors(m.sectors, 8, 0x0, 0x1000);
  if (code == ModelKV5310) {
    m.partId = 196387;
    AddSectors(m.sectors, 7, 0x8000, 0x8000);
    m.usableEnd = 0x40000;
  } else {
    m.partId = 196389;
    AddSectors(m.sectors, 14, 0x8000, 0x8000);
    // Sectors 22 to 26: the 14 before them end at 0x8000 + 14 * 0x8000 = 0x78000.
    AddSectors(m.sectors, 5, 0x78000, 0x1000);
    m.usableEnd = 0x7D000;
  }
  return m;
}

}  // namespace

std::optional<Sector> TargetModel::SectorAt(std::uint32_t address) const {
  for (const Sector& s : sectors) {
    if (address >= s.start && address - s.start < s.size) return s;
  }
  return std::nullopt;
}

const TargetModel* FindModel(std::int32_t modelCode) {
  static const TargetModel kv5310 = MakeModel(ModelKV5310);
  static const TargetModel kv5320 = MakeModel(ModelKV5320);
  if (modelCode == ModelKV5310) return &kv5310;
  if (modelCode == ModelKV5320) return &kv5320;
  return nullptr;
}

}  // namespace isp
