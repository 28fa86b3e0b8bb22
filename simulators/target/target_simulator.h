// The simulated controller on a pseudo-terminal, served by threads of its own: usable in-process by
// tests and benchmarks, and by the kv5300_target_sim program. The line is full duplex, as a UART is:
// what the controller receives and what it sends are paced independently, each byte echoed as it arrives.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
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

  // With units one after another: the unit answering now (from 1), 0 while none is plugged in; and
  // how many have gone.
  int Unit() const { return unit_.load(); }
  int UnitsGone() const { return unitsGone_.load(); }

  // Bytes that crossed the line in each direction.
  std::uint64_t BytesReceived() const { return received_.load(); }
  std::uint64_t BytesSent() const { return sent_.load(); }

 private:
  // Bytes waiting to be sent: none leaves before notBeforeNs.
  struct Outgoing {
    std::string bytes;
    std::uint64_t notBeforeNs;
  };

  void Serve();
  // Unplugs the unit once its run is over, and plugs the next one in after the gap.
  void FollowUnits(std::uint64_t now);
  // Sends the queued output at the line's pace, whatever the receiving side is doing.
  void Transmit();
  void Queue(const std::string& text, TargetOutput kind);
  // Feeds received bytes to the bootloader at the times they would have crossed the line.
  void Receive(const std::uint8_t* bytes, std::size_t count, std::uint64_t readNs);

  PseudoTerminal line_;
  TargetBootloader boot_;
  std::mutex mutex_;  // the bootloader
  std::thread thread_;
  std::thread transmitter_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> serving_{false};
  std::atomic<std::uint64_t> received_{0};
  std::atomic<std::uint64_t> sent_{0};
  std::uint64_t byteNs_ = 0;
  std::uint64_t answerDelayNs_ = 0;
  std::uint64_t arrivedNs_ = 0;  // when the last received byte had fully arrived

  int units_ = 0;
  std::uint64_t gapNs_ = 0;
  std::uint64_t unplugAfterNs_ = 0;
  std::atomic<int> unit_{1};
  std::atomic<int> unitsGone_{0};
  std::uint64_t served_ = 0;    // the unit's served lines when last looked at
  std::uint64_t servedNs_ = 0;  // when those had been answered
  std::uint64_t goneNs_ = 0;    // when the last unit was unplugged

  std::mutex outMutex_;  // the output queue and the line's fd
  std::condition_variable outReady_;
  std::deque<Outgoing> out_;
  std::uint64_t outEndNs_ = 0;  // when the last queued byte will have left
  bool lineClosed_ = false;
};

// Parses "--option value" arguments of the program into options; false with errorText on a bad one.
bool ParseTargetSimArguments(int argc, char** argv, TargetOptions& options, std::string& errorText, bool& helpWanted);
extern const char TargetSimUsage[];

}  // namespace simulators
