// The bytes a connection has programmed, kept to be written again after an erase.
#include "isp/programmed_flash.h"

#include <algorithm>

namespace isp {

bool ProgrammedFlash::Prepare(const TargetModel& model) {
  if (model_ == &model && kept_.Limit() == model.usableEnd) return true;
  Clear();
  if (!kept_.Allocate(model.usableEnd)) return false;
  model_ = &model;
  waiting_.assign(model.sectors.size(), false);
  return true;
}

void ProgrammedFlash::Clear() {
  kept_ = HexImage();
  model_ = nullptr;
  waiting_.clear();
}

void ProgrammedFlash::SectorErased(const Sector& sector) {
  if (!model_ || static_cast<std::size_t>(sector.number) >= waiting_.size()) return;
  if (kept_.Touches(sector.start, sector.size)) waiting_[static_cast<std::size_t>(sector.number)] = true;
}

void ProgrammedFlash::AddSector(HexImage& image, const Sector& sector) const {
  const std::uint32_t end = std::min(sector.start + sector.size, std::min(kept_.Limit(), image.Limit()));
  for (std::uint32_t a = sector.start; a < end; ++a) {
    if (kept_.Given(a) && !image.Given(a)) image.Set(a, kept_.At(a));
  }
}

std::vector<int> ProgrammedFlash::AddWaiting(HexImage& image) const {
  std::vector<int> sectors;
  if (!model_) return sectors;
  for (const Sector& sector : model_->sectors) {
    if (!waiting_[static_cast<std::size_t>(sector.number)]) continue;
    AddSector(image, sector);
    sectors.push_back(sector.number);
  }
  return sectors;
}

void ProgrammedFlash::AddHeld(HexImage& image, const std::vector<int>& sectors) const {
  if (!model_) return;
  for (int number : sectors) AddSector(image, model_->sectors[static_cast<std::size_t>(number)]);
}

void ProgrammedFlash::Programmed(const HexImage& image) {
  if (!model_) return;
  std::fill(waiting_.begin(), waiting_.end(), false);
  if (image.Empty()) return;
  const std::uint32_t end = std::min(image.End(), kept_.Limit());
  for (std::uint32_t a = image.Lowest(); a < end; ++a) {
    if (image.Given(a)) kept_.Set(a, image.At(a));
  }
}

}  // namespace isp
