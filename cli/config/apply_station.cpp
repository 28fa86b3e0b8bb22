// The configuration station: ports polled in turn, each unit applied, recorded and shown.
#include "cli/config/apply_station.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/station/station_journal.h"
#include "cli/station/station_tally.h"
#include "configurator/settings/feature_map.h"
#include "configurator/settings/printer_config.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/system_identity.h"
#include "platform/usb_arrivals.h"
#include "records/job.h"

namespace config_cli {
namespace {

using nlohmann::json;
using SteadyClock = std::chrono::steady_clock;
using SystemClock = std::chrono::system_clock;

// Between two rounds of polls: a unit is seen within about half a second, and a port that does not
// answer costs a query's pause and the wait for a late reply, nothing more.
constexpr std::uint32_t PollPauseMs = 400;
constexpr std::uint32_t PauseSliceMs = 50;
// A unit that leaves this many polls in a row unanswered is gone.
constexpr int SilentPollsGone = 3;

// Ctrl-C and SIGTERM, counted in a signal handler (POSIX) or on the console's control thread
// (Windows): the first ends the station after the unit in hand, the second stops its writes.
std::atomic<int> interrupts{0};
std::atomic<bool> cancel{false};

void OnInterrupt() {
  if (++interrupts >= 2) cancel = true;
}

void Pause(std::uint32_t ms) {
  for (std::uint32_t waited = 0; waited < ms && interrupts.load() == 0; waited += PauseSliceMs)
    platform::SleepMs(PauseSliceMs);
}

double SecondsBetween(SystemClock::time_point start, SystemClock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

// One port as the station sees it.
struct Port {
  std::string name;
  bool usb = false;
  bool looked = false;    // (USB) looked at since its last notification
  std::int64_t unit = 1;  // the unit waited for, or the one connected
  bool present = false;
  int silentPolls = 0;
  std::string told;  // the open failure last told, so that it is told once
  StationTally tally;
};

// The system's devices: one query of the first register on the port, nothing shown of it.
class SystemDevices : public StationDevices {
 public:
  SystemDevices() { notified_ = arrivals_.Start(); }
  Presence Poll(const std::string& port, bool usb, std::string& problem) override {
    PrinterConfig::Printer printer(PrinterConfig::Target(usb ? std::string() : port, usb));
    const PrinterConfig::Status opened = printer.Open();
    if (!opened.Ok()) {
      const int error = opened.error.systemError;
      if (error != ENOENT && error != ENXIO && error != ENODEV) problem = opened.error.detail;
      return Presence::Absent;
    }
    const bool answered = printer.Query(FeatureMap::Registers().front().id).Ok();
    printer.Close();
    return answered ? Presence::Answering : Presence::Silent;
  }
  int TakeUsbChanges() override { return notified_ ? arrivals_.Take() : -1; }

 private:
  platform::UsbPrinterArrivals arrivals_;
  bool notified_ = false;
};

// What the station shows: JSON lines or text.
class View {
 public:
  explicit View(bool json)
      : json_(json), terminal_(platform::IsTerminal(platform::StandardStream::Output)), width_(StationLineWidth()) {}

  // "waiting", "found" or "gone"; as text "PORT: " before the words with the unit's number in them.
  void Event(const char* event, const std::string& port, std::int64_t unit, const char* before, const char* after) {
    if (json_) {
      EmitJsonLine(stdout, {{"event", event}, {"port", port}, {"unit", unit}});
      return;
    }
    std::fprintf(stdout, "%s: %s%lld%s\n", port.c_str(), before, static_cast<long long>(unit), after);
    std::fflush(stdout);
  }
  void Waiting(const std::string& port, std::int64_t unit) { Event("waiting", port, unit, "waiting for unit ", ""); }
  void Found(const std::string& port, std::int64_t unit) { Event("found", port, unit, "unit ", " answers"); }
  void Gone(const std::string& port, std::int64_t unit) { Event("gone", port, unit, "unit ", " gone"); }
  void Result(const std::string& port, std::int64_t unit, const UnitOutcome& outcome) {
    if (json_) {
      EmitJsonLine(stdout, ResultEvent(port, unit, outcome));
      return;
    }
    PrintResult(stdout, terminal_, width_, port, unit, outcome);
  }
  void Error(const std::string& port, std::int64_t unit, const std::string& text) {
    if (json_) EmitJsonLine(stdout, {{"event", "error"}, {"port", port}, {"unit", unit}, {"text", text}});
    std::fprintf(stderr, "kv5300 config: %s: %s\n", port.c_str(), text.c_str());
  }
  void Summary(const PortTallies& ports, const StationTally* all) {
    if (!json_) {
      PrintSummaryTable(stdout, ports, all);
      return;
    }
    for (const json& line : SummaryEvents(ports, all)) EmitJsonLine(stdout, line);
  }

 private:
  bool json_, terminal_;
  int width_;
};

class Station {
 public:
  Station(const ConfigStationSettings& settings, const ApplyToUnit& apply, StationDevices& devices, View& view)
      : settings_(settings), apply_(apply), devices_(devices), view_(view) {
    if (settings.usb) {
      ports_.emplace_back();
      ports_.back().name = UsbPort;
      ports_.back().usb = true;
    }
    for (const std::string& name : settings.ports) {
      ports_.emplace_back();
      ports_.back().name = name;
    }
  }

  // False when the file cannot be pinned or no run id can be had.
  bool Prepare(std::string& problem) {
    return records::PinFile("settings", settings_.file, file_, problem) && records::NewRecordId(run_, problem);
  }

  // Until a Ctrl-C (true) or a record that cannot be written (false).
  bool Run() {
    for (const Port& port : ports_) view_.Waiting(port.name, port.unit);
    while (interrupts.load() == 0) {
      // A USB printer that arrives is looked for at the next round; one that is there is polled.
      const int usbChanges = devices_.TakeUsbChanges();
      for (Port& port : ports_)
        if (port.usb && usbChanges != 0) port.looked = false;
      for (Port& port : ports_) {
        if (interrupts.load() != 0) break;
        if (!Visit(port)) return false;
      }
      Pause(PollPauseMs);
    }
    return true;
  }

  PortTallies Tallies(double elapsed) const {
    PortTallies tallies;
    for (const Port& port : ports_) {
      tallies.emplace_back(port.name, port.tally);
      tallies.back().second.elapsed = elapsed;
    }
    return tallies;
  }

 private:
  // One poll of the port, and what it calls for: a unit served, a unit gone, or nothing.
  bool Visit(Port& port) {
    if (port.usb && !port.present && port.looked) return true;
    port.looked = true;
    std::string problem;
    const Presence seen = devices_.Poll(port.name, port.usb, problem);
    if (!problem.empty() && problem != port.told) {
      std::fprintf(stderr, "kv5300 config: %s: %s; still waiting\n", port.name.c_str(), problem.c_str());
    }
    port.told = problem;
    if (!port.present) {
      if (seen != Presence::Answering) return true;
      port.present = true;
      port.silentPolls = 0;
      view_.Found(port.name, port.unit);
      return Serve(port);
    }
    if (seen == Presence::Answering) {
      port.silentPolls = 0;
      return true;
    }
    if (seen == Presence::Silent && ++port.silentPolls < SilentPollsGone) return true;
    port.present = false;
    view_.Gone(port.name, port.unit);
    ++port.unit;
    view_.Waiting(port.name, port.unit);
    return true;
  }

  bool Serve(Port& port) {
    cancel = false;
    const SystemClock::time_point start = SystemClock::now();
    const UnitApply applied = apply_(port.name, port.unit);
    const SystemClock::time_point end = SystemClock::now();
    const bool cancelled = !applied.matches && cancel.load();

    records::ConfigRecord record;
    std::string problem;
    if (!records::NewRecordId(record.id, problem)) return Stop(port, problem);
    record.run = run_;
    record.unit = port.unit;
    record.start = start;
    record.end = end;
    record.station = platform::HostName();
    record.operatorName = settings_.operatorName;
    record.lot = settings_.lot;
    record.port = port.name;
    record.toolVersion = KV5300_VERSION;
    record.file = file_;
    record.dryRun = settings_.dryRun;
    record.result = applied.matches ? records::Result::Passed
                    : cancelled     ? records::Result::Cancelled
                                    : records::Result::Failed;
    if (!applied.matches) record.stage = applied.stage;
    record.status = applied.matches ? 0 : 1;
    record.text = applied.text;
    record.detail = applied.detail;
    record.before = applied.before;
    record.after = applied.after;
    // On disk before it is shown: no PASS on the screen that the journal does not hold.
    if (!records::AppendRecord(settings_.records, record, problem)) return Stop(port, problem);

    UnitOutcome outcome;
    outcome.result = records::ResultName(record.result);
    outcome.stage = record.stage;
    outcome.status = record.status;
    outcome.text = record.text;
    outcome.detail = record.detail;
    outcome.seconds = SecondsBetween(start, end);
    outcome.record = record.id;
    port.tally.Add(outcome);
    view_.Result(port.name, port.unit, outcome);
    return true;
  }

  bool Stop(const Port& port, const std::string& problem) {
    view_.Error(port.name, port.unit,
                problem + "; the station stops: unit " + std::to_string(port.unit) + " is not recorded");
    return false;
  }

  const ConfigStationSettings& settings_;
  const ApplyToUnit& apply_;
  StationDevices& devices_;
  View& view_;
  std::vector<Port> ports_;
  records::PinnedFile file_;
  std::string run_;
};

}  // namespace

const std::atomic<bool>& StationCancel() { return cancel; }

std::unique_ptr<StationDevices> SystemStationDevices() { return std::make_unique<SystemDevices>(); }

int RunConfigStation(const ConfigStationSettings& settings, const ApplyToUnit& apply, StationDevices& devices) {
  std::string problem;
  if (!JournalWritable(settings.records, problem)) {
    std::fprintf(stderr, "kv5300 config: %s\n", problem.c_str());
    return 1;
  }
  View view(settings.json);
  Station station(settings, apply, devices, view);
  if (!station.Prepare(problem)) {
    std::fprintf(stderr, "kv5300 config: %s\n", problem.c_str());
    return 1;
  }
  interrupts = 0;
  cancel = false;
  const SteadyClock::time_point started = SteadyClock::now();
  bool ended;
  {
    const platform::InterruptHandler counted(OnInterrupt);
    ended = station.Run();
  }
  const double elapsed = std::chrono::duration<double>(SteadyClock::now() - started).count();
  const PortTallies tallies = station.Tallies(elapsed);
  StationTally all;
  for (const auto& entry : tallies) all.Merge(entry.second);
  all.elapsed = elapsed;
  view.Summary(tallies, tallies.size() > 1 ? &all : nullptr);
  return ended ? 0 : 1;
}

}  // namespace config_cli
