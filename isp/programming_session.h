// One connection to the printer's bootloader and the four operations of a programming run: connect,
// erase the sectors a HEX file touches, program it in staged chunks, verify it by read-back or by
// the compares made while programming. What the connection has programmed is kept: when a later erase
// clears a sector that holds some of it (two files of a run in one sector), the next program writes
// those bytes again beside its own file, and its verify checks them too.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "isp/bootloader_client.h"
#include "isp/hex_image.h"
#include "isp/isp_status.h"
#include "isp/model_codes.h"
#include "isp/programmed_flash.h"
#include "isp/progress_codes.h"
#include "isp/serial_line.h"
#include "isp/target_model.h"

namespace isp {

struct Outcome {
  std::int32_t status = StatusSuccess;
  std::string detail;
  bool Ok() const { return status == StatusSuccess; }
};

struct ConnectOptions {
  double crystalMHz = 12.0;
  std::int32_t comPort = 1;       // 1..4, resolved through the platform's port names
  std::string portPath;           // when not empty, the device that comPort names instead
  std::int32_t baudRate = 38400;  // one of SupportedBaudRates
  ModelCode modelCode = ModelKV5310;
  bool modemReset = true;  // reset into the bootloader with DTR/RTS where the port has them
  int resetPulseMs = 200;
  int bootDelayMs = 200;
  int syncTries = 25;
  bool anyModel = false;  // take whichever model the part id names; modelCode is not read
};

constexpr std::int32_t SupportedBaudRates[] = {9600, 19200, 38400, 57600, 115200, 230400};
bool IsSupportedBaudRate(std::int32_t baud);

// A progress report: one of the progress codes and its value. False asks to cancel.
using ProgressSink = std::function<bool(int code, std::uint32_t value)>;

// The chunks of an image as programmed: flash address and length (256, 512, 1024 or 4096), each
// inside one 4096-byte window and so inside one sector.
struct Chunk {
  std::uint32_t address;
  std::uint32_t size;
};
std::vector<Chunk> PlanChunks(const HexImage& image);
// Whether every byte of the chunk is 0xFF, as erased flash reads.
bool ChunkIsErasedValue(const HexImage& image, const Chunk& chunk);
// Sector numbers that the image's data touch, ascending.
std::vector<int> PlanSectors(const HexImage& image, const TargetModel& model);
// Sets the word at 0x14 so the eight vector words sum to 0; bytes the image leaves out count as 0xFF.
void FixVectorChecksum(HexImage& image);

// The connected controller: its part id, and the bootloader's version once Identify has read it.
struct TargetIdentity {
  std::uint32_t partId = 0;
  int bootMajor = 0;
  int bootMinor = 0;
};

// What Probe finds on a port (the status of its Outcome), beside the failures -2, -5 and -20.
constexpr std::int32_t ProbeAnswering = 1;
constexpr std::int32_t ProbeSilent = 2;
constexpr std::int32_t ProbeNoPort = 3;

class ProgrammingSession {
 public:
  ProgrammingSession() : line_(&cancel_) {}

  // Opens the port, synchronises (or finds the controller in command mode), turns echo off, checks
  // the part id and unlocks. A controller that answers noise is tried again on a port opened again,
  // ConnectAttempts times in all.
  Outcome Connect(const ConnectOptions& options);
  // The connected controller's identity; the first call of a connection reads the bootloader's
  // version (K). Failures read as an erase's would (-7 not connected or the line lost, -18 refused).
  Outcome Identify(TargetIdentity& identity);
  // Blank check (I) of one sector of the connected model: blank, or not (its first non-blank offset
  // in the detail). -5 for a sector the model does not have; other failures read as an erase's.
  Outcome BlankCheck(int sector, bool& blank);
  // Reads back the chunks of the HEX file and compares what the file gives, skipping 0x00-0x3F
  // (the bootloader's own vectors there), writing nothing: -17 with differsAt set at the first
  // address that differs; other failures as Verify's.
  Outcome Check(const std::string& hexPath, const ProgressSink& progress, std::uint32_t& differsAt);
  // The model of the connection (after Connect), or null.
  const TargetModel* Model() const { return connected_ ? model_ : nullptr; }
  // Whether a controller answers on the port now: opens it on a line of its own, sends one '?' and
  // then checks for command mode, and closes it. Status ProbeAnswering, ProbeSilent or ProbeNoPort
  // (no such device), or -2 (cannot open or set up), -5 (bad arguments), -20 (cancelled).
  Outcome Probe(std::int32_t comPort, const std::string& portPath, std::int32_t baudRate);
  Outcome Erase(const std::string& hexPath, const ProgressSink& progress);
  Outcome Program(const std::string& hexPath, bool fixVectors, const ProgressSink& progress);
  Outcome Verify(const std::string& hexPath, const ProgressSink& progress);
  void Disconnect();

  // Safe from any thread: the call in progress, and every call after it, returns -20 until ClearCancel.
  void Cancel() { cancel_.store(true); }
  void ClearCancel() { cancel_.store(false); }
  // Compare verification: Program checks each chunk with M after its copy and Verify reads nothing back.
  void SetCompareVerify(bool on) { compareVerify_.store(on); }

  bool Connected() const { return connected_; }
  // Whether the last connect found the controller already in command mode, left so by an earlier session.
  bool FoundInCommandMode() const { return foundInCommandMode_; }

  static constexpr int ConnectAttempts = 3;
  const SerialLine& Line() const { return line_; }

 private:
  static std::optional<std::string> PortPath(std::int32_t comPort, const std::string& portPath);
  // One attempt of Connect on a freshly opened port (again: after one that met noise); nothing, with
  // noise set, when the controller answered noise and a new attempt may do better.
  std::optional<Outcome> ConnectOnce(const ConnectOptions& options, const std::string& path, bool again,
                                     std::string& noise);
  Outcome Fail(Call call, Failure failure, const std::string& detail);
  Outcome FromReply(Call call, const Reply& reply);
  // Common start of erase, program and verify: connected, not cancelled, the file read.
  std::optional<Outcome> Begin(Call call, const std::string& hexPath, HexImage& image);
  bool Report(const ProgressSink& progress, int code, std::uint32_t value);
  // Reads back the file's chunks and compares the bytes it gives (0x40 on): -17 at the first that
  // differs, said as a check (checking) or a verify says it.
  Outcome ReadBack(const HexImage& image, const ProgressSink& progress, bool checking, std::uint32_t& differsAt);
  // M of a chunk just copied against its RAM; a difference is a refusal naming the address.
  Reply CompareCopy(const Chunk& chunk);
  // Pages of 256 bytes that read 0xFF because this connection erased them and wrote nothing since.
  bool ErasedClean(const Chunk& chunk) const;
  void MarkErasedClean(const Sector& sector, bool clean);
  void MarkWritten(const Chunk& chunk);

  std::atomic<bool> cancel_{false};
  SerialLine line_;
  std::optional<BootloaderClient> client_;
  const TargetModel* model_ = nullptr;
  bool connected_ = false;
  bool foundInCommandMode_ = false;
  TargetIdentity identity_;
  bool versionRead_ = false;
  std::atomic<bool> compareVerify_{false};
  std::vector<bool> erasedPages_;
  std::string comparedFile_;  // the file whose last Program compared every chunk it copied
  ProgrammedFlash programmed_;
  // The file whose last Program wrote bytes of earlier files back, and the sectors they lie in.
  std::string restoredFile_;
  std::vector<int> restoredSectors_;
};

}  // namespace isp
