// Serving the simulated bootloader on its pseudo-terminal: a receiving thread that feeds the
// bootloader and a transmitting thread that paces what it sends.
#include "simulators/target/target_simulator.h"

#include <algorithm>
#include <cerrno>

namespace simulators {
namespace {

// Received bytes are handed on in slices of about this much line time, so echoes leave as their
// bytes arrive without a wake-up per byte at high baud rates.
constexpr std::uint64_t SliceNs = 1000000;
// The transmitter writes what has left the line by now in bursts at least this far apart.
constexpr std::uint64_t BurstNs = 500000;

}  // namespace

bool TargetSimulator::Start(const TargetOptions& options, std::string& error) {
  Stop();
  auto output = [this](const std::string& text, TargetOutput kind) { Queue(text, kind); };
  if (!boot_.Init(options, output, error)) return false;
  if (!line_.Open(error)) return false;
  // The transmitter paces; the line itself writes at once.
  line_.SetBaud(0);
  byteNs_ = options.baud ? 10ull * 1000000000ull / options.baud : 0;
  answerDelayNs_ = static_cast<std::uint64_t>(std::max(options.answerDelayMs, 0)) * 1000000ull;
  arrivedNs_ = outEndNs_ = 0;
  out_.clear();
  lineClosed_ = false;
  stop_ = false;
  serving_ = true;
  received_ = sent_ = 0;
  units_ = options.units;
  gapNs_ = static_cast<std::uint64_t>(std::max(options.gapMs, 0)) * 1000000ull;
  unplugAfterNs_ = static_cast<std::uint64_t>(std::max(options.unplugAfterMs, 0)) * 1000000ull;
  unit_ = 1;
  unitsGone_ = 0;
  served_ = 0;
  servedNs_ = goneNs_ = 0;
  thread_ = std::thread([this] { Serve(); });
  transmitter_ = std::thread([this] { Transmit(); });
  return true;
}

void TargetSimulator::Stop() {
  {
    // Under the transmitter's lock: set between its check and its wait, the stop would go unseen.
    std::lock_guard<std::mutex> lock(outMutex_);
    stop_ = true;
  }
  outReady_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (transmitter_.joinable()) transmitter_.join();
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

void TargetSimulator::Queue(const std::string& text, TargetOutput kind) {
  const std::uint64_t now = MonotonicNs();
  std::lock_guard<std::mutex> lock(outMutex_);
  const std::uint64_t notBefore = now + (kind == TargetOutput::Answer ? answerDelayNs_ : 0);
  out_.push_back({text, notBefore});
  outEndNs_ = std::max(outEndNs_, notBefore) + byteNs_ * text.size();
  sent_ += text.size();
  outReady_.notify_one();
}

void TargetSimulator::Transmit() {
  std::uint64_t lineFree = 0;  // when the last byte sent has fully left
  std::unique_lock<std::mutex> lock(outMutex_);
  while (!stop_) {
    if (out_.empty()) {
      outReady_.wait(lock, [this] { return stop_ || !out_.empty(); });
      continue;
    }
    Outgoing& item = out_.front();
    const std::uint64_t start = std::max(lineFree, item.notBeforeNs);
    const std::uint64_t now = MonotonicNs();
    // Bytes whose last bit has left by now go out together; the rest wait for their time.
    std::size_t due = 0;
    if (now >= start)
      due = byteNs_ ? std::min<std::uint64_t>(item.bytes.size(), (now - start) / byteNs_) : item.bytes.size();
    if (due == 0) {
      // A short item's bytes are all due within one burst: wake when its last byte has left.
      const std::uint64_t last = start + byteNs_ * item.bytes.size();
      const std::uint64_t wake = now < start ? start + byteNs_
                                             : std::max(start + byteNs_, std::min(now + BurstNs, last));
      lock.unlock();
      SleepUntilNs(std::min<std::uint64_t>(wake, now + 50000000));  // short enough to see a stop soon
      lock.lock();
      continue;
    }
    const std::string burst = item.bytes.substr(0, due);
    if (!lineClosed_) line_.WriteAll(burst);
    lineFree = start + byteNs_ * due;
    if (due == item.bytes.size()) {
      out_.pop_front();
    } else {
      item.bytes.erase(0, due);
      item.notBeforeNs = lineFree;
    }
  }
}

void TargetSimulator::Receive(const std::uint8_t* bytes, std::size_t count, std::uint64_t readNs) {
  if (!byteNs_) {
    std::lock_guard<std::mutex> lock(mutex_);
    boot_.Feed(bytes, count);
    return;
  }
  // The host's bytes start crossing the line when written (about when they were read here) and
  // take a byte time each.
  arrivedNs_ = std::max(arrivedNs_, readNs);
  const std::size_t sliceBytes = std::max<std::uint64_t>(1, SliceNs / byteNs_);
  for (std::size_t done = 0; done < count && !boot_.HangUpRequested();) {
    std::size_t n = std::min(sliceBytes, count - done);
    // A line end closes a slice, so an answer is never held back by the bytes after it.
    for (std::size_t i = 0; i < n; ++i) {
      if (bytes[done + i] == '\n') {
        n = i + 1;
        break;
      }
    }
    arrivedNs_ += byteNs_ * n;
    SleepUntilNs(arrivedNs_);
    std::lock_guard<std::mutex> lock(mutex_);
    boot_.Feed(bytes + done, n);
    done += n;
  }
}

void TargetSimulator::FollowUnits(std::uint64_t now) {
  if (units_ <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (unit_.load() == 0) {
    // Unplugged: the next unit, if there is one, is plugged in after the gap.
    if (unitsGone_.load() < units_ && now >= goneNs_ + gapNs_) {
      boot_.NextUnit();
      served_ = 0;
      unit_ = boot_.Unit();
    }
    return;
  }
  if (boot_.ServedLines() != served_) {
    served_ = boot_.ServedLines();
    // Counted from when its answers have left: an R block takes its line time.
    std::lock_guard<std::mutex> outLock(outMutex_);
    servedNs_ = std::max(now, outEndNs_);
  }
  if (served_ == 0 || now < servedNs_ + unplugAfterNs_) return;
  // Its run is over and the operator takes it away: nothing it would still send arrives.
  {
    std::lock_guard<std::mutex> outLock(outMutex_);
    out_.clear();
  }
  unit_ = 0;
  goneNs_ = now;
  ++unitsGone_;
}

void TargetSimulator::Serve() {
  // A host silent in the middle of a data exchange for longer than its own answer time-out has gone
  // (cancelled or killed). The next host starts with '?', which a data line would swallow; a real
  // controller is reset by the modem lines, which a pseudo-terminal does not carry.
  constexpr std::uint64_t AbandonedExchangeNs = 1000000000ull;
  std::uint64_t lastLineNs = MonotonicNs();
  std::uint8_t buffer[4096];
  while (!stop_) {
    const long n = line_.ReadSome(buffer, sizeof buffer, 50);
    FollowUnits(MonotonicNs());
    if (n <= 0) continue;
    const std::uint64_t readNs = MonotonicNs();
    received_ += static_cast<std::uint64_t>(n);
    if (units_ > 0 && unit_.load() == 0) continue;  // no controller at the other end of the cable
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (boot_.InDataExchange() && readNs - lastLineNs > AbandonedExchangeNs) boot_.AbandonDataExchange();
    }
    std::uint64_t linesBefore;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      linesBefore = boot_.LinesReceived();
    }
    Receive(buffer, static_cast<std::size_t>(n), readNs);
    FollowUnits(MonotonicNs());
    std::lock_guard<std::mutex> lock(mutex_);
    if (boot_.LinesReceived() != linesBefore) {
      // Counted from when the answers have left: an R block takes its line time, in which the host
      // sends nothing.
      std::lock_guard<std::mutex> outLock(outMutex_);
      lastLineNs = std::max(MonotonicNs(), outEndNs_);
    }
    if (boot_.HangUpRequested()) {
      // Closing the master is what the client sees as the line going dead.
      std::lock_guard<std::mutex> outLock(outMutex_);
      lineClosed_ = true;
      out_.clear();
      line_.Close();
      break;
    }
  }
  serving_ = false;
}

}  // namespace simulators
