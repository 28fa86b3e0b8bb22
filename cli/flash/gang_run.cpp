// Several ports at once: a child process per port, followed through its JSON progress until it ends.
#include "cli/flash/gang_run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/flash/gang_lines.h"
#include "cli/flash/json_progress.h"
#include "cli/flash/port_run.h"
#include "flash_tool/programming/program_run.h"
#include "platform/console.h"
#include "platform/interrupts.h"

namespace {

using Clock = PortRun::Clock;
using platform::ChildStream;

// Set in a signal handler (POSIX) or on the console's control thread (Windows).
std::atomic<bool> interrupted{false};
void OnInterrupt() { interrupted = true; }

std::vector<std::string> ChildArguments(const std::string& self, const FlashSettings& settings,
                                        const std::string& port) {
  std::vector<std::string> args = {self, "flash", "--port", port, "--progress", "json"};
  if (settings.job) {
    args.insert(args.end(), {"--job", settings.job->path});
  } else {
    args.insert(args.end(), {"--baud", std::to_string(settings.baud), "--model", settings.modelName, "--verify",
                             settings.compare ? "compare" : "readback"});
    for (const NamedFile& f : settings.files) args.insert(args.end(), {"--" + f.label, f.path});
  }
  // Each port records its own attempt, as one unit of the gang's run.
  if (!settings.records.empty()) {
    args.insert(args.end(), {"--records", settings.records, "--run-id", settings.run});
    if (settings.operatorName) args.insert(args.end(), {"--operator", *settings.operatorName});
    if (settings.lot) args.insert(args.end(), {"--lot", *settings.lot});
  }
  return args;
}

bool Spawn(PortRun& run, const std::vector<std::string>& arguments, std::string& error) {
  if (!run.child.Start(arguments, error)) return false;
  run.started = Clock::now();
  run.spawned = run.running = true;
  return true;
}

// Follows one of the child's JSON objects; returns whether it starts a phase.
bool FollowJsonLine(PortRun& run, const std::string& line) {
  // No exceptions: a line that is not JSON is discarded, and a field of another kind reads as missing.
  const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
  const nlohmann::json o = parsed.is_object() ? parsed : nlohmann::json::object();
  const auto text = [&](const char* key) {
    const auto found = o.find(key);
    return found != o.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  const auto whole = [&](const char* key, long long missing) {
    const auto found = o.find(key);
    return found != o.end() && found->is_number_integer() ? found->get<long long>() : missing;
  };
  const std::string event = text("event");
  if (event == "start") {
    run.startSeen = true;
  } else if (event == "phase" || event == "progress") {
    run.file = text("file");
    run.phase = text("phase");
    run.percent = static_cast<int>(whole("percent", 0));
    run.address = whole("address", -1);
    if (event == "phase") run.address = -1;
  } else if (event == "done" || event == "failure") {
    run.final = true;
    run.ok = event == "done";
    run.result = text("text");
    run.detail = text("detail");
  }
  return event == "phase";
}

RunDescription DescriptionOf(const FlashSettings& settings, const std::string& port) {
  return {port, settings.modelName, settings.baud, settings.compare ? "compare" : "readback", settings.files};
}

// The failure object's stage for a run that was in this phase when it ended.
const char* StageOfPhase(const std::string& phase) {
  if (phase == "erasing") return "erase";
  if (phase == "programming") return "program";
  if (phase == "verifying") return "verify";
  return "connect";
}

std::string EndedWithoutResult(const platform::ChildEnd& end) {
  const std::string how = (end.exited ? "exit status " : "signal ") + std::to_string(end.status);
  return "kv5300 flash for this port ended without a result (" + how + ")";
}

// The children and what this process shows of them, from their start to the last one's end.
class Gang {
 public:
  explicit Gang(const FlashSettings& settings)
      : settings_(settings), runs_(settings.ports.size()), lines_(runs_, IsTerminal(settings)) {
    for (std::size_t i = 0; i < runs_.size(); ++i) runs_[i].port = settings.ports[i];
  }

  void StartEveryPort(const std::string& self);
  // Until every child has ended and been reaped.
  void Follow();
  // The table of results; the exit status.
  int Finish();

 private:
  static bool IsTerminal(const FlashSettings& s) {
    return !s.json && platform::IsTerminal(platform::StandardStream::Output);
  }

  void CancelEveryPort();
  void Read(PortRun& run, ChildStream stream);
  void ReapIfEnded(PortRun& run);
  void FollowWithoutPoll(int pollError);
  void EndWithoutResult(PortRun& run, const std::string& text, const std::string& detail);

  const FlashSettings& settings_;
  std::vector<PortRun> runs_;
  PortLines lines_;
  bool cancelled_ = false;
};

void Gang::StartEveryPort(const std::string& self) {
  for (PortRun& run : runs_) {
    std::string error;
    if (Spawn(run, ChildArguments(self, settings_, run.port), error)) continue;
    run.started = run.ended = Clock::now();
    EndWithoutResult(run, "not started", "cannot start kv5300 flash for this port: " + error);
  }
}

void Gang::Follow() {
  for (;;) {
    if (interrupted && !cancelled_) CancelEveryPort();
    for (PortRun& r : runs_) ReapIfEnded(r);
    std::vector<platform::ChildProcess*> children;
    for (PortRun& r : runs_) children.push_back(&r.child);
    const bool anyOpen = std::any_of(runs_.begin(), runs_.end(), [](const PortRun& r) {
      return r.child.Open(ChildStream::Out) || r.child.Open(ChildStream::Err);
    });
    if (!anyOpen) break;
    std::vector<std::pair<std::size_t, ChildStream>> ready;
    if (!platform::WaitForOutput(children, 100, ready)) {
      FollowWithoutPoll(errno);
      break;
    }
    for (const auto& [index, stream] : ready) Read(runs_[index], stream);
    if (!settings_.json) lines_.Show(false);
  }
  if (!settings_.json) lines_.Show(true);
}

int Gang::Finish() {
  if (!settings_.json) std::fputc('\n', stdout);
  PrintTable(runs_, settings_.json ? stderr : stdout);
  const bool all = std::all_of(runs_.begin(), runs_.end(), [](const PortRun& r) { return r.final && r.ok; });
  return all ? 0 : 1;
}

// Each child cancels its run when interrupted. A Ctrl-C on the terminal reaches the children too; a
// SIGTERM to this process alone does not.
void Gang::CancelEveryPort() {
  for (PortRun& r : runs_) {
    if (r.running) r.child.Interrupt();
  }
  cancelled_ = true;
}

void Gang::Read(PortRun& run, ChildStream stream) {
  const bool fromOut = stream == ChildStream::Out;
  std::string& buffer = fromOut ? run.outBuffer : run.errBuffer;
  run.child.Read(stream, buffer);
  bool got = true;
  for (std::string line = TakeLine(buffer, got); got; line = TakeLine(buffer, got)) {
    if (!fromOut) {
      if (!line.empty()) run.lastErrLine = line;
      if (line.rfind("kv5300 flash: ", 0) == 0) run.lastOwnErrLine = line;
      continue;
    }
    if (settings_.json) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    }
    if (FollowJsonLine(run, line) && !settings_.json) lines_.OnPhase(run);
  }
}

// A child is reaped once both its pipes have ended, so nothing it wrote is lost.
void Gang::ReapIfEnded(PortRun& run) {
  if (!run.running || run.child.Open(ChildStream::Out) || run.child.Open(ChildStream::Err)) return;
  const platform::ChildEnd end = run.child.Wait();
  run.running = false;
  run.ended = Clock::now();
  if (!run.final) {
    // Its own line says why (a usage message ends with a hint); a line from the library or Qt may too.
    EndWithoutResult(run, EndedWithoutResult(end), run.lastOwnErrLine.empty() ? run.lastErrLine : run.lastOwnErrLine);
  }
}

// Without poll the runs cannot be followed side by side any more: each is cancelled, as on Ctrl-C,
// and its pipes are read to their end in turn, so that its result still arrives and it is reaped.
// A cancelled child writes little, so none blocks on a full pipe meanwhile.
void Gang::FollowWithoutPoll(int pollError) {
  std::fprintf(stderr, "kv5300 flash: cannot follow the ports' runs side by side (poll: %s); cancelling every run\n",
               std::strerror(pollError));
  CancelEveryPort();
  for (PortRun& r : runs_) {
    while (r.child.Open(ChildStream::Out)) Read(r, ChildStream::Out);
    while (r.child.Open(ChildStream::Err)) Read(r, ChildStream::Err);
    ReapIfEnded(r);
  }
}

// A child that could not start, or ended without its final JSON object (killed, or stopped before it
// could say why), still gets a result, and in JSON its port's lines still end with exactly one.
void Gang::EndWithoutResult(PortRun& run, const std::string& text, const std::string& detail) {
  run.final = true;
  run.ok = false;
  run.result = text;
  run.detail = detail;
  if (!settings_.json) return;
  JsonProgress json(DescriptionOf(settings_, run.port), stdout);
  if (!run.startSeen) json.Start();
  json.Failure(StageOfPhase(run.phase), 0, text, detail,
               std::chrono::duration<double>(run.ended - run.started).count());
}

}  // namespace

int RunGang(const FlashSettings& settings) {
  // The files are checked once here, so a bad one stops every port before any is opened.
  ProgramPlan plan;
  plan.modelCode = settings.modelCode;
  plan.files = settings.files;
  const RunResult checked = CheckProgramPlan(plan);
  if (!checked.Passed()) {
    // In JSON every port's lines say so, as one port's would.
    for (const std::string& port : settings.json ? settings.ports : std::vector<std::string>{}) {
      JsonProgress json(DescriptionOf(settings, port), stdout);
      json.Start();
      json.Failure(RunStageName(checked.stage), checked.status, checked.text, checked.detail, 0);
    }
    std::fprintf(stderr, "kv5300 flash: %s\n%s\n", checked.detail.c_str(), checked.text.c_str());
    return 1;
  }
  const std::string self = platform::OwnProgramPath();
  if (self.empty()) {
    std::fprintf(stderr, "kv5300 flash: cannot find this program's own path to start a run per port\n");
    return 1;
  }
  Gang gang(settings);
  {
    // Ctrl-C and SIGTERM only set the flag; the gang passes them on to its children.
    interrupted = false;
    const platform::InterruptHandler passedOnToEveryPort(OnInterrupt);
    gang.StartEveryPort(self);
    gang.Follow();
  }
  return gang.Finish();
}
