// Serving the simulated bootloader on its pseudo-terminal.
#include "simulators/target/target_simulator.h"

#include <algorithm>
#include <cerrno>

namespace simulators {

bool TargetSimulator::Start(const TargetOptions& options, std::string& error) {
  Stop();
  auto output = [this](const std::string& text) {
    sent_ += text.size();
    line_.WriteAll(text);
  };
  if (!boot_.Init(options, output, error)) return false;
  if (!line_.Open(error)) return false;
  baud_ = options.baud;
  line_.SetBaud(options.baud);
  stop_ = false;
  serving_ = true;
  received_ = sent_ = 0;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void TargetSimulator::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  serving_ = false;
  line_.Close();
}

std::vector<std::uint8_t> TargetSimulator::Flash() {
  std::lock_guard<std::mutex> lock(mutex_);
  return boot_.Flash();
}

void TargetSimulator::SetFlash(const std::vector<std::uint8_t>& flash) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::copy_n(flash.begin(), std::min(flash.size(), boot_.Flash().size()), boot_.Flash().begin());
}

void TargetSimulator::Serve() {
  const std::uint64_t byteNs = baud_ ? 10ull * 1000000000ull / baud_ : 0;
  // A host silent in the middle of a data exchange for longer than its own answer time-out has gone
  // (cancelled or killed). The next host starts with '?', which a data line would swallow; a real
  // controller is reset by the modem lines, which a pseudo-terminal does not carry.
  constexpr std::uint64_t AbandonedExchangeNs = 1000000000ull;
  std::uint64_t arrived = 0;
  std::uint64_t lastLineNs = MonotonicNs();
  std::uint8_t buffer[4096];
  while (!stop_) {
    const long n = line_.ReadSome(buffer, sizeof buffer, 50);
    if (n <= 0) continue;
    const std::uint64_t readNs = MonotonicNs();
    received_ += static_cast<std::uint64_t>(n);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (boot_.InDataExchange() && readNs - lastLineNs > AbandonedExchangeNs) boot_.AbandonDataExchange();
    }
    if (byteNs) {
      // The host's bytes take their line time to arrive too: a chunk counts as received when its
      // last byte would have crossed the line.
      arrived = std::max(arrived, MonotonicNs()) + byteNs * static_cast<std::uint64_t>(n);
      SleepUntilNs(arrived);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t linesBefore = boot_.LinesReceived();
    boot_.Feed(buffer, static_cast<std::size_t>(n));
    // After the answers have gone out: an R block takes its line time, in which the host sends nothing.
    if (boot_.LinesReceived() != linesBefore) lastLineNs = MonotonicNs();
    if (boot_.HangUpRequested()) {
      // Closing the master is what the client sees as the line going dead.
      line_.Close();
      break;
    }
  }
  serving_ = false;
}

}  // namespace simulators
