// The station's events shown as JSON lines or as text.
#include "cli/flash/station_view.h"

#include "cli/flash/progress_bar.h"
#include "isp/progress_codes.h"

namespace {

using nlohmann::json;

// A negative id or major version means the controller did not say, while 0 is a real value and is
// printed. The two are tested apart, so a version can follow an unknown id: 4660, 2, 1 gives "part
// id 4660 (0x1234), bootloader 2.1", and -1, 2, 1 gives "part id not given, bootloader 2.1".
std::string PartText(std::int32_t partId, std::int32_t bootMajor, std::int32_t bootMinor) {
  char text[96];
  if (partId >= 0) {
    std::snprintf(text, sizeof text, "part id %ld (0x%lX)", static_cast<long>(partId),
                  static_cast<unsigned long>(partId));
  } else {
    std::snprintf(text, sizeof text, "part id not given");
  }
  std::string line = text;
  if (bootMajor >= 0) {
    line += ", bootloader " + std::to_string(bootMajor) + "." + std::to_string(bootMinor);
  }
  return line;
}

}  // namespace

void StationJson::Emit(const json& object) { EmitJsonLine(out_, object); }

// With several ports the parent process reads these lines back and matches the event names and
// keys literally in StationGang::OnEvent, so a change here must be made there too.
void StationJson::Waiting(const std::string& port, std::int64_t unit) {
  Emit({{"event", "waiting"}, {"port", port}, {"unit", unit}});
}

void StationJson::Found(const std::string& port, std::int64_t unit, std::int32_t partId, std::int32_t bootMajor,
                        std::int32_t bootMinor) {
  Emit({{"event", "found"},
        {"port", port},
        {"unit", unit},
        {"part_id", partId >= 0 ? json(partId) : json(nullptr)},
        {"bootloader_version",
         bootMajor >= 0 ? json(std::to_string(bootMajor) + "." + std::to_string(bootMinor)) : json(nullptr)}});
}

void StationJson::Progress(const std::string& port, std::int64_t unit, const RunProgress& step) {
  json progress = {{"event", "progress"},
                   {"port", port},
                   {"unit", unit},
                   {"file", step.file ? step.file->label : std::string()},
                   {"phase", PhaseName(step.code)},
                   {"address", static_cast<std::int64_t>(step.address)},
                   {"percent", step.Percent()}};
  // The reported value is a sector number only while erasing, so the other phases leave the key
  // out.
  if (step.code == isp::ProgressErasingSector) progress["sector"] = static_cast<std::int64_t>(step.value);
  Emit(progress);
}

void StationJson::Result(const std::string& port, std::int64_t unit, const UnitOutcome& outcome) {
  Emit(ResultEvent(port, unit, outcome));
}

void StationJson::Gone(const std::string& port, std::int64_t unit) {
  Emit({{"event", "gone"}, {"port", port}, {"unit", unit}});
}

// In a parent of several ports this event also makes the other ports stop after their current
// unit.
void StationJson::Error(const std::string& port, std::int64_t unit, const std::string& text) {
  Emit({{"event", "error"}, {"port", port}, {"unit", unit}, {"text", text}});
}

// A port's process that ends without its summary line counts as failed in the parent, which then
// exits with 1.
void StationJson::Summary(const std::vector<std::pair<std::string, StationTally>>& ports, const StationTally* all) {
  for (const json& line : SummaryEvents(ports, all)) Emit(line);
}

// No port or unit here: the count is for the whole journal, which the ports share.
void StationJson::Records(std::int64_t waiting, const std::string& problem, bool final) {
  Emit({{"event", "records"},
        {"waiting", waiting},
        {"problem", problem.empty() ? json(nullptr) : json(problem)},
        {"final", final}});
}

// The width is taken once, so a terminal resized later keeps the old line width.
StationText::StationText(std::FILE* out, bool terminal, bool showProgress)
    : out_(out),
      terminal_(terminal),
      showProgress_(showProgress),
      width_(StationLineWidth()),
      progress_(out, terminal) {}

void StationText::Waiting(const std::string& port, std::int64_t unit) {
  std::fprintf(out_, "%s: waiting for unit %lld\n", port.c_str(), static_cast<long long>(unit));
  // Output to a pipe or file is buffered, and the wait for a unit can be long: without the flush
  // the line could stay unseen.
  std::fflush(out_);
}

void StationText::Found(const std::string& port, std::int64_t unit, std::int32_t partId, std::int32_t bootMajor,
                        std::int32_t bootMinor) {
  std::fprintf(out_, "%s: unit %lld answers: %s\n", port.c_str(), static_cast<long long>(unit),
               PartText(partId, bootMajor, bootMinor).c_str());
  std::fflush(out_);
}

void StationText::Progress(const std::string&, std::int64_t, const RunProgress& progress) {
  if (showProgress_) progress_.OnProgress(progress);
}

// Tests the same flag as Progress, so a progress display that was not shown is not finished
// either.
void StationText::EndProgress(bool completed) {
  if (showProgress_) progress_.Finish(completed);
}

void StationText::Result(const std::string& port, std::int64_t unit, const UnitOutcome& outcome) {
  PrintResult(out_, terminal_, width_, port, unit, outcome);
}

void StationText::Gone(const std::string& port, std::int64_t unit) {
  std::fprintf(out_, "%s: unit %lld gone\n", port.c_str(), static_cast<long long>(unit));
  std::fflush(out_);
}

// Flushing the output stream first keeps earlier lines ahead of the error when both streams end in
// the same place. The unit is not printed on its own.
void StationText::Error(const std::string& port, std::int64_t, const std::string& text) {
  std::fflush(out_);
  std::fprintf(stderr, "kv5300 flash: %s: %s\n", port.c_str(), text.c_str());
}

void StationText::Summary(const std::vector<std::pair<std::string, StationTally>>& ports, const StationTally* all) {
  PrintSummaryTable(out_, ports, all);
}

// A count of 0 that is not final still prints, which tells the operator that a backlog has
// cleared.
void StationText::Records(std::int64_t waiting, const std::string& problem, bool final) {
  if (final && waiting == 0) {
    std::fprintf(out_, "records: all delivered to the database\n");
  } else if (final) {
    std::fprintf(out_,
                 "records: %lld waiting; they stay in the journal: 'kv5300 records push --to CONNECTION' delivers "
                 "them\n",
                 static_cast<long long>(waiting));
  } else {
    std::fprintf(out_, "records: %lld waiting\n", static_cast<long long>(waiting));
  }
  // A failure is worth showing only while records wait because of it; with none waiting the last
  // problem is left out.
  if (waiting > 0 && !problem.empty()) std::fprintf(out_, "  database: %s\n", problem.c_str());
  std::fflush(out_);
}

bool ParseStationEvent(const std::string& line, StationEvent& event) {
  // With exceptions off, a line that is not JSON gives a discarded value, which fails the
  // is_object test below. The object is overwritten even when the result is false; the other
  // fields are then left as they were.
  event.object = json::parse(line, nullptr, false);
  if (!event.object.is_object() || !event.object.contains("event") || !event.object["event"].is_string()) return false;
  event.event = event.object["event"].get<std::string>();
  event.port = event.object.value("port", std::string());
  // Indexing a missing key of a non-const object would insert it, hence the contains test. A
  // missing or non-integer unit becomes 0, the value for no unit.
  const json& unit = event.object.contains("unit") ? event.object["unit"] : json();
  event.unit = unit.is_number_integer() ? unit.get<std::int64_t>() : 0;
  return true;
}
