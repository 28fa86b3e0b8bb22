// Progress display of kv5300 flash.
#include "cli/flash/flash_progress.h"

#include "cli/flash/progress_bar.h"
#include "flash_tool/job_messages.h"
#include "flash_tool/programming/job_texts.h"

// Sends each report to a bar redrawn in place on a terminal, or to plain text lines elsewhere; the
// last report's texts stay stored so a finished phase can be redrawn at 100%.
void FlashProgress::Draw(int percent) {
  constexpr int Width = 30;
  const std::string line = ProgressBarLine(label_, phaseName_, percent, Width);
  // \r returns to the line start and \033[K erases what a longer previous text left behind.
  std::fprintf(out_, "\r%s  %s\033[K", line.c_str(), where_.c_str());
  std::fflush(out_);
  barOpen_ = true;
}

void FlashProgress::OnProgress(const RunProgress& step) {
  const std::int32_t code = step.code;
  const std::int32_t value = step.value;
  if (!terminal_) {
    const std::string text = ProgressText(code, value);
    if (!text.empty()) std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
    return;
  }
  if (barOpen_ && step.stageStarts) {
    // The phase before this report has finished.
    Draw(100);
    std::fputc('\n', out_);
  }
  label_ = step.file ? step.file->label : "";
  phaseName_ = PhaseName(code);
  char where[32];
  if (code == ProgressErasingSector) {
    std::snprintf(where, sizeof where, "sector %ld", static_cast<long>(value));
  } else {
    std::snprintf(where, sizeof where, "address 0x%05lX", static_cast<unsigned long>(value));
  }
  where_ = where;
  Draw(step.Percent());
}

void FlashProgress::Finish(bool completed) {
  // A failed run keeps its last drawn percent; without a terminal no bar is ever open.
  if (barOpen_ && completed) Draw(100);
  if (barOpen_) std::fputc('\n', out_);
  barOpen_ = false;
  std::fflush(out_);
}
