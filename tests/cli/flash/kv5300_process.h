// Test helper: the kv5300 program run as a child process, its output gathered from files.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace cli_test {

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string Kv5300Program() { return std::string(KV5300_BIN_DIR) + "/kv5300"; }

// This process's environment with the "NAME=value" entries given in place of those of the same names.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) {
  std::vector<std::string> all(entries);
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& given : entries) replaced = replaced || given.rfind(name, 0) == 0;
    if (!replaced) all.push_back(entry);
  }
  return all;
}

// Starts kv5300 (or the program named) with the arguments and this process's environment changed by
// the entries given, its stdout and stderr going to files named per process (tests of one program
// may run side by side).
class Kv5300Process {
 public:
  // With ownGroup, the program leads a process group of its own, which SignalGroup reaches as a
  // terminal's Ctrl-C reaches its foreground group.
  explicit Kv5300Process(const std::vector<std::string>& args, const std::string& program = Kv5300Program(),
                         const std::vector<std::string>& environment = {}, bool ownGroup = false) {
    base_ = ::testing::TempDir() + "/kv5300_flash_" + std::to_string(::getpid());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (base_ + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (base_ + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries = EnvironmentWith(environment);
    std::vector<char*> envp;
    envp.reserve(entries.size() + 1);
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attributes, 0);
    }
    if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Kv5300Process() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void Signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  void SignalGroup(int signal) const {
    if (pid_ > 0) ::kill(-pid_, signal);
  }
  pid_t Pid() const { return pid_; }
  // What it has written to stderr and stdout so far.
  std::string Err() const { return Slurp(base_ + ".err"); }
  std::string Out() const { return Slurp(base_ + ".out"); }
  ProgramRun Wait() {
    ProgramRun r;
    int raw = 0;
    if (pid_ > 0 && ::waitpid(pid_, &raw, 0) == pid_) r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    pid_ = -1;
    r.out = Slurp(base_ + ".out");
    r.err = Slurp(base_ + ".err");
    return r;
  }

 private:
  pid_t pid_ = -1;
  std::string base_;
};

inline ProgramRun Kv5300(const std::vector<std::string>& args) { return Kv5300Process(args).Wait(); }

}  // namespace cli_test
