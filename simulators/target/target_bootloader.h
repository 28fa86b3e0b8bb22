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
  bool garbageSync = false;      // answer '?' with line noise, as a controller at another baud rate would

  // A real controller stays synchronised across connections: a '?' in command mode is part of a
  // command line. Without this, a '?' that starts a line re-synchronises, standing in for the reset
  // that a pseudo-terminal's modem lines cannot carry.
  bool staySynchronised = false;
  // The first unit starts as a session that ended without a reset left it: in command mode, echo on
  // (off with startEchoOff), startPendingLine waiting in its line buffer. Implies staySynchronised.
  bool startInCommandMode = false;
  bool startEchoOff = false;
  std::string startPendingLine;

  // Units one after another on the line (0: one unit that stays for good). Each unit goes silent, as
  // when unplugged, unplugAfterMs after the last line of a run it served (a part id read, J, does not
  // count: it is how a host asks whether a controller is there); gapMs later a new blank unit answers.
  int units = 0;
  int gapMs = 1000;
  int unplugAfterMs = 1000;
  int faultyUnit = 0;  // the faults above on this unit only (1 is the first); 0: on every unit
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

  // The unit on the line, from 1; NextUnit puts a new blank one there, waiting for '?'.
  int Unit() const { return unit_; }
  void NextUnit();
  // Lines of a run this unit has served: commands other than J, and the lines of W and R exchanges.
  std::uint64_t ServedLines() const { return servedLines_; }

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
  void StartUnit();
  bool StaysSynchronised() const { return given_.staySynchronised || given_.startInCommandMode; }

  bool ValidSectors(std::uint32_t first, std::uint32_t last) const;
  // First and last sector touched by [address, address + count); false outside the usable flash.
  bool SectorsOf(std::uint32_t address, std::uint32_t count, std::uint32_t& first, std::uint32_t& last) const;
  bool Readable(std::uint32_t address, std::uint32_t count) const;
  std::uint8_t ReadByte(std::uint32_t address) const;
  bool InStagingRam(std::uint32_t address, std::uint32_t count) const;

  TargetOptions given_;
  TargetOptions options_;  // given_, without the faults on a unit they are not for
  Output output_;
  int unit_ = 1;
  std::uint64_t servedLines_ = 0;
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
