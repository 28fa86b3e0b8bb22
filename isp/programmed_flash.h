// What one connection has programmed into the flash, byte by byte as it was programmed, so that a
// sector that a later erase of the same connection clears gets those bytes back: files of one run may
// share a sector (firmware and fonts in sector 0, say), and the second file's erase would otherwise
// wipe the first file, programmed and verified just before. The erase marks the sector's bytes as
// waiting, the next program writes them again together with its own file, and the verify after it
// checks them with the file.
#pragma once

#include <cstdint>
#include <vector>

#include "isp/hex_image.h"
#include "isp/target_model.h"

namespace isp {

class ProgrammedFlash {
 public:
  // Ready to keep the bytes of the model's flash; false when the memory cannot be had.
  bool Prepare(const TargetModel& model);
  // Forgets everything (a new connection knows nothing of the flash).
  void Clear();

  // The sector has been erased: what it held of the programmed bytes now waits to be written again.
  void SectorErased(const Sector& sector);
  // Adds to `image` the bytes that wait to be written again, where the image gives none itself, and
  // returns the sectors they lie in, ascending.
  std::vector<int> AddWaiting(HexImage& image) const;
  // Adds to `image` the programmed bytes of `sectors`, where the image gives none itself: what a
  // program that wrote them back with the image's file has to verify.
  void AddHeld(HexImage& image, const std::vector<int>& sectors) const;
  // `image` has been programmed whole, the waiting bytes with it: the flash holds its bytes now.
  void Programmed(const HexImage& image);

 private:
  void AddSector(HexImage& image, const Sector& sector) const;

  const TargetModel* model_ = nullptr;
  HexImage kept_;
  std::vector<bool> waiting_;  // per sector
};

}  // namespace isp
