// A blocking serial line on a device opened exclusively through the platform's devices, 8N1 without
// flow control, with cancellable waits: the same code on the POSIX and the Win32 backend.
//
// Threads: one thread at a time opens, uses and closes the line (the programming worker's); the byte
// counts may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "isp/isp_line.h"
#include "platform/device_io.h"

namespace isp {

class SerialLine : public IspLine {
 public:
  explicit SerialLine(const std::atomic<bool>* cancel) : cancel_(cancel) {}
  ~SerialLine() override { Close(); }
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // False with detail set when the device cannot be opened or set up.
  bool Open(const std::string& path, std::uint32_t baud, std::string& detail);
  // errno of the last Open that could not open the device (ENOENT: there is no such device), else 0.
  int OpenErrno() const { return openErrno_; }
  void Close();
  bool IsOpen() const { return handle_ != platform::InvalidHandle; }

  enum class ResetResult { Done, NoModemLines, Failed };
  // Drives reset (DTR) and the boot pin (RTS) low for pulseMs, releases reset, waits settleMs,
  // then releases the boot pin. NoModemLines, having done nothing, where the device has none; Failed
  // with detail set when a line took the boot pin but not a later change (both lines are let go).
  ResetResult ResetIntoBootloader(int pulseMs, int settleMs, std::string& detail);

  // Lets go of reset (DTR) and the boot pin (RTS), which opening the port raised: the controller runs
  // on as it is. Best effort; nothing where the port has no modem lines.
  void ReleaseModemLines();

  bool Write(std::string_view bytes) override;
  ReadStatus ReadLine(std::string& line, int timeoutMs) override;
  void DropInput() override { buffer_.clear(); }
  bool PartialLine() const override { return !buffer_.empty(); }
  std::string Name() const override { return path_; }

  // Bytes written and read since Open, for the benchmark's count of what crossed the line. Any thread
  // may ask while the line's own thread moves bytes.
  std::uint64_t BytesWritten() const { return written_.load(std::memory_order_relaxed); }
  std::uint64_t BytesRead() const { return read_.load(std::memory_order_relaxed); }

 private:
  bool Cancelled() const { return cancel_ && cancel_->load(); }
  // Takes what has arrived, waiting at most a slice for it; false when the device failed (the other
  // side hung up). A request that is still pending afterwards stays so for the next call.
  bool ReadSome(std::uint32_t& count);
  // Abandons a read request that is still pending, so that nothing writes into chunk_ afterwards.
  void CancelPendingRead();

  const std::atomic<bool>* cancel_;
  platform::Handle handle_ = platform::InvalidHandle;
  platform::Overlapped readRequest_;
  bool readPending_ = false;
  platform::Overlapped writeRequest_;
  std::uint8_t chunk_[4096];
  std::string path_;
  int openErrno_ = 0;
  std::string buffer_;
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> read_{0};
};

}  // namespace isp
