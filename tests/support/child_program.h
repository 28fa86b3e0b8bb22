// How the tests run another program (POSIX): arguments, environment, working folder, standard input
// and, for a test run as root, the user given; its output and errors go to files of its own, so they
// can be read while it runs and no pipe fills up; signalled, waited for with a time limit, ended the
// hard way when the test lets go of it still running.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

struct ChildOptions {
  // "NAME=value" entries in place of this process's variables of the same names; "NAME" alone removes it.
  std::vector<std::string> environment;
  // Only these variables, not this process's (with environment applied on top).
  bool cleanEnvironment = false;
  std::string folder;  // the working folder; empty: this process's
  std::string input;   // standard input holds these bytes, then its end
  // Run as this user and group, without supplementary groups: the test must be root then.
  uid_t user = static_cast<uid_t>(-1);
  gid_t group = static_cast<gid_t>(-1);
  // The program leads a process group of its own, which SignalGroup reaches as a terminal's Ctrl-C
  // reaches its foreground group.
  bool ownGroup = false;
};

struct ProgramRun {
  bool started = false;
  bool finished = false;  // false: not started, or still running at the time limit and then killed
  int status = -1;        // the exit status; -1 when a signal ended it
  int signal = 0;         // the signal that ended it, 0 when it exited
  std::string out, err;   // for a program that did not start, err says why
};

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The environment entries: this process's (unless clean) with the changes given.
inline std::vector<std::string> ChildEnvironment(const ChildOptions& options) {
  std::vector<std::string> all;
  if (!options.cleanEnvironment) {
    for (char** e = environ; *e; ++e) all.emplace_back(*e);
  }
  for (const std::string& change : options.environment) {
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(all, [&](const std::string& entry) { return entry.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.find('=') != std::string::npos) all.push_back(change);
  }
  return all;
}

// The first executable of that name in the folders of PATH; "" when there is none.
inline std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    std::string file = (folder.empty() ? "." : folder) + "/" + name;
    if (::access(file.c_str(), X_OK) == 0) return file;
  }
  return {};
}

// The program's file: as given when it holds a '/', else found on PATH.
inline std::string ProgramFile(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const std::string found = FindOnPath(program);
  return found.empty() ? program : found;
}

class ChildProgram {
 public:
  // arguments[0] is the program, a path or a name looked up on PATH.
  explicit ChildProgram(const std::vector<std::string>& arguments, const ChildOptions& options = {}) {
    std::string folder = (std::filesystem::temp_directory_path() / "kv5300_child_XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
      error_ = std::string("mkdtemp: ") + std::strerror(errno);
      return;
    }
    files_ = folder;
    std::ofstream(files_ + "/in", std::ios::binary) << options.input;
    Start(arguments, options);
  }
  ~ChildProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (!files_.empty()) {
      for (const char* name : {"/in", "/out", "/err"}) ::unlink((files_ + name).c_str());
      ::rmdir(files_.c_str());
    }
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool Started() const { return started_; }
  // Why it did not start.
  const std::string& Error() const { return error_; }
  pid_t Pid() const { return pid_; }
  // Started and not ended yet (an ended child stays to be waited for).
  bool Running() const {
    siginfo_t info{};
    return pid_ > 0 && ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }
  void Signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  // The program's process group (one started with ownGroup).
  void SignalGroup(int signal) const {
    if (pid_ > 0) ::kill(-pid_, signal);
  }
  // What it has written so far.
  std::string Out() const { return FileText(files_ + "/out"); }
  std::string Err() const { return FileText(files_ + "/err"); }

  // Waits for its end; one still running after limit is killed (finished false). Asked again, the
  // same end.
  ProgramRun Wait(std::chrono::milliseconds limit = std::chrono::minutes(2)) {
    if (ended_) return *ended_;
    ProgramRun run;
    run.started = started_;
    if (!started_) {
      run.err = error_;
      return run;
    }
    int raw = 0;
    run.finished = WaitFor(limit, raw);
    if (!run.finished) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &raw, 0);
    }
    pid_ = -1;
    if (WIFEXITED(raw)) {
      run.status = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
      run.signal = WTERMSIG(raw);
    }
    run.out = Out();
    run.err = Err();
    ended_ = run;
    return run;
  }

 private:
  void Start(const std::vector<std::string>& arguments, const ChildOptions& options) {
    if (arguments.empty()) {
      error_ = "no program";
      return;
    }
    // Everything the child needs is made here: after fork it may only call what is safe in a child of a
    // process with threads.
    const std::string program = ProgramFile(arguments[0]);
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries = ChildEnvironment(options);
    std::vector<char*> envp;
    envp.reserve(entries.size() + 1);
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int in = ::open((files_ + "/in").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open((files_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open((files_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The child reports a failed exec (its errno) on this pipe; a pipe closed empty means it ran.
    int report[2] = {-1, -1};
    if (in < 0 || out < 0 || err < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
      error_ = std::string("cannot set up the child's files: ") + std::strerror(errno);
    } else {
      const char* folder = options.folder.empty() ? nullptr : options.folder.c_str();
      const bool asUser = options.user != static_cast<uid_t>(-1);
      pid_ = ::fork();
      if (pid_ == 0) {
        int failure = 0;
        if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0 ||
            (folder && ::chdir(folder) != 0) || (options.ownGroup && ::setpgid(0, 0) != 0) ||
            (asUser && (::setgroups(0, nullptr) != 0 || ::setgid(options.group) != 0 || ::setuid(options.user) != 0))) {
          failure = errno;
        } else {
          ::execve(program.c_str(), argv.data(), envp.data());
          failure = errno;
        }
        ssize_t written = ::write(report[1], &failure, sizeof failure);
        (void)written;
        ::_exit(127);
      }
      ::close(report[1]);
      // Also here, so the group is there whichever of the two runs first.
      if (pid_ > 0 && options.ownGroup) ::setpgid(pid_, pid_);
      if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
      } else {
        int failure = 0;
        ssize_t got = 0;
        do {
          got = ::read(report[0], &failure, sizeof failure);
        } while (got < 0 && errno == EINTR);
        if (got == sizeof failure) {
          error_ = program + ": " + std::strerror(failure);
          ::waitpid(pid_, nullptr, 0);
          pid_ = -1;
        } else {
          started_ = true;
        }
      }
      ::close(report[0]);
    }
    for (int fd : {in, out, err}) {
      if (fd >= 0) ::close(fd);
    }
  }

  // Waits for the child's end through a pidfd, or by asking again and again where there is none.
  bool WaitFor(std::chrono::milliseconds limit, int& raw) {
    const auto end = std::chrono::steady_clock::now() + limit;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    for (;;) {
      const pid_t ended = ::waitpid(pid_, &raw, WNOHANG);
      if (ended == pid_ || (ended < 0 && errno != EINTR)) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        if (pidfd >= 0) ::close(pidfd);
        return false;
      }
      if (pidfd >= 0) {
        pollfd ready{pidfd, POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(left.count()));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    if (pidfd >= 0) ::close(pidfd);
    return true;
  }

  pid_t pid_ = -1;
  bool started_ = false;
  std::optional<ProgramRun> ended_;
  std::string error_;
  std::string files_;
};

// Runs the program to its end (killed after limit).
inline ProgramRun RunProgram(const std::vector<std::string>& arguments, const ChildOptions& options = {},
                             std::chrono::milliseconds limit = std::chrono::minutes(2)) {
  return ChildProgram(arguments, options).Wait(limit);
}

}  // namespace testing_support
