// The station: one port's loop in this process, or a process per port followed by this one.
#include "cli/flash/station.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/flash/gang_lines.h"
#include "cli/flash/station_view.h"
#include "cli/flash/unit_record.h"
#include "flash_tool/programming/isp_binding.h"
#include "flash_tool/programming/program_run.h"
#include "isp/kv5300isp.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "records/database/record_database.h"
#include "records/database/record_sender.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using SystemClock = std::chrono::system_clock;

// Between two probes of a port: a unit is seen within half a second, one taken away and replaced
// within a second is seen gone, and the wait costs next to nothing (a probe of a silent port takes
// under half a second itself, mostly waiting).
constexpr std::uint32_t ProbePauseMs = 300;
constexpr std::uint32_t PauseSliceMs = 50;

// Ctrl-C and SIGTERM, counted in a signal handler (POSIX) or on the console's control thread
// (Windows). The first ends the port's loop after its unit (at once while it waits: the probe in
// progress is cancelled); the second cancels the unit's run.
std::atomic<int> interrupts{0};
std::atomic<bool> idle{true};  // no unit's run is under way
RunCancel runCancel;

void OnInterrupt() {
  if (++interrupts == 1) {
    if (idle.load()) Isp().cancel();
    return;
  }
  runCancel.Cancel();
}

double SecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Waits up to ms, ending early on a Ctrl-C.
void Pause(std::uint32_t ms) {
  for (std::uint32_t waited = 0; waited < ms && interrupts.load() == 0; waited += PauseSliceMs) {
    platform::SleepMs(PauseSliceMs);
  }
}

// The station's one database sender (--records-db), in the process that shows the results; none
// without a database. It is told of each record once the record is in the journal.
class StationRecords {
 public:
  // Long enough for a database that answers, short enough for an operator who wants to go.
  static constexpr int FinalWaitMs = 5000;

  explicit StationRecords(const FlashSettings& settings) : journal_(settings.records) {
    if (settings.recordsDb.empty()) return;
    sender_ = std::make_unique<records::database::RecordSender>(settings.records, settings.recordsDb);
    sender_->Start();
  }

  // A unit's record was appended: the sender looks at once, and the view shows what waits when
  // anything does (and once when that ended). afterResult false: shown only when it changed.
  void Recorded(StationView& view) {
    if (!sender_) return;
    sender_->Notify();
    Show(view, true);
  }
  void Show(StationView& view, bool afterResult) {
    if (!sender_) return;
    const records::database::RecordSender::Status status = sender_->CurrentStatus();
    // While the database is away the sender counts only between its pauses: the journal tells now.
    const std::int64_t waiting = status.connected ? status.waiting : records::database::CountWaiting(journal_);
    if (waiting == shown_ && (waiting == 0 || !afterResult)) return;
    shown_ = waiting;
    view.Records(waiting, status.problem, false);
  }
  // At the end: a bounded wait for what waits, then what stays in the journal.
  void Finish(StationView& view) {
    if (!sender_) return;
    if (records::database::CountWaiting(journal_) > 0) sender_->WaitUntilDelivered(FinalWaitMs);
    sender_->Stop();
    const records::database::RecordSender::Status status = sender_->CurrentStatus();
    view.Records(records::database::CountWaiting(journal_), status.problem, true);
  }

 private:
  std::string journal_;
  std::unique_ptr<records::database::RecordSender> sender_;
  std::int64_t shown_ = 0;
};

// What the probes of one port see.
class PortProbe {
 public:
  PortProbe(const std::string& port, std::int32_t baud) : port_(port), baud_(baud) {
    comPort_ = port.size() == 1 ? port[0] - '0' : 1;
  }
  // KV5300ISP_PROBE_ANSWERING, _SILENT, _NO_PORT, or a failure (-2 a port that cannot be opened, -20
  // cancelled). A port that cannot be opened is told once on stderr until it changes.
  std::int32_t Probe() {
    // A run gives the path's COM number back when it ends: named again before each probe.
    if (port_.size() != 1) Kv5300Isp_SetPortPath(comPort_, port_.c_str());
    const Kv5300IspResult* r = Kv5300Isp_Probe(comPort_, baud_);
    const std::string detail(r->detail, strnlen(r->detail, sizeof r->detail));
    if (r->status < 0 && r->status != -20 && detail != told_) {
      std::fprintf(stderr, "kv5300 flash: %s: %s; still waiting\n", port_.c_str(), detail.c_str());
      told_ = detail;
    } else if (r->status > 0) {
      told_.clear();
    }
    if (port_.size() != 1) Kv5300Isp_SetPortPath(comPort_, nullptr);
    return r->status;
  }

 private:
  std::string port_;
  std::int32_t comPort_ = 1, baud_;
  std::string told_;
};

// The unit's run as the view shows it.
class UnitObserver : public RunObserver {
 public:
  UnitObserver(StationView& view, const std::string& port, std::int64_t unit) : view_(view), port_(port), unit_(unit) {}
  void OnConnected(std::int32_t partId, std::int32_t bootMajor, std::int32_t bootMinor) override {
    view_.Found(port_, unit_, partId, bootMajor, bootMinor);
  }
  void OnProgress(const RunProgress& progress) override { view_.Progress(port_, unit_, progress); }

 private:
  StationView& view_;
  const std::string& port_;
  std::int64_t unit_;
};

// One port's loop in this process, until a Ctrl-C or a journal that cannot be written.
class PortStation {
 public:
  PortStation(const FlashSettings& settings, const ProgramPlan& plan, const RecordBase& base, StationView& view,
              StationRecords& records)
      : settings_(settings),
        plan_(plan),
        base_(base),
        view_(view),
        records_(records),
        port_(settings.ports.front()),
        probe_(port_, settings.baud) {}

  // True when it ended on a Ctrl-C; false when the journal stopped it.
  bool Run();
  const StationTally& Tally() const { return tally_; }

 private:
  // Until a unit answers (true) or a Ctrl-C (false).
  bool WaitForUnit();
  // Until the unit stops answering or its port goes away, or a Ctrl-C.
  void WaitUntilGone();
  bool Program(std::int64_t unit);

  const FlashSettings& settings_;
  const ProgramPlan& plan_;
  const RecordBase& base_;
  StationView& view_;
  StationRecords& records_;
  std::string port_;
  PortProbe probe_;
  StationTally tally_;
};

bool PortStation::WaitForUnit() {
  while (interrupts.load() == 0) {
    if (probe_.Probe() == KV5300ISP_PROBE_ANSWERING) return true;
    Pause(ProbePauseMs);
  }
  return false;
}

void PortStation::WaitUntilGone() {
  while (interrupts.load() == 0) {
    const std::int32_t seen = probe_.Probe();
    if (seen == KV5300ISP_PROBE_SILENT || seen == KV5300ISP_PROBE_NO_PORT) return;
    Pause(ProbePauseMs);
  }
}

bool PortStation::Program(std::int64_t unit) {
  UnitObserver observer(view_, port_, unit);
  const SystemClock::time_point start = SystemClock::now();
  const RunResult result = RunProgramPlan(plan_, runCancel, &observer);
  const SystemClock::time_point end = SystemClock::now();
  idle = true;
  view_.EndProgress(result.Passed());

  UnitOutcome outcome;
  outcome.result = records::ResultName(ResultOf(result));
  if (!result.Passed()) outcome.stage = RunStageName(result.stage);
  outcome.status = result.status;
  outcome.text = result.text;
  outcome.detail = result.detail;
  outcome.seconds = result.seconds;
  // On disk before it is shown: no PASS on the screen that the journal does not hold.
  records::FlashRecord record;
  std::string problem;
  if (!MakeUnitRecord(settings_, base_, port_, unit, start, end, result, record, problem) ||
      !records::AppendRecord(settings_.records, record, problem)) {
    view_.Error(port_, unit,
                problem + "; the station stops: unit " + std::to_string(unit) + " (" + outcome.result +
                    ") is not recorded");
    return false;
  }
  outcome.record = record.id;
  tally_.Add(outcome);
  view_.Result(port_, unit, outcome);
  records_.Recorded(view_);
  return true;
}

bool PortStation::Run() {
  const SteadyClock::time_point started = SteadyClock::now();
  bool recorded = true;
  for (std::int64_t unit = 1; interrupts.load() == 0; ++unit) {
    view_.Waiting(port_, unit);
    records_.Show(view_, false);
    if (!WaitForUnit()) break;
    // From here a first Ctrl-C lets the unit finish.
    idle = false;
    if (interrupts.load() != 0) break;
    runCancel.Reset();
    recorded = Program(unit);
    if (!recorded) break;
    WaitUntilGone();
    if (interrupts.load() != 0) break;
    view_.Gone(port_, unit);
  }
  idle = true;
  tally_.elapsed = SecondsSince(started);
  return recorded;
}

// The plan of every unit of one port.
ProgramPlan StationPlan(const FlashSettings& settings) {
  ProgramPlan plan;
  const std::string& port = settings.ports.front();
  if (port.size() == 1) {
    plan.comPort = port[0] - '0';
  } else {
    plan.comPort = 1;
    plan.portPath = port;
  }
  plan.baudRate = settings.baud;
  plan.modelCode = settings.modelCode;
  plan.verify = settings.compare ? VerifyMode::Compare : VerifyMode::ReadBack;
  plan.pauseBeforeVerify = !settings.compare;
  plan.readTargetInfo = true;
  plan.files = settings.files;
  return plan;
}

int RunStationPort(const FlashSettings& settings, const RecordBase& base) {
  ProgramPlan plan = StationPlan(settings);
  const RunResult checked = CheckProgramPlan(plan);
  if (!checked.Passed()) {
    std::fprintf(stderr, "kv5300 flash: %s\n%s\n", checked.detail.c_str(), checked.text.c_str());
    return 1;
  }
  const bool terminal = platform::IsTerminal(platform::StandardStream::Output);
  std::unique_ptr<StationView> view;
  if (settings.json) {
    view = std::make_unique<StationJson>(stdout);
  } else {
    view = std::make_unique<StationText>(stdout, terminal, true);
  }
  interrupts = 0;
  idle = true;
  StationRecords records(settings);
  PortStation station(settings, plan, base, *view, records);
  bool ended;
  {
    const platform::InterruptHandler counted(OnInterrupt);
    ended = station.Run();
  }
  view->Summary({{settings.ports.front(), station.Tally()}}, nullptr);
  records.Finish(*view);
  return ended ? 0 : 1;
}

// ---- Several ports: a process per port.

struct PortChild {
  std::string port;
  platform::ChildProcess child;
  std::string outBuffer, errBuffer, lastErrLine;
  bool running = false;
  bool summarised = false;  // its summary has come
  int interruptsPassed = 0;
  StationTally tally;
};

std::vector<std::string> ChildArguments(const std::string& self, const FlashSettings& settings, const std::string& port,
                                        const std::string& run) {
  std::vector<std::string> args = {self,   "flash",     "--station",      "--port",   port, "--progress",
                                   "json", "--records", settings.records, "--run-id", run};
  if (settings.operatorName) args.insert(args.end(), {"--operator", *settings.operatorName});
  if (settings.lot) args.insert(args.end(), {"--lot", *settings.lot});
  if (settings.job) {
    args.insert(args.end(), {"--job", settings.job->path});
    return args;
  }
  args.insert(args.end(), {"--baud", std::to_string(settings.baud), "--model", settings.modelName, "--verify",
                           settings.compare ? "compare" : "readback"});
  for (const NamedFile& f : settings.files) args.insert(args.end(), {"--" + f.label, f.path});
  return args;
}

class StationGang {
 public:
  StationGang(const FlashSettings& settings, StationView& view, StationJson* relay, StationRecords& records)
      : settings_(settings), view_(view), relay_(relay), records_(records), ports_(settings.ports.size()) {
    for (std::size_t i = 0; i < ports_.size(); ++i) ports_[i].port = settings.ports[i];
  }
  bool Start(const std::string& self, const std::string& run);
  void Follow();
  int Finish(double elapsed);

 private:
  void Read(PortChild& port, platform::ChildStream stream);
  void OnEvent(PortChild& port, const StationEvent& event, const std::string& line);
  // Passes on this process's Ctrl-Cs, and a stop when stopAll_ is set.
  void PassOnInterrupts();

  const FlashSettings& settings_;
  StationView& view_;
  StationJson* relay_;  // in JSON the children's lines go out as they are
  StationRecords& records_;
  std::vector<PortChild> ports_;
  // A port's journal failed (or its process could not start): the others end after their unit.
  bool stopAll_ = false;
};

bool StationGang::Start(const std::string& self, const std::string& run) {
  for (PortChild& p : ports_) {
    std::string error;
    // Its own process group: the terminal's Ctrl-C reaches this process only, which passes each on once.
    if (!p.child.Start(ChildArguments(self, settings_, p.port, run), error, platform::ChildInterrupts::ParentOnly)) {
      view_.Error(p.port, 0, "cannot start kv5300 flash --station for this port: " + error);
      stopAll_ = true;
      continue;
    }
    p.running = true;
  }
  return true;
}

void StationGang::PassOnInterrupts() {
  const int wanted = std::max(interrupts.load(), stopAll_ ? 1 : 0);
  for (PortChild& p : ports_) {
    while (p.running && p.interruptsPassed < wanted) {
      p.child.Interrupt();
      ++p.interruptsPassed;
    }
  }
}

void StationGang::Follow() {
  using platform::ChildStream;
  for (;;) {
    PassOnInterrupts();
    std::vector<platform::ChildProcess*> children;
    bool anyOpen = false;
    for (PortChild& p : ports_) {
      children.push_back(&p.child);
      if (p.running && !p.child.Open(ChildStream::Out) && !p.child.Open(ChildStream::Err)) {
        const platform::ChildEnd end = p.child.Wait();
        p.running = false;
        if (!p.summarised) {
          const std::string how = (end.exited ? "exit status " : "signal ") + std::to_string(end.status);
          view_.Error(p.port, 0,
                      "the port's process ended without its summary (" + how + ")" +
                          (p.lastErrLine.empty() ? "" : ": " + p.lastErrLine));
        }
      }
      anyOpen = anyOpen || p.running;
    }
    if (!anyOpen) break;
    std::vector<std::pair<std::size_t, ChildStream>> ready;
    if (!platform::WaitForOutput(children, 200, ready)) {
      std::fprintf(stderr, "kv5300 flash: cannot follow the ports (poll: %s); stopping every port\n",
                   std::strerror(errno));
      interrupts = 2;
      PassOnInterrupts();
      for (PortChild& p : ports_) {
        while (p.child.Open(ChildStream::Out)) Read(p, ChildStream::Out);
        while (p.child.Open(ChildStream::Err)) Read(p, ChildStream::Err);
      }
      continue;
    }
    for (const auto& [index, stream] : ready) Read(ports_[index], stream);
  }
}

void StationGang::Read(PortChild& port, platform::ChildStream stream) {
  const bool fromOut = stream == platform::ChildStream::Out;
  std::string& buffer = fromOut ? port.outBuffer : port.errBuffer;
  port.child.Read(stream, buffer);
  bool got = true;
  for (std::string line = TakeLine(buffer, got); got; line = TakeLine(buffer, got)) {
    if (!fromOut) {
      // The child's own messages (a port that cannot be opened, a refused job) go on as they are.
      if (!line.empty()) {
        port.lastErrLine = line;
        std::fprintf(stderr, "%s\n", line.c_str());
      }
      continue;
    }
    StationEvent event;
    if (ParseStationEvent(line, event)) OnEvent(port, event, line);
  }
}

void StationGang::OnEvent(PortChild& port, const StationEvent& event, const std::string& line) {
  if (event.event == "result") port.tally.Add(OutcomeOf(event.object));
  if (event.event == "error") stopAll_ = true;
  if (event.event == "summary") {
    port.summarised = true;
    const nlohmann::json& seconds = event.object["seconds"];
    port.tally.elapsed = seconds.is_number() ? seconds.get<double>() : 0;
  }
  if (relay_) {
    if (event.event == "summary") return;  // all the summaries come together at the end
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // The child wrote the record before its result line.
    if (event.event == "result") records_.Recorded(view_);
    if (event.event == "waiting") records_.Show(view_, false);
    return;
  }
  if (event.event == "waiting") view_.Waiting(port.port, event.unit);
  if (event.event == "found") {
    const nlohmann::json& o = event.object;
    const std::int32_t part = o["part_id"].is_number_integer() ? o["part_id"].get<std::int32_t>() : -1;
    std::int32_t major = -1, minor = -1;
    if (o["bootloader_version"].is_string()) {
      std::sscanf(o["bootloader_version"].get<std::string>().c_str(), "%d.%d", &major, &minor);
    }
    view_.Found(port.port, event.unit, part, major, minor);
  }
  if (event.event == "result") {
    view_.Result(port.port, event.unit, OutcomeOf(event.object));
    records_.Recorded(view_);
  }
  if (event.event == "waiting") records_.Show(view_, false);
  if (event.event == "gone") view_.Gone(port.port, event.unit);
  if (event.event == "error") {
    const nlohmann::json& text = event.object["text"];
    view_.Error(port.port, event.unit, text.is_string() ? text.get<std::string>() : std::string());
  }
}

int StationGang::Finish(double elapsed) {
  std::vector<std::pair<std::string, StationTally>> tallies;
  StationTally all;
  bool everySummary = true;
  for (PortChild& p : ports_) {
    if (p.tally.elapsed == 0) p.tally.elapsed = elapsed;
    tallies.emplace_back(p.port, p.tally);
    all.Merge(p.tally);
    everySummary = everySummary && p.summarised;
  }
  all.elapsed = elapsed;
  view_.Summary(tallies, &all);
  records_.Finish(view_);
  return everySummary && !stopAll_ ? 0 : 1;
}

int RunStationGang(const FlashSettings& settings, const RecordBase& base) {
  ProgramPlan plan;
  plan.modelCode = settings.modelCode;
  plan.files = settings.files;
  const RunResult checked = CheckProgramPlan(plan);
  if (!checked.Passed()) {
    std::fprintf(stderr, "kv5300 flash: %s\n%s\n", checked.detail.c_str(), checked.text.c_str());
    return 1;
  }
  const std::string self = platform::OwnProgramPath();
  if (self.empty()) {
    std::fprintf(stderr, "kv5300 flash: cannot find this program's own path to start a station per port\n");
    return 1;
  }
  std::unique_ptr<StationView> view;
  std::unique_ptr<StationJson> json;
  if (settings.json) {
    json = std::make_unique<StationJson>(stdout);
  } else {
    view = std::make_unique<StationText>(stdout, platform::IsTerminal(platform::StandardStream::Output), false);
  }
  StationRecords records(settings);
  StationGang gang(settings, json ? static_cast<StationView&>(*json) : *view, json.get(), records);
  const SteadyClock::time_point started = SteadyClock::now();
  interrupts = 0;
  {
    const platform::InterruptHandler passedOn(OnInterrupt);
    gang.Start(self, base.run);
    gang.Follow();
  }
  return gang.Finish(SecondsSince(started));
}

}  // namespace

int RunStation(const FlashSettings& settings) {
  RecordBase base;
  std::string problem;
  if (!JournalWritable(settings.records, problem) || !MakeRecordBase(settings, base, problem)) {
    std::fprintf(stderr, "kv5300 flash: %s\n", problem.c_str());
    return 1;
  }
  if (settings.ports.size() > 1) return RunStationGang(settings, base);
  return RunStationPort(settings, base);
}
