// JSON progress lines of kv5300 flash.
#include "cli/flash/json_progress.h"

#include <cmath>

#include "cli/flash/progress_bar.h"
#include "isp/progress_codes.h"

namespace {

using nlohmann::json;

// Whole seconds as an integer ("3", not "3.0"), as the lines have always carried them.
json Seconds(double seconds) {
  if (std::isfinite(seconds) && seconds == std::floor(seconds) && std::fabs(seconds) < 9e15)
    return static_cast<std::int64_t>(seconds);
  return seconds;
}

}  // namespace

void JsonProgress::Emit(json object) {
  object["port"] = run_.port;
  // One line, keys in byte order; bytes that are not UTF-8 (a path) become U+FFFD instead of a throw.
  const std::string line = object.dump(-1, ' ', false, json::error_handler_t::replace);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  // A line's controller reads as the run goes: every object leaves at once.
  std::fflush(out_);
}

void JsonProgress::Start() {
  json files = json::array();
  for (const NamedFile& f : run_.files) files.push_back({{"file", f.label}, {"path", f.path}});
  Emit({{"event", "start"}, {"model", run_.model}, {"baud", run_.baud}, {"verify", run_.verify}, {"files", files}});
}

void JsonProgress::OnProgress(const RunProgress& step) {
  const std::string file = step.file ? step.file->label : std::string();
  const char* phase = PhaseName(step.code);
  if (step.stageStarts) Emit({{"event", "phase"}, {"file", file}, {"phase", phase}});
  json progress = {{"event", "progress"},
                   {"file", file},
                   {"phase", phase},
                   {"address", static_cast<std::int64_t>(step.address)},
                   {"percent", step.Percent()}};
  if (step.code == isp::ProgressErasingSector) progress["sector"] = static_cast<std::int64_t>(step.value);
  Emit(std::move(progress));
}

void JsonProgress::Failure(const std::string& stage, std::int32_t status, const std::string& text,
                           const std::string& detail, double seconds) {
  Emit({{"event", "failure"},
        {"stage", stage},
        {"status", status},
        {"text", text},
        {"detail", detail},
        {"seconds", Seconds(seconds)}});
}

void JsonProgress::Done(const std::string& text, double seconds) {
  Emit({{"event", "done"}, {"text", text}, {"seconds", Seconds(seconds)}});
}
