// A simulated KV5300 printer on a pseudo-terminal: it keeps the feature registers 0x30..0x6F, answers
// queries and the status request, stores set frames, locks and unlocks on its own codes, and prints
// text to a paper log. Faults can be switched on for tests. Runs in-process (Start/Stop) or serves
// the calling thread (Serve).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "simulators/pseudo_terminal.h"

namespace simulators {

struct PrinterSimOptions {
  std::string stateFile;   // registers loaded at start and saved after every change; empty: none
  std::string paperFile;   // text is appended here; empty: kept in memory only
  std::string unlockCode;  // the 8-character codes the lock command compares with; empty: none
  std::string lockCode;
  bool startLocked = false;  // while locked, set frames of registers are ignored
  std::uint8_t status = 0x00;
  std::uint32_t baud = 0;  // line rate that paces every reply byte; 0: no pacing
  bool silent = false;     // never answers
  int delayMs = 0;         // pause before each reply
  int delayedId = -1;      // 0x30..0x6F: the pause comes only before replies to queries of this register
  bool split = false;      // replies in chunks of at most two bytes, a few milliseconds apart
  bool garbage = false;    // a stray byte before each reply
  int hangupAfter = -1;    // after this many frames, hangs up when the next byte comes; -1: never
  int silentAfter = -1;    // after this many frames, neither answers nor takes a set frame; -1: never
};

class PrinterSimulator {
 public:
  static constexpr std::uint8_t StrayByte = 0xFF;
  // Frames() keeps the latest this many frames, so a long run does not grow without end.
  static constexpr std::size_t FrameHistory = 4096;

  explicit PrinterSimulator(PrinterSimOptions options);
  ~PrinterSimulator();
  PrinterSimulator(const PrinterSimulator&) = delete;
  PrinterSimulator& operator=(const PrinterSimulator&) = delete;

  // Opens the pseudo-terminal, loads the state file and saves it once, so that a state file that
  // cannot be written is refused here. False with errorText set on failure.
  bool Open(std::string& errorText);
  const std::string& Path() const { return line_.SlavePath(); }

  // Serves on the calling thread until RequestStop() or a hang-up.
  void Serve();
  void RequestStop() { stop_ = true; }
  // Serves on a thread of its own; Stop() ends and joins it.
  void Start();
  void Stop();
  bool HungUp() const { return hungUp_; }
  // Why the latest save of the state file failed; empty once a save succeeds (safe while it serves).
  std::string SaveError() const;

  // What the printer saw (the latest FrameHistory frames) and holds (safe while it serves).
  std::vector<std::vector<std::uint8_t>> Frames() const;
  void ClearFrames();
  std::uint8_t Register(std::uint8_t id) const;
  void SetRegister(std::uint8_t id, std::uint8_t value);
  std::string Text(std::uint8_t id) const;
  std::string Paper() const;
  bool Locked() const;

  // Handles received bytes as if they came from the line (the parser keeps partial frames).
  void Feed(const std::uint8_t* bytes, std::size_t count);

 private:
  enum class ParseState { Idle, Escape, SetLength, SetZero, SetBody, QueryId };

  void HandleSet(const std::vector<std::uint8_t>& frame);
  void HandleQuery(std::uint8_t id);
  void HandleEnq();
  void FrameDone(std::vector<std::uint8_t> frame);
  void Reply(std::vector<std::uint8_t> bytes, bool delayed = true);
  void PrintText(std::uint8_t byte);
  void LoadState();
  // False, with saveError_ set, when the file cannot be written or put in place.
  bool SaveState();

  PrinterSimOptions options_;
  PseudoTerminal line_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> hungUp_{false};

  mutable std::mutex mutex_;
  std::array<std::uint8_t, 0x70> registers_{};
  std::array<std::string, 0x10> texts_;
  std::deque<std::vector<std::uint8_t>> frames_;
  std::string paper_;
  std::string saveError_;
  bool locked_ = false;
  int frameCount_ = 0;
  bool hangUpPending_ = false;
  bool gone_ = false;  // silentAfter reached: frames are still seen, but nothing is done with them
  std::FILE* paperFile_ = nullptr;

  ParseState parse_ = ParseState::Idle;
  std::vector<std::uint8_t> frame_;
  std::size_t bodyLeft_ = 0;
};

// Parses "--option value" arguments of the program into options; false with errorText on a bad one.
bool ParsePrinterSimArguments(int argc, char** argv, PrinterSimOptions& options, std::string& errorText,
                              bool& helpWanted);
extern const char PrinterSimUsage[];

}  // namespace simulators
