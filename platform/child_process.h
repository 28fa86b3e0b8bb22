// Child processes whose output comes back on pipes: started with their arguments, read as they write,
// asked to cancel, and waited for. kv5300 flash runs one per port this way.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class ChildStream { Out, Err };

// Whose Ctrl-C reaches a child. Terminal: the terminal's (or console's) reaches it as it reaches this
// process, and Interrupt passes on one that reached only this process. ParentOnly: the child is in a
// process group of its own, so only this process's Interrupt reaches it, once per call: for a parent
// that counts the Ctrl-Cs itself (the first asks for one thing, the second for another).
enum class ChildInterrupts { Terminal, ParentOnly };

// How a child ended: its exit status, or (POSIX) the signal that ended it.
struct ChildEnd {
  bool exited = true;
  int status = 0;  // the exit status when exited, else the signal's number
};

class ChildProcess;

// Waits at most timeoutMs until a stream still open in one of children has something to read or has
// reached its end, and lists each such stream (the child's index, the stream) in ready. An interrupted
// wait is a wait with nothing ready. False when the wait itself failed; errno says why.
bool WaitForOutput(const std::vector<ChildProcess*>& children, int timeoutMs,
                   std::vector<std::pair<std::size_t, ChildStream>>& ready);

class ChildProcess {
 public:
  ChildProcess();
  // A child still running here is ended the hard way (SIGKILL, TerminateProcess) and waited for: the
  // last resort of a caller that could not wait for it.
  ~ChildProcess();
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts arguments[0] with arguments (arguments[0] included), its input empty (the null device), its
  // output and errors on pipes of this process. False with error, the system's reason, otherwise.
  bool Start(const std::vector<std::string>& arguments, std::string& error,
             ChildInterrupts interrupts = ChildInterrupts::Terminal);
  // The stream's pipe has not reached its end.
  bool Open(ChildStream stream) const;
  // Appends what the stream holds, waiting for something when nothing has arrived; false once the
  // pipe has reached its end (and is closed).
  bool Read(ChildStream stream, std::string& buffer);
  // Asks the child to cancel what it does: SIGINT on POSIX; on Windows the child's cancel event, which
  // its InterruptHandler takes as a Ctrl-C (each call one). No effect once it has been waited for.
  void Interrupt();
  // Waits for the child's end. Read both streams to their end first, so that nothing it wrote is lost.
  ChildEnd Wait();

 private:
  friend bool WaitForOutput(const std::vector<ChildProcess*>&, int, std::vector<std::pair<std::size_t, ChildStream>>&);
  struct State;
  std::unique_ptr<State> state_;
};

// This program's own file, to start it again; empty when the system cannot say.
std::string OwnProgramPath();

}  // namespace platform
