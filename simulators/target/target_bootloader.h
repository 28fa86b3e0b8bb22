// The printer controller's bootloader as a byte-driven state machine: synchronisation, echo, the
// commands with their return codes, flash sectors with prepare/erase/copy rules, RAM staging, the
// remapped first 64 bytes and the UU-encoded data exchange with RESEND. Faults on request.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace simulators {

struct TargetOptions {
  int modelCode = 1024;          // 1023 KV5310, 1024 KV5320
  std::uint32_t baud = 0;        // line pacing; 0 unpaced
  std::string flashFile;         // raw image of the whole flash, loaded at start and saved on every change
  bool noSync = false;           // never answer '?'
  std::string refuse;            // command letters answered with INVALID_COMMAND
  bool corruptReadback = false;  // R shows one wrong bit beyond the remapped vectors
  bool resendOnce = false;       // asks for the first W block again once, and spoils the first R checksum once
  int hangupAfter = -1;          // hang up on the command after this many; -1 never
  std::string silentOn;          // command letters that get no answer at all
  std::string garbageOn;         // command letters answered with line noise instead of a return code
  int answerDelayMs = 0;         // each answer to a command or a data block leaves this much later
  bool corruptCopy = false;      // the first copy to flash writes one wrong byte (beyond the remapped vectors)
};

// What the target sends: the echo of a received byte, the answers of the synchronisation, or the
// answer to a command or a data block (the one an answer delay applies to).
enum class TargetOutput { Echo, Handshake, Answer };

class TargetBootloader {
 public:
  using Output = std::function<void(const std::string&, TargetOutput)>;

  // False with error set for an unknown model or an unreadable flash file.
  bool Init(const TargetOptions& options, Output output, std::string& error);

  // Bytes from the host, in arrival order.
  void Feed(const std::uint8_t* bytes, std::size_t count);

  bool HangUpRequested() const { return hangUp_; }

  // Lines received so far: a host that completes none is not getting anywhere.
  std::uint64_t LinesReceived() const { return linesReceived_; }
  // Whether a W or R data exchange is in progress; its lines are data, so a '?' there starts no session.
  bool InDataExchange() const { return state_ == State::WriteData || state_ == State::ReadAck; }
  // Drops a data exchange that its host has walked away from: the target waits for a command again.
  void AbandonDataExchange();
  std::vector<std::uint8_t>& Flash() { return flash_; }
  std::uint32_t FlashSize() const { return static_cast<std::uint32_t>(flash_.size()); }
  // Where the last flash file save failed, or empty.
  const std::string& SaveError() const { return saveError_; }

  static constexpr std::uint32_t RamBase = 0x40000000;
  static constexpr std::uint32_t RamSize = 0x8000;

 private:
  enum class State { WaitSync, HandshakeSync, HandshakeCrystal, Command, WriteData, ReadAck, Running };
  struct SectorRange {
    std::uint32_t start;
    std::uint32_t size;
  };

  void OnByte(std::uint8_t byte);
  void OnLine(const std::string& line);
  void OnCommand(const std::string& line);
  void OnWriteDataLine(const std::string& line);
  void OnReadAck(const std::string& line);
  void Answer(int code) { Send(std::to_string(code) + "\r\n"); }
  void Send(const std::string& text) { output_(text, TargetOutput::Answer); }
  void Synchronize();
  void SendReadBlock();
  void SaveFlash();

  bool ValidSectors(std::uint32_t first, std::uint32_t last) const;
  // First and last sector touched by [address, address + count); false outside the usable flash.
  bool SectorsOf(std::uint32_t address, std::uint32_t count, std::uint32_t& first, std::uint32_t& last) const;
  bool Readable(std::uint32_t address, std::uint32_t count) const;
  std::uint8_t ReadByte(std::uint32_t address) const;
  bool InStagingRam(std::uint32_t address, std::uint32_t count) const;

  TargetOptions options_;
  Output output_;
  std::vector<SectorRange> sectors_;
  std::uint32_t usableEnd_ = 0;
  std::uint32_t partId_ = 0;
  std::vector<std::uint8_t> flash_;
  std::vector<std::uint8_t> ram_;
  std::vector<bool> prepared_;
  std::string saveError_;

  State state_ = State::WaitSync;
  bool echo_ = false;
  bool unlocked_ = false;
  bool hangUp_ = false;
  int commandsSeen_ = 0;
  std::uint64_t linesReceived_ = 0;
  std::string line_;

  // The data exchange in progress: W receives into RAM, R sends from memory.
  std::uint32_t dataAddress_ = 0;
  std::uint32_t dataCount_ = 0;
  std::uint32_t dataDone_ = 0;
  std::vector<std::uint8_t> block_;
  std::size_t blockLines_ = 0;
  bool blockBad_ = false;
  bool resendPendingW_ = false;
  bool resendPendingR_ = false;
  bool copyCorrupted_ = false;
};

}  // namespace simulators
