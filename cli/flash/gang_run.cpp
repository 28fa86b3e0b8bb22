// Several ports at once: a child process per port, followed through its JSON progress until it ends.
#include "cli/flash/gang_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/flash/gang_lines.h"
#include "cli/flash/json_progress.h"
#include "cli/flash/port_run.h"
#include "flash_tool/programming/flash_plan.h"

extern char** environ;

namespace {

using Clock = PortRun::Clock;

volatile std::sig_atomic_t interrupted = 0;
void OnInterrupt(int) { interrupted = 1; }

// While it lives, SIGINT and SIGTERM only set `interrupted`; the gang passes them on to its children.
class InterruptFlag {
 public:
  InterruptFlag() {
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &oldInt_);
    ::sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~InterruptFlag() {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  InterruptFlag(const InterruptFlag&) = delete;
  InterruptFlag& operator=(const InterruptFlag&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

std::string SelfPath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  return std::string(path, static_cast<std::size_t>(n));
}

std::vector<std::string> ChildArguments(const std::string& self, const FlashSettings& settings,
                                        const std::string& port) {
  std::vector<std::string> args = {self,         "flash",
                                   "--port",     port,
                                   "--baud",     std::to_string(settings.baud),
                                   "--model",    settings.modelName,
                                   "--verify",   settings.compare ? "compare" : "readback",
                                   "--progress", "json"};
  for (const NamedFile& f : settings.files) args.insert(args.end(), {"--" + f.label, f.path});
  return args;
}

bool Spawn(PortRun& run, const std::vector<std::string>& arguments, std::string& error) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    ::close(out[0]);
    ::close(out[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<std::string> args = arguments;
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status = posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (status != 0) {
    error = std::strerror(status);
    ::close(out[0]);
    ::close(err[0]);
    run.pid = -1;
    return false;
  }
  run.out = out[0];
  run.err = err[0];
  run.started = Clock::now();
  run.running = true;
  return true;
}

// Takes what a pipe has; false at its end.
bool Drain(int& fd, std::string& buffer) {
  char chunk[4096];
  const ssize_t n = ::read(fd, chunk, sizeof chunk);
  if (n > 0) {
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  ::close(fd);
  fd = -1;
  return false;
}

std::string TakeLine(std::string& buffer, bool& got) {
  const std::size_t eol = buffer.find('\n');
  got = eol != std::string::npos;
  if (!got) return {};
  std::string line = buffer.substr(0, eol);
  buffer.erase(0, eol + 1);
  return line;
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

std::string EndedWithoutResult(int waitStatus) {
  const std::string how = WIFEXITED(waitStatus)
                              ? "exit status " + std::to_string(WEXITSTATUS(waitStatus))
                              : "signal " + std::to_string(WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0);
  return "kv5300 flash for this port ended without a result (" + how + ")";
}

// The pipes still open, for poll, each with its run and whether it is the run's stdout.
struct WatchedPipes {
  std::vector<pollfd> fds;
  std::vector<std::pair<PortRun*, bool>> owners;
};

WatchedPipes OpenPipes(std::vector<PortRun>& runs) {
  WatchedPipes watched;
  for (PortRun& r : runs) {
    for (const bool isOut : {true, false}) {
      const int fd = isOut ? r.out : r.err;
      if (fd < 0) continue;
      watched.fds.push_back({fd, POLLIN, 0});
      watched.owners.emplace_back(&r, isOut);
    }
  }
  return watched;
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
  static bool IsTerminal(const FlashSettings& s) { return !s.json && ::isatty(STDOUT_FILENO) != 0; }

  void CancelEveryPort();
  void Read(PortRun& run, bool fromOut);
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
    WatchedPipes watched = OpenPipes(runs_);
    if (watched.fds.empty()) break;
    const int ready = ::poll(watched.fds.data(), watched.fds.size(), 100);
    if (ready < 0 && errno != EINTR) {
      FollowWithoutPoll(errno);
      break;
    }
    for (std::size_t i = 0; ready > 0 && i < watched.fds.size(); ++i) {
      if (watched.fds[i].revents) Read(*watched.owners[i].first, watched.owners[i].second);
    }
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

// Each child cancels its run on SIGINT. A Ctrl-C on the terminal reaches the children too; a SIGTERM
// to this process alone does not.
void Gang::CancelEveryPort() {
  for (PortRun& r : runs_) {
    if (r.running) ::kill(r.pid, SIGINT);
  }
  cancelled_ = true;
}

void Gang::Read(PortRun& run, bool fromOut) {
  std::string& buffer = fromOut ? run.outBuffer : run.errBuffer;
  Drain(fromOut ? run.out : run.err, buffer);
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
  if (!run.running || run.out >= 0 || run.err >= 0) return;
  int raw = 0;
  while (::waitpid(run.pid, &raw, 0) < 0 && errno == EINTR) {
  }
  run.running = false;
  run.ended = Clock::now();
  if (!run.final) {
    // Its own line says why (a usage message ends with a hint); a line from the library or Qt may too.
    EndWithoutResult(run, EndedWithoutResult(raw), run.lastOwnErrLine.empty() ? run.lastErrLine : run.lastOwnErrLine);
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
    while (r.out >= 0) Read(r, true);
    while (r.err >= 0) Read(r, false);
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
  std::vector<FlashFilePlan> plans;
  std::string error;
  std::int32_t status = 0;
  if (!PlanFlashFiles(settings.files, settings.modelCode, plans, error, status)) {
    // In JSON every port's lines say so, as one port's would.
    for (const std::string& port : settings.json ? settings.ports : std::vector<std::string>{}) {
      JsonProgress json(DescriptionOf(settings, port), stdout);
      json.Start();
      json.Failure("check", status, TextHexCheckFailed, error, 0);
    }
    std::fprintf(stderr, "kv5300 flash: %s\n%s\n", error.c_str(), TextHexCheckFailed);
    return 1;
  }
  const std::string self = SelfPath();
  if (self.empty()) {
    std::fprintf(stderr, "kv5300 flash: cannot find this program's own path to start a run per port\n");
    return 1;
  }
  Gang gang(settings);
  {
    const InterruptFlag passedOnToEveryPort;
    gang.StartEveryPort(self);
    gang.Follow();
  }
  return gang.Finish();
}
