// A joinable worker thread, started without exceptions. Its join is the one point after which the
// owner may reuse or release what the thread worked on, and start another.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <mutex>

namespace platform {

class WorkerThread {
 public:
  using Entry = void (*)(void* argument);

  WorkerThread() = default;
  // Joins a thread that is still there: nothing outlives the object it reports through.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Runs entry(argument) on a new thread at normal priority with the default stack size. A thread
  // that has finished is joined first. False, starting nothing, while an earlier thread is still
  // running (errno EBUSY) or when no thread can be made (errno says why).
  bool Start(Entry entry, void* argument);

  // True from Start until the join, also after the entry has returned.
  bool Alive() const;
  // Joins when the entry has returned; true when no thread is left.
  bool TryJoin();
  // Waits up to timeoutMs (-1: no limit) for the entry to return, then joins; true when no thread is
  // left.
  bool Join(int timeoutMs = -1);

 private:
  static void* Run(void* self);

  mutable std::mutex mutex_;
  std::condition_variable finished_;
  Entry entry_ = nullptr;
  void* argument_ = nullptr;
  pthread_t thread_{};
  bool started_ = false;   // a thread exists that has not been joined; only the owner's thread changes it
  bool returned_ = false;  // its entry has returned
};

}  // namespace platform
