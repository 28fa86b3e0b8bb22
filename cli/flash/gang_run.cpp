// Several ports at once: child processes, their JSON progress, the per-port lines and the table.
#include "cli/flash/gang_run.h"

#include <QJsonDocument>
#include <QJsonObject>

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
#include <string>
#include <vector>

#include "cli/flash/progress_bar.h"
#include "flash_tool/programming/flash_plan.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t interrupted = 0;
void OnInterrupt(int) { interrupted = 1; }

struct PortRun {
  std::string port;
  pid_t pid = -1;
  int out = -1;  // the child's stdout: its JSON lines
  int err = -1;  // its stderr: the last line explains an end without a final JSON object
  std::string outBuffer, errBuffer, lastErrLine;
  Clock::time_point started, ended;
  bool running = false;
  // What the per-port line shows.
  std::string file, phase;
  int percent = 0;
  long long address = -1;
  // The result, from the child's last JSON object.
  bool final = false;
  bool ok = false;
  std::string result, detail;
};

std::string SelfPath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  return std::string(path, static_cast<std::size_t>(n));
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

// Returns whether the line starts a phase.
bool OnJsonLine(PortRun& run, const std::string& line, bool relay) {
  if (relay) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
  const QString event = o.value("event").toString();
  if (event == "phase" || event == "progress") {
    run.file = o.value("file").toString().toStdString();
    run.phase = o.value("phase").toString().toStdString();
    run.percent = o.value("percent").toInt();
    run.address = o.contains("address") ? o.value("address").toInteger() : -1;
    if (event == "phase") run.address = -1;
  } else if (event == "done" || event == "failure") {
    run.final = true;
    run.ok = event == "done";
    run.result = o.value("text").toString().toStdString();
    run.detail = o.value("detail").toString().toStdString();
  }
  return event == "phase";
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

std::string StatusLine(const PortRun& run) {
  if (run.final) return run.ok ? run.result : "failed: " + run.result;
  if (!run.running) return "ended";
  if (run.phase.empty()) return "connecting";
  constexpr int Width = 20;
  std::string line = ProgressBarLine(run.file, run.phase, run.percent, Width);
  if (run.address >= 0) {
    char text[32];
    std::snprintf(text, sizeof text, "  0x%05llX", run.address);
    line += text;
  }
  return line;
}

class PortLines {
 public:
  PortLines(std::vector<PortRun>& runs, bool terminal) : runs_(runs), terminal_(terminal) {
    for (const PortRun& r : runs_) width_ = std::max(width_, r.port.size());
    shown_.resize(runs_.size());
  }

  // On a terminal: every port's line, redrawn in place. Otherwise: a line when a port ends.
  void Show(bool force) {
    if (terminal_) {
      if (!force && Clock::now() - lastDraw_ < std::chrono::milliseconds(100)) return;
      lastDraw_ = Clock::now();
      if (drawn_) std::fprintf(stdout, "\033[%zuA", runs_.size());
      for (const PortRun& r : runs_) {
        std::fprintf(stdout, "\r%-*s  %s\033[K\n", static_cast<int>(width_), r.port.c_str(), StatusLine(r).c_str());
      }
      drawn_ = true;
      std::fflush(stdout);
      return;
    }
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      const PortRun& r = runs_[i];
      if (r.final || !r.running) {
        const std::string what = StatusLine(r);
        if (what != shown_[i]) std::fprintf(stdout, "%s: %s\n", r.port.c_str(), what.c_str());
        shown_[i] = what;
      }
    }
    std::fflush(stdout);
  }

  // Otherwise each phase gets its line as it starts.
  void OnPhase(const PortRun& run) {
    if (terminal_) return;
    std::fprintf(stdout, "%s: %s %s\n", run.port.c_str(), run.file.c_str(), run.phase.c_str());
    std::fflush(stdout);
  }

 private:
  std::vector<PortRun>& runs_;
  bool terminal_;
  std::size_t width_ = 4;
  bool drawn_ = false;
  Clock::time_point lastDraw_{};
  std::vector<std::string> shown_;
};

void PrintTable(const std::vector<PortRun>& runs, std::FILE* to) {
  std::size_t width = 4;
  for (const PortRun& r : runs) width = std::max(width, r.port.size());
  std::fprintf(to, "%-*s  %8s  %s\n", static_cast<int>(width), "PORT", "TIME", "RESULT");
  for (const PortRun& r : runs) {
    const double seconds = std::chrono::duration<double>(r.ended - r.started).count();
    std::string result = r.result;
    if (!r.detail.empty()) result += " - " + r.detail;
    std::fprintf(to, "%-*s  %6.1f s  %s\n", static_cast<int>(width), r.port.c_str(), r.pid > 0 ? seconds : 0.0,
                 result.c_str());
  }
  std::fflush(to);
}

}  // namespace

int RunGang(const FlashSettings& settings) {
  // The files are checked once here, so a bad one stops every port before any is opened.
  std::vector<FlashFilePlan> plans;
  std::string error;
  std::int32_t status = 0;
  if (!PlanFlashFiles(settings.files, settings.modelCode, plans, error, status)) {
    std::fprintf(stderr, "kv5300 flash: %s\n%s\n", error.c_str(), TextHexCheckFailed);
    return 1;
  }
  const std::string self = SelfPath();
  if (self.empty()) {
    std::fprintf(stderr, "kv5300 flash: cannot find this program's own path to start a run per port\n");
    return 1;
  }

  interrupted = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  struct sigaction oldInt {};
  struct sigaction oldTerm {};
  ::sigaction(SIGINT, &action, &oldInt);
  ::sigaction(SIGTERM, &action, &oldTerm);

  std::vector<PortRun> runs(settings.ports.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    PortRun& run = runs[i];
    run.port = settings.ports[i];
    std::vector<std::string> args = {self,         "flash",
                                     "--port",     run.port,
                                     "--baud",     std::to_string(settings.baud),
                                     "--model",    settings.modelName,
                                     "--verify",   settings.compare ? "compare" : "readback",
                                     "--progress", "json"};
    for (const NamedFile& f : settings.files) args.insert(args.end(), {"--" + f.label, f.path});
    if (!Spawn(run, args, error)) {
      run.final = true;
      run.result = "not started";
      run.detail = "cannot start kv5300 flash for this port: " + error;
      run.started = run.ended = Clock::now();
    }
  }

  const bool terminal = !settings.json && ::isatty(STDOUT_FILENO) != 0;
  PortLines lines(runs, terminal);
  bool forwarded = false;
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<std::pair<PortRun*, bool>> owners;  // the run, and whether the fd is its stdout
    for (PortRun& r : runs) {
      if (r.out >= 0) {
        fds.push_back({r.out, POLLIN, 0});
        owners.emplace_back(&r, true);
      }
      if (r.err >= 0) {
        fds.push_back({r.err, POLLIN, 0});
        owners.emplace_back(&r, false);
      }
    }
    if (interrupted && !forwarded) {
      // A Ctrl-C on the terminal reaches the children too; a SIGTERM to this process alone does not.
      for (PortRun& r : runs) {
        if (r.running) ::kill(r.pid, SIGINT);
      }
      forwarded = true;
    }
    for (PortRun& r : runs) {
      if (r.running && r.out < 0 && r.err < 0) {
        int raw = 0;
        while (::waitpid(r.pid, &raw, 0) < 0 && errno == EINTR) {
        }
        r.running = false;
        r.ended = Clock::now();
        if (!r.final) {
          r.result = "kv5300 flash for this port ended without a result (" +
                     (WIFEXITED(raw) ? "exit status " + std::to_string(WEXITSTATUS(raw))
                                     : "signal " + std::to_string(WIFSIGNALED(raw) ? WTERMSIG(raw) : 0)) +
                     ")";
          r.detail = r.lastErrLine;
        }
      }
    }
    if (fds.empty()) break;
    const int ready = ::poll(fds.data(), fds.size(), 100);
    if (ready < 0 && errno != EINTR) break;
    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      PortRun& r = *owners[i].first;
      if (owners[i].second) {
        Drain(r.out, r.outBuffer);
        bool got = true;
        for (std::string line = TakeLine(r.outBuffer, got); got; line = TakeLine(r.outBuffer, got)) {
          if (OnJsonLine(r, line, settings.json) && !settings.json) lines.OnPhase(r);
        }
      } else {
        Drain(r.err, r.errBuffer);
        bool got = true;
        for (std::string line = TakeLine(r.errBuffer, got); got; line = TakeLine(r.errBuffer, got)) {
          if (!line.empty()) r.lastErrLine = line;
        }
      }
    }
    if (!settings.json) lines.Show(false);
  }
  if (!settings.json) lines.Show(true);
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGTERM, &oldTerm, nullptr);

  if (!settings.json) std::fputc('\n', stdout);
  PrintTable(runs, settings.json ? stderr : stdout);
  const bool all = std::all_of(runs.begin(), runs.end(), [](const PortRun& r) { return r.final && r.ok; });
  return all ? 0 : 1;
}
