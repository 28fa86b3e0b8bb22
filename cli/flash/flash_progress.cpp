// Progress display of kv5300 flash.
#include "cli/flash/flash_progress.h"

#include <algorithm>

#include "flash_tool/programming/job_texts.h"
#include "isp/hex_image.h"
#include "isp/programming_session.h"
#include "isp/target_model.h"

FlashFilePlan PlanFlashFile(const std::string& label, const std::string& path, std::int32_t modelCode) {
  FlashFilePlan plan{label, {}, {}};
  const isp::TargetModel* model = isp::FindModel(modelCode);
  isp::HexImage image;
  if (!model || isp::ReadHexFile(path, model->usableEnd, image).error != isp::HexError::None) return plan;
  for (int s : isp::PlanSectors(image, *model)) plan.sectors.push_back(static_cast<std::uint32_t>(s));
  for (const isp::Chunk& c : isp::PlanChunks(image)) plan.chunks.push_back(c.address);
  return plan;
}

void FlashProgress::Advance(std::uintptr_t code) {
  // A file's reports run erase, program, verify; going back to an earlier phase starts the next file.
  const bool nextFile = file_ < 0 || code < phase_;
  if (nextFile) {
    ++file_;
    // Files without data report nothing: skip them.
    while (file_ + 1 < static_cast<int>(files_.size()) && files_[static_cast<std::size_t>(file_)].sectors.empty()) {
      ++file_;
    }
  }
  phase_ = code;
}

void FlashProgress::Draw(int percent) {
  constexpr int Width = 30;
  std::string bar(Width, ' ');
  if (percent > 0) std::fill_n(bar.begin(), percent * Width / 100, '#');
  std::fprintf(out_, "\r%-9s %-12s [%s] %3d%%  %s\033[K", label_.c_str(), phaseName_.c_str(), bar.c_str(),
               percent < 0 ? 0 : percent, where_.c_str());
  std::fflush(out_);
  barOpen_ = true;
}

void FlashProgress::OnProgress(std::uintptr_t code, std::intptr_t value) {
  const std::uintptr_t previous = phase_;
  const int previousFile = file_;
  Advance(code);
  if (!terminal_) {
    const std::string text = ProgressText(code, value);
    if (!text.empty()) std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
    return;
  }
  if (barOpen_ && (previous != phase_ || previousFile != file_)) {
    // The phase before this report has finished.
    Draw(100);
    std::fputc('\n', out_);
  }
  const FlashFilePlan* plan =
      file_ >= 0 && file_ < static_cast<int>(files_.size()) ? &files_[static_cast<std::size_t>(file_)] : nullptr;
  const std::vector<std::uint32_t>* steps = plan ? (code == 1 ? &plan->sectors : &plan->chunks) : nullptr;
  // A report names the step that starts: the steps before it are done.
  int percent = 0;
  if (steps && !steps->empty()) {
    const auto at = std::find(steps->begin(), steps->end(), static_cast<std::uint32_t>(value));
    if (at != steps->end()) percent = static_cast<int>((at - steps->begin()) * 100 / static_cast<long>(steps->size()));
  }
  label_ = plan ? plan->label : "";
  phaseName_ = code == 1 ? "erasing" : code == 3 ? "programming" : code == 6 ? "verifying" : "working";
  char where[32];
  if (code == 1) {
    std::snprintf(where, sizeof where, "sector %ld", static_cast<long>(value));
  } else {
    std::snprintf(where, sizeof where, "address 0x%05lX", static_cast<unsigned long>(value));
  }
  where_ = where;
  Draw(percent);
}

void FlashProgress::Finish(bool completed) {
  if (barOpen_ && completed) Draw(100);
  if (barOpen_) std::fputc('\n', out_);
  barOpen_ = false;
  std::fflush(out_);
}
