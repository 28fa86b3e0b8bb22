// Joinable worker threads on pthreads.
#include "platform/worker_thread.h"

#include <cerrno>
#include <chrono>

namespace platform {

WorkerThread::~WorkerThread() { Join(-1); }

void* WorkerThread::Run(void* self) {
  auto* worker = static_cast<WorkerThread*>(self);
  worker->entry_(worker->argument_);
  // Under the lock: the owner may join and release the object as soon as it sees the flag.
  std::lock_guard<std::mutex> lock(worker->mutex_);
  worker->returned_ = true;
  worker->finished_.notify_all();
  return nullptr;
}

bool WorkerThread::Start(Entry entry, void* argument) {
  if (!TryJoin()) {
    errno = EBUSY;
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  entry_ = entry;
  argument_ = argument;
  returned_ = false;
  const int status = pthread_create(&thread_, nullptr, Run, this);
  if (status != 0) {
    errno = status;
    return false;
  }
  started_ = true;
  return true;
}

bool WorkerThread::Alive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

bool WorkerThread::TryJoin() { return Join(0); }

bool WorkerThread::Join(int timeoutMs) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!started_) return true;
    const auto done = [this] { return returned_; };
    if (timeoutMs < 0) {
      finished_.wait(lock, done);
    } else if (!finished_.wait_for(lock, std::chrono::milliseconds(timeoutMs), done)) {
      return false;
    }
  }
  // The entry has returned; what is left of the thread is its exit.
  pthread_join(thread_, nullptr);
  std::lock_guard<std::mutex> lock(mutex_);
  started_ = false;
  return true;
}

}  // namespace platform
