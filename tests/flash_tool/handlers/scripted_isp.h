// Test helper: a library table whose connect can be held until released or cancelled, recording
// what each run was given. Installed while alive.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "flash_tool/programming/isp_binding.h"

namespace handlers_test {

// One entry per Connect call, including a call that ends up cancelled.
struct ScriptedRun {
  std::int32_t comPort = 0, baudRate = 0, modelCode = 0;
  std::vector<std::string> files;  // erased files, in order
};

// The binding holds plain function pointers, which carry no object, so the static callbacks reach
// the instance through current_. That allows one live instance at a time. Tests and the job's
// thread share the fields under mutex_.
class ScriptedIsp {
 public:
  // current_ is set before the table is installed, so a callback never finds it null.
  ScriptedIsp() {
    current_ = this;
    InstallIspBinding(&Table);
  }
  // Release wakes a held connect but does not wait for it to return. A run must therefore have
  // ended before the helper is destroyed, as Connect still uses the mutex and the fields.
  ~ScriptedIsp() {
    Release();
    InstallIspBinding(nullptr);
    current_ = nullptr;
  }

  // Connect waits until Release or a cancel.
  void Hold() {
    // Call this before the run starts; a Connect that has already passed its wait is not stopped.
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // True once a held connect is waiting.
  bool WaitUntilHeld(int timeoutMs) {
    // Returns false on a timeout. An unheld Connect sets and clears waiting_ without giving up the
    // mutex, so it is not mistaken for a held one.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return waiting_; });
  }
  std::vector<ScriptedRun> Runs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return runs_;
  }
  // Counts over the helper's whole life; BeginRun does not reset it.
  int Cancels() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancels_;
  }

 private:
  static const Kv5300IspVersion* Version() {
    static const Kv5300IspVersion version = [] {
      Kv5300IspVersion v{};
      std::snprintf(v.text, sizeof v.text, "scripted 9.9");
      return v;
    }();
    return &version;
  }
  // Forgets the previous run's cancel, which would otherwise make every later Connect answer -20.
  // A cancel arriving between this call and Connect is kept and ends that Connect at once.
  static void BeginRun() {
    std::lock_guard<std::mutex> lock(current_->mutex_);
    current_->cancelled_ = false;
  }
  static void SetOptions(std::int32_t, const char*) {}
  static const IspResult* Connect(double, std::int32_t port, std::int32_t baud, std::int32_t model, std::int32_t,
                                  std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                  std::int32_t, void*) {
    ScriptedIsp& s = *current_;
    std::unique_lock<std::mutex> lock(s.mutex_);
    s.runs_.push_back({port, baud, model, {}});
    s.waiting_ = true;
    s.changed_.notify_all();
    // Waiting gives up the mutex, which lets Release, Cancel and WaitUntilHeld in. If both a
    // release and a cancel have happened by the time it wakes, the cancel decides the result.
    s.changed_.wait(lock, [&s] { return !s.held_ || s.cancelled_; });
    s.waiting_ = false;
    return Result(s.cancelled_ ? -20 : 1);
  }
  static const IspResult* Erase(std::int32_t, std::int32_t, std::int32_t, IspProgressFn, void*, const char* path) {
    std::lock_guard<std::mutex> lock(current_->mutex_);
    // Needs an earlier Connect, since it adds to the newest run and back() on an empty list is
    // undefined.
    current_->runs_.back().files.push_back(path);
    return Result(1);
  }
  static const IspResult* Program(const char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                  std::int32_t, std::int32_t, std::int32_t, std::int32_t, IspProgressFn, void*) {
    return Result(1);
  }
  static const IspResult* Verify(const char*, std::int32_t, IspProgressFn, void*) { return Result(1); }
  static void Disconnect() {}
  static void Cancel() {
    std::lock_guard<std::mutex> lock(current_->mutex_);
    current_->cancelled_ = true;
    ++current_->cancels_;
    current_->changed_.notify_all();
  }
  static const IspResult* Result(std::int32_t status) {
    // One result per thread: the returned pointer stays valid, but the next callback on the same
    // thread overwrites what it points to.
    static thread_local IspResult result;
    result = {};
    result.status = status;
    return &result;
  }

  static inline ScriptedIsp* current_ = nullptr;
  // The entries are matched by position, so their order must follow the fields of IspBinding.
  static constexpr IspBinding Table{Version, Connect, Disconnect, SetOptions, Erase, Program, Verify, BeginRun, Cancel};

  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false, waiting_ = false, cancelled_ = false;
  int cancels_ = 0;
  std::vector<ScriptedRun> runs_;
};

}  // namespace handlers_test
