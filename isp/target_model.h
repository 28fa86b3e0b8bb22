// The two printer controllers: part id, flash size and sector map.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace isp {

struct Sector {
  int number;
  std::uint32_t start;
  std::uint32_t size;
};

struct TargetModel {
  std::int32_t modelCode;
  const char* name;  // "KV5310", "KV5320"
  std::uint32_t partId;
  std::uint32_t usableEnd;  // one past the last byte the host may erase or write
  std::vector<Sector> sectors;

  // The sector holding an address; nothing outside the usable flash.
  std::optional<Sector> SectorAt(std::uint32_t address) const;
};

// Nothing for a model code other than 1023 (KV5310) or 1024 (KV5320).
const TargetModel* FindModel(std::int32_t modelCode);

constexpr std::uint32_t RamStagingAddress = 0x40000200;
constexpr std::uint32_t CopyChunk = 4096;
constexpr std::uint32_t PageBytes = 256;  // copies start on a page and cover whole pages
constexpr std::int32_t CrystalKhzDefault = 12000;
constexpr std::uint32_t UnlockCode = 23130;
// While the bootloader runs, the first 64 bytes of flash read as its own vectors.
constexpr std::uint32_t RemappedBytes = 0x40;

}  // namespace isp
