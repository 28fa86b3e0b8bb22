// Child processes on POSIX: posix_spawn with the child's output on pipes, poll over them, SIGINT as
// the cancel, waitpid.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/child_process.h"

// Runs a child program and hands its stdout and stderr back as text. Start puts the pid and the
// two read ends into the shared State; WaitForOutput then tells which streams have something for
// Read, and Wait collects how the child ended. A descriptor of -1 marks a closed stream, and a pid
// of -1 means there is no child left to signal or reap.
extern char** environ;

namespace platform {

struct ChildProcess::State {
  pid_t pid = -1;
  int out = -1;
  int err = -1;

  int& Fd(ChildStream stream) { return stream == ChildStream::Out ? out : err; }
};

ChildProcess::ChildProcess() : state_(std::make_unique<State>()) {}

ChildProcess::~ChildProcess() {
  // Null after a move: the state then belongs to the other object.
  if (!state_) return;
  for (int* fd : {&state_->out, &state_->err}) {
    if (*fd >= 0) ::close(*fd);
  }
  // A child that Wait has not collected is killed and reaped here, so it neither outlives the
  // object nor stays a zombie.
  if (state_->pid > 0) {
    ::kill(state_->pid, SIGKILL);
    while (::waitpid(state_->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

bool ChildProcess::Start(const std::vector<std::string>& arguments, std::string& error, ChildInterrupts interrupts) {
  int out[2], err[2];
  // Close-on-exec keeps these ends out of other spawned programs; dup2 clears the flag on the
  // child's copies. A write end left open anywhere, the parent's included, would keep Read from
  // ever seeing the end.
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
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (interrupts == ChildInterrupts::ParentOnly) {
    // A process group of its own: the terminal's Ctrl-C goes to the foreground group only.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = -1;
  // Returns the error number itself; argv[0] is taken as a path, without a PATH search.
  const int status = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (status != 0) {
    error = std::strerror(status);
    ::close(out[0]);
    ::close(err[0]);
    return false;
  }
  state_->pid = pid;
  state_->out = out[0];
  state_->err = err[0];
  return true;
}

bool ChildProcess::Open(ChildStream stream) const { return state_->Fd(stream) >= 0; }

// Does a single read, which blocks when nothing is there. True means the stream is still open,
// even if nothing was appended; end of file or an error closes it.
bool ChildProcess::Read(ChildStream stream, std::string& buffer) {
  int& fd = state_->Fd(stream);
  if (fd < 0) return false;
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

// A Ctrl-C on the terminal reaches the children too; this passes on one that reached only the parent.
void ChildProcess::Interrupt() {
  // kill with a pid of -1 would signal every process it may reach.
  if (state_->pid > 0) ::kill(state_->pid, SIGINT);
}

ChildEnd ChildProcess::Wait() {
  int raw = 0;
  while (::waitpid(state_->pid, &raw, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the number may be reused, so Interrupt and the destructor must not signal it.
  state_->pid = -1;
  if (WIFEXITED(raw)) return {true, WEXITSTATUS(raw)};
  return {false, WIFSIGNALED(raw) ? WTERMSIG(raw) : 0};
}

bool WaitForOutput(const std::vector<ChildProcess*>& children, int timeoutMs,
                   std::vector<std::pair<std::size_t, ChildStream>>& ready) {
  ready.clear();
  std::vector<pollfd> fds;
  // Runs parallel to fds, since closed streams are skipped: with child 0's Out closed, fds[0]
  // belongs to {0, Err}.
  std::vector<std::pair<std::size_t, ChildStream>> owners;
  for (std::size_t i = 0; i < children.size(); ++i) {
    for (const ChildStream stream : {ChildStream::Out, ChildStream::Err}) {
      if (!children[i]->Open(stream)) continue;
      fds.push_back({children[i]->state_->Fd(stream), POLLIN, 0});
      owners.emplace_back(i, stream);
    }
  }
  const int count = ::poll(fds.data(), fds.size(), timeoutMs);
  if (count < 0) return errno == EINTR;
  for (std::size_t k = 0; count > 0 && k < fds.size(); ++k) {
    // A hang-up counts too, so Read gets to see the end.
    if (fds[k].revents) ready.push_back(owners[k]);
  }
  return true;
}

std::string OwnProgramPath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  // readlink adds no terminating null, hence the explicit length.
  return std::string(path, static_cast<std::size_t>(n));
}

}  // namespace platform
