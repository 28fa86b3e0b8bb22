// Benchmark: start-up of the windows. Each program is started on a private X server (Xvfb) until it
// maps its first window; the time from its start to that map and its resident memory then are
// taken, and the program is killed. Runs go round the programs in turn, so a load on the machine falls
// on all alike, and the medians are compared with those of startup_bare_dialog (one QDialog,
// one button), which is built with this benchmark. Target: each window within 1.15 x the bare
// dialog's median time. startup_bare_box (a bare message box with the information icon) is shown
// beside them as a second yardstick, with no target: the configuration window's first window is its
// start-up box.
//   bench_startup [-n RUNS] [PROGRAM...]   (default 41 runs; kv5300_config_app and kv5300_isp)
// Programs are looked for beside this benchmark. Exit status 1 when a run fails or a window misses
// its target.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double Target = 1.15;
constexpr int WarmUpRuns = 3;
constexpr int MapTimeoutMs = 10000;

struct Program {
  std::string name;
  std::string path;
  std::vector<double> ms;
  bool target = true;
  std::vector<long> rssKb, anonKb, fileKb;
};

std::string OwnFolder() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string s(path, static_cast<size_t>(n));
  return s.substr(0, s.rfind('/'));
}

// Starts args[0] (looked up on PATH) with `env`, its standard streams on /dev/null.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The private X server; its display number is written by Xvfb itself to the pipe it is given.
struct XServer {
  pid_t pid = -1;
  std::string display;

  bool Start() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                env);
    ::close(fds[1]);
    if (pid < 0) {
      ::close(fds[0]);
      return false;
    }
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return false;
    display = ":" + number;
    return true;
  }

  ~XServer() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

long StatusKb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::strtol(line.c_str() + length + 1, nullptr, 10);
  }
  return -1;
}

// Waits for the next event of `type` (MapNotify, DestroyNotify) on the root window's children.
bool WaitFor(xcb_connection_t* x, uint8_t type, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
      const bool match = (event->response_type & 0x7F) == type;
      std::free(event);
      if (match) return true;
    }
    if (xcb_connection_has_error(x)) return false;
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (left <= 0) return false;
    pollfd p{xcb_get_file_descriptor(x), POLLIN, 0};
    ::poll(&p, 1, left);
  }
}

bool RunOnce(xcb_connection_t* x, Program& program, const std::vector<std::string>& env, bool keep) {
  const Clock::time_point start = Clock::now();
  const pid_t pid = Spawn({program.path}, env);
  if (pid < 0) {
    std::fprintf(stderr, "bench_startup: cannot start %s\n", program.path.c_str());
    return false;
  }
  const bool mapped = WaitFor(x, XCB_MAP_NOTIFY, MapTimeoutMs);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const long rss = StatusKb(pid, "VmRSS"), anon = StatusKb(pid, "RssAnon"), file = StatusKb(pid, "RssFile");
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // The server takes the killed client's windows down; the next run starts on an empty screen.
  while (WaitFor(x, XCB_DESTROY_NOTIFY, 200)) {
  }
  if (!mapped) {
    std::fprintf(stderr, "bench_startup: %s mapped no window within %d ms\n", program.name.c_str(), MapTimeoutMs);
    return false;
  }
  if (keep) {
    program.ms.push_back(ms);
    program.rssKb.push_back(rss);
    program.anonKb.push_back(anon);
    program.fileKb.push_back(file);
  }
  return true;
}

template <typename T>
double Quantile(std::vector<T> values, double q) {
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const size_t low = static_cast<size_t>(at);
  const size_t high = std::min(low + 1, values.size() - 1);
  return static_cast<double>(values[low]) +
         (at - static_cast<double>(low)) * static_cast<double>(values[high] - values[low]);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 41;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      names.emplace_back(argv[i]);
    }
  }
  if (names.empty()) names = {"kv5300_config_app", "kv5300_isp"};

  const std::string folder = OwnFolder();
  std::vector<Program> programs;
  const auto add = [&](const std::string& name, bool target) {
    Program program;
    program.name = name.substr(name.rfind('/') + 1);
    program.path = name.find('/') != std::string::npos ? name : folder + "/" + name;
    program.target = target;
    programs.push_back(program);
  };
  add("startup_bare_dialog", false);
  for (const std::string& name : names) add(name, true);
  add("startup_bare_box", false);
  for (const Program& program : programs) {
    if (::access(program.path.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "bench_startup: no program %s (build it first)\n", program.path.c_str());
      return 1;
    }
  }

  XServer server;
  if (!server.Start()) {
    std::fprintf(stderr, "bench_startup: Xvfb did not start (is it installed?)\n");
    return 1;
  }
  xcb_connection_t* x = xcb_connect(server.display.c_str(), nullptr);
  if (xcb_connection_has_error(x)) {
    std::fprintf(stderr, "bench_startup: cannot connect to Xvfb on %s\n", server.display.c_str());
    return 1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x);

  // The programs see this server only, and the Qt platform that draws on it.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.push_back("DISPLAY=" + server.display);
  env.push_back("QT_QPA_PLATFORM=xcb");

  for (int run = 0; run < WarmUpRuns + runs; ++run) {
    for (Program& program : programs) {
      if (!RunOnce(x, program, env, run >= WarmUpRuns)) return 1;
    }
  }
  xcb_disconnect(x);

  std::printf("%d runs each on Xvfb %s; time from start to the first map of a window, resident memory then\n", runs,
              server.display.c_str());
  std::printf("%-28s %9s %9s %9s %8s %9s %9s %9s\n", "program", "median ms", "q1 ms", "q3 ms", "x bare", "RSS MB",
              "anon MB", "file MB");
  const double bare = Quantile(programs[0].ms, 0.5);
  const double bareRss = Quantile(programs[0].rssKb, 0.5) / 1024.0;
  bool met = true;
  for (const Program& program : programs) {
    const double median = Quantile(program.ms, 0.5);
    const double ratio = median / bare;
    if (program.target && ratio > Target) met = false;
    std::printf("%-28s %9.1f %9.1f %9.1f %8.2f %9.1f %9.1f %9.1f%s\n", program.name.c_str(), median,
                Quantile(program.ms, 0.25), Quantile(program.ms, 0.75), ratio, Quantile(program.rssKb, 0.5) / 1024.0,
                Quantile(program.anonKb, 0.5) / 1024.0, Quantile(program.fileKb, 0.5) / 1024.0,
                !program.target ? "" : (ratio > Target ? "  MISSED" : "  ok"));
  }
  std::printf("target: each window within %.2f x the bare dialog's median time (bare: %.1f ms, %.1f MB)\n", Target,
              bare, bareRss);
  return met ? 0 : 1;
}
