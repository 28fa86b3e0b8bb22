// The simulated controller on a pseudo-terminal, served by a thread of its own: usable in-process by
// tests and benchmarks, and by the kv5300_target_sim program.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "simulators/pseudo_terminal.h"
#include "simulators/target/target_bootloader.h"

namespace simulators {

class TargetSimulator {
 public:
  TargetSimulator() = default;
  ~TargetSimulator() { Stop(); }
  TargetSimulator(const TargetSimulator&) = delete;
  TargetSimulator& operator=(const TargetSimulator&) = delete;

  // Opens the line and starts serving; false with error set on failure.
  bool Start(const TargetOptions& options, std::string& error);
  void Stop();

  // The path a client opens as its serial port.
  const std::string& Path() const { return line_.SlavePath(); }
  // False once the simulator has hung up (or was stopped).
  bool Serving() const { return serving_.load(); }

  // A copy of the whole flash as the controller holds it (not as the remapped reads show it).
  std::vector<std::uint8_t> Flash();
  void SetFlash(const std::vector<std::uint8_t>& flash);

  // Bytes that crossed the line in each direction.
  std::uint64_t BytesReceived() const { return received_.load(); }
  std::uint64_t BytesSent() const { return sent_.load(); }

 private:
  void Serve();

  PseudoTerminal line_;
  TargetBootloader boot_;
  std::mutex mutex_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> serving_{false};
  std::atomic<std::uint64_t> received_{0};
  std::atomic<std::uint64_t> sent_{0};
  std::uint32_t baud_ = 0;
};

}  // namespace simulators
