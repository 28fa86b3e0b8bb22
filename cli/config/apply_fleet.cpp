// Several printers at once: a child process per port, followed through its JSON lines until it ends.
#include "cli/config/apply_fleet.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/config/apply_events.h"
#include "platform/child_process.h"
#include "platform/interrupts.h"

namespace config_cli {
namespace {

using nlohmann::json;
using platform::ChildStream;

// Set in a signal handler (POSIX) or on the console's control thread (Windows).
std::atomic<bool> interrupted{false};
void OnInterrupt() { interrupted = true; }

struct PrinterRun {
  std::string port;
  platform::ChildProcess child;
  bool running = false;
  bool final = false;  // its "done" or "failure" came
  bool matches = false;
  std::string result;
  std::string outBuffer, errBuffer;
  std::string lastErrLine;
};

std::vector<std::string> ChildArguments(const std::string& self, const ApplyFleetSettings& settings,
                                        const std::string& port) {
  std::vector<std::string> args = {self, "config", "--port", port, "apply", settings.file, "--progress", "json"};
  if (settings.unlock) args.push_back("--unlock");
  if (settings.dryRun) args.push_back("--dry-run");
  return args;
}

std::string TakeLine(std::string& buffer, bool& got) {
  const std::size_t eol = buffer.find('\n');
  got = eol != std::string::npos;
  if (!got) return {};
  std::string line = buffer.substr(0, eol);
  buffer.erase(0, eol + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

class Fleet {
 public:
  explicit Fleet(const ApplyFleetSettings& settings) : settings_(settings), runs_(settings.ports.size()) {
    for (std::size_t i = 0; i < runs_.size(); ++i) runs_[i].port = settings.ports[i];
  }

  void StartEveryPort(const std::string& self) {
    for (PrinterRun& run : runs_) {
      std::string error;
      if (run.child.Start(ChildArguments(self, settings_, run.port), error)) {
        run.running = true;
        continue;
      }
      EndWithoutResult(run, "not started", "cannot start kv5300 config apply for this port: " + error);
    }
  }

  void Follow() {
    bool cancelled = false;
    for (;;) {
      if (interrupted && !cancelled) {
        for (PrinterRun& r : runs_)
          if (r.running) r.child.Interrupt();
        cancelled = true;
      }
      for (PrinterRun& r : runs_) ReapIfEnded(r);
      std::vector<platform::ChildProcess*> children;
      for (PrinterRun& r : runs_) children.push_back(&r.child);
      const bool anyOpen = std::any_of(runs_.begin(), runs_.end(), [](const PrinterRun& r) {
        return r.child.Open(ChildStream::Out) || r.child.Open(ChildStream::Err);
      });
      if (!anyOpen) break;
      std::vector<std::pair<std::size_t, ChildStream>> ready;
      if (!platform::WaitForOutput(children, 100, ready)) {
        // Without the wait the printers cannot be followed side by side: each is read to its end in
        // turn. A run writes a few lines per register, so none blocks on a full pipe meanwhile.
        std::fprintf(stderr, "kv5300 config: cannot follow the printers side by side (%s); reading each in turn\n",
                     std::strerror(errno));
        for (PrinterRun& r : runs_) {
          while (r.child.Open(ChildStream::Out)) Read(r, ChildStream::Out);
          while (r.child.Open(ChildStream::Err)) Read(r, ChildStream::Err);
          ReapIfEnded(r);
        }
        break;
      }
      for (const auto& [index, stream] : ready) Read(runs_[index], stream);
    }
  }

  // The table of results; the exit status.
  int Finish() const {
    std::FILE* to = settings_.json ? stderr : stdout;
    std::size_t width = 4;
    for (const PrinterRun& r : runs_) width = std::max(width, r.port.size());
    std::fprintf(to, "%-*s  RESULT\n", static_cast<int>(width), "PORT");
    for (const PrinterRun& r : runs_)
      std::fprintf(to, "%-*s  %s\n", static_cast<int>(width), r.port.c_str(), r.result.c_str());
    std::fflush(to);
    return std::all_of(runs_.begin(), runs_.end(), [](const PrinterRun& r) { return r.final && r.matches; }) ? 0 : 1;
  }

 private:
  void Read(PrinterRun& run, ChildStream stream) {
    const bool fromOut = stream == ChildStream::Out;
    std::string& buffer = fromOut ? run.outBuffer : run.errBuffer;
    run.child.Read(stream, buffer);
    bool got = true;
    for (std::string line = TakeLine(buffer, got); got; line = TakeLine(buffer, got)) {
      if (!fromOut) {
        // The messages of the layers below, each named by its port.
        if (line.empty()) continue;
        run.lastErrLine = line;
        std::fprintf(stderr, "%s: %s\n", run.port.c_str(), line.c_str());
        std::fflush(stderr);
        continue;
      }
      const json parsed = json::parse(line, nullptr, false);
      const json event = parsed.is_object() ? parsed : json::object();
      const auto kind = event.find("event");
      const std::string name = kind != event.end() && kind->is_string() ? kind->get<std::string>() : "";
      if (name == "done" || name == "failure") {
        run.final = true;
        const auto matches = event.find("matches");
        run.matches = name == "done" && matches != event.end() && matches->is_boolean() && matches->get<bool>();
        run.result = ApplyEventText(event);
      }
      if (settings_.json) {
        std::fprintf(stdout, "%s\n", line.c_str());
      } else if (const std::string text = ApplyEventText(event); !text.empty()) {
        std::fprintf(stdout, "%s: %s\n", run.port.c_str(), text.c_str());
      }
      std::fflush(stdout);
    }
  }

  // A child is reaped once both its pipes have ended, so nothing it wrote is lost.
  void ReapIfEnded(PrinterRun& run) {
    if (!run.running || run.child.Open(ChildStream::Out) || run.child.Open(ChildStream::Err)) return;
    const platform::ChildEnd end = run.child.Wait();
    run.running = false;
    if (run.final) return;
    const std::string how = (end.exited ? "exit status " : "signal ") + std::to_string(end.status);
    EndWithoutResult(run, "kv5300 config apply for this port ended without a result (" + how + ")", run.lastErrLine);
  }

  // A run that could not start or ended without its final object still gets one, so that in JSON
  // every port's lines end with exactly one "done" or "failure".
  void EndWithoutResult(PrinterRun& run, const std::string& text, const std::string& detail) {
    run.final = true;
    run.matches = false;
    run.result = detail.empty() ? text : text + ": " + detail;
    if (!settings_.json) return;
    ApplyEvents(run.port, true)
        .Emit({{"event", "failure"},
               {"stage", "run"},
               {"matches", false},
               {"changed", json::array()},
               {"text", text},
               {"detail", detail}});
  }

  const ApplyFleetSettings& settings_;
  std::vector<PrinterRun> runs_;
};

}  // namespace

int RunApplyFleet(const ApplyFleetSettings& settings) {
  const std::string self = platform::OwnProgramPath();
  if (self.empty()) {
    std::fputs("kv5300 config: cannot find this program's own path to start a run per port\n", stderr);
    return 1;
  }
  Fleet fleet(settings);
  {
    // Ctrl-C and SIGTERM only set the flag; the fleet passes them on to its children.
    interrupted = false;
    const platform::InterruptHandler passedOnToEveryPort(OnInterrupt);
    fleet.StartEveryPort(self);
    fleet.Follow();
  }
  return fleet.Finish();
}

}  // namespace config_cli
