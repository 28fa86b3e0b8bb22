// The programming run over the bootloader client.
#include "isp/programming_session.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/port_names.h"

namespace isp {
namespace {

// Prints without leading zeros, so 4096 becomes "0x1000". The longest result, "0x" with eight
// digits, fits the 16 characters with its terminator.
std::string HexAddress(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", address);
  return text;
}

// An address outside the flash counts as a bad argument rather than a malformed file. None has no
// failure of its own and would come out as HexMalformed, so call this only with a real error, as
// Begin does.
Failure FailureOf(HexError error) {
  switch (error) {
    case HexError::Unopenable: return Failure::HexUnopenable;
    case HexError::Malformed: return Failure::HexMalformed;
    case HexError::OutsideFlash: return Failure::BadArgument;
    case HexError::NoMemory: return Failure::NoMemory;
    case HexError::None: break;
  }
  return Failure::HexMalformed;
}

// A part of the bootloader's version: a decimal number of at most five digits.
bool ParseVersionPart(const std::string& text, long long& value) {
  // Five digits bound the value at 99999, so Identify can narrow it to int without loss. On false,
  // value may hold the digits read so far and must not be used.
  if (text.empty() || text.size() > 5) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

// Gives at most one chunk for each CopyChunk window, spanning the first to the last given byte in
// it, so gaps between them are copied too. Data at 0x1234 to 0x1500 give lo 0x1234 and hi 0x1501;
// the start rounds down to 0x1200, the span is 769 bytes, and the size grows 256, 512, 1024.
std::vector<Chunk> PlanChunks(const HexImage& image) {
  std::vector<Chunk> chunks;
  if (image.Empty()) return chunks;
  // Windows are aligned to CopyChunk whatever the lowest address is; that alignment is what keeps
  // a chunk from crossing into the next sector.
  for (std::uint32_t window = image.Lowest() / CopyChunk * CopyChunk; window < image.End(); window += CopyChunk) {
    std::uint32_t lo = 0, hi = 0;
    bool any = false;
    for (std::uint32_t a = window; a < window + CopyChunk && a < image.Limit(); ++a) {
      if (!image.Given(a)) continue;
      if (!any) lo = a;
      hi = a + 1;
      any = true;
    }
    // A window without data yields no chunk, so a run neither writes nor reads flash there.
    if (!any) continue;
    // Chunks start on 256-byte boundaries, which the page bookkeeping in ErasedClean and
    // MarkWritten relies on.
    std::uint32_t start = lo & ~0xFFu;
    std::uint32_t size = 256;
    while (size < hi - start) size = size == 1024 ? 4096 : size * 2;
    // Copies come in four sizes only; a large one that would leave the window starts earlier instead.
    if (start + size > window + CopyChunk) start = window + CopyChunk - size;
    // With data from 0x1D00 to 0x1FFF the size is 1024, which would end at 0x2100; the start has
    // moved back to 0x1C00. The sizes are multiples of 256 and no larger than the window, so the
    // start stays aligned and inside it.
    chunks.push_back({start, size});
  }
  return chunks;
}

bool IsSupportedBaudRate(std::int32_t baud) {
  for (std::int32_t b : SupportedBaudRates) {
    if (b == baud) return true;
  }
  return false;
}

// Looks at the whole range, including bytes the file does not give. The chunk must lie within the
// image's buffer, as those from PlanChunks do; nothing is checked here.
bool ChunkIsErasedValue(const HexImage& image, const Chunk& chunk) {
  const std::uint8_t* bytes = image.Bytes() + chunk.address;
  return std::all_of(bytes, bytes + chunk.size, [](std::uint8_t b) { return b == 0xFF; });
}

// The order is that of model.sectors. Erase uses each number returned here as an index into that
// table, so a sector's number must equal its position.
std::vector<int> PlanSectors(const HexImage& image, const TargetModel& model) {
  std::vector<int> sectors;
  for (const Sector& s : model.sectors) {
    if (image.Touches(s.start, s.size)) sectors.push_back(s.number);
  }
  return sectors;
}

// Adds the other seven words, read least significant byte first, and stores the two's complement
// of their sum. All four bytes at 0x14 are set, even where the file gave none, so Program calls
// this only for an image that touches the first 32 bytes.
void FixVectorChecksum(HexImage& image) {
  std::uint32_t sum = 0;
  for (std::uint32_t word = 0; word < 8; ++word) {
    if (word == 5) continue;
    std::uint32_t value = 0;
    for (std::uint32_t b = 0; b < 4; ++b) value |= std::uint32_t{image.At(word * 4 + b)} << (8 * b);
    sum += value;
  }
  // Unsigned arithmetic wraps at 32 bits, as the sum does: a sum of 0x10002000 gives 0xEFFFE000,
  // and the two add up to 0.
  const std::uint32_t fixed = 0u - sum;
  for (std::uint32_t b = 0; b < 4; ++b) image.Set(0x14 + b, static_cast<std::uint8_t>(fixed >> (8 * b)));
}

Outcome ProgrammingSession::Fail(Call call, Failure failure, const std::string& detail) {
  return {StatusOf(call, failure), detail};
}

// The same client error can mean different failures, so the call is passed along: it selects the
// status and, for exhausted resends, the kind of failure as well.
Outcome ProgrammingSession::FromReply(Call call, const Reply& reply) {
  switch (reply.error) {
    case ClientError::None: return {};
    case ClientError::Cancelled: return Fail(call, Failure::Cancelled, reply.detail);
    case ClientError::Refused: return Fail(call, Failure::Refused, reply.detail);
    // Running out of resends while reading back is told as data that differ; in the other calls it
    // is a refusal.
    case ClientError::ResendExhausted:
      return Fail(call, call == Call::Verify ? Failure::ReadBackDiffers : Failure::Refused, reply.detail);
    case ClientError::Silent:
    case ClientError::LineFailed:
    case ClientError::Garbled: break;
  }
  return Fail(call, Failure::LineLost, reply.detail);
}

// An empty sink counts as consent. A sink that returns false sets the shared cancel flag, which
// stays set for later calls too. The result comes from the flag, so a cancel from another thread
// stops the run at the same points.
bool ProgrammingSession::Report(const ProgressSink& progress, int code, std::uint32_t value) {
  if (progress && !progress(code, value)) Cancel();
  return !cancel_.load();
}

// A path given by the caller is taken as it is, and comPort is then not looked at. The result is
// empty only when the platform has no path for the number.
std::optional<std::string> ProgrammingSession::PortPath(std::int32_t comPort, const std::string& portPath) {
  return portPath.empty() ? platform::ComPortPath(comPort) : std::optional<std::string>(portPath);
}

// An existing connection is dropped first, even if the cancel flag then ends the call, and its
// record of programmed bytes goes with it. The arguments are checked before the port is opened.
Outcome ProgrammingSession::Connect(const ConnectOptions& o) {
  if (connected_) Disconnect();
  if (cancel_.load()) return Fail(Call::Connect, Failure::Cancelled, "cancelled before connecting");
  // With anyModel the model stays null until ConnectOnce has read the part id.
  model_ = o.anyModel ? nullptr : FindModel(o.modelCode);
  if (!model_ && !o.anyModel) {
    return Fail(Call::Connect, Failure::BadArgument, "unknown model code " + std::to_string(o.modelCode));
  }
  if (!IsSupportedBaudRate(o.baudRate)) {
    return Fail(Call::Connect, Failure::BadArgument,
                "baud rate " + std::to_string(o.baudRate) + " is not 9600, 19200, 38400, 57600, 115200 or 230400");
  }
  const auto path = PortPath(o.comPort, o.portPath);
  if (!path)
    return Fail(Call::Connect, Failure::BadArgument, "COM port " + std::to_string(o.comPort) + " is not 1 to 4");
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(o.crystalMHz >= 1.0 && o.crystalMHz <= 100.0)) {
    return Fail(Call::Connect, Failure::BadArgument, "crystal frequency out of range");
  }
  // A controller that answers noise may be caught mid-way by a line glitch or an adapter that needs
  // opening again: each attempt starts from a freshly opened port (and a reset where asked for).
  std::string noise;
  // An empty result from ConnectOnce means noise and leads to the next attempt; any outcome,
  // success or failure, ends the loop. The noise text kept for the final message is that of the
  // last attempt.
  for (int attempt = 1; attempt <= ConnectAttempts; ++attempt) {
    if (std::optional<Outcome> done = ConnectOnce(o, *path, attempt > 1, noise)) return *done;
  }
  return Fail(Call::Connect, Failure::NoSync,
              noise + " (" + std::to_string(ConnectAttempts) + " times, with " + *path +
                  " opened again each time): check the baud rate, the cable and the controller");
}

// Ends in one of three ways: a successful outcome with line and client left open, a failure, or
// nothing after noise. In the last two the client is dropped and the port closed, so the next
// attempt or Connect starts afresh.
std::optional<Outcome> ProgrammingSession::ConnectOnce(const ConnectOptions& o, const std::string& path, bool again,
                                                       std::string& noise) {
  std::string detail;
  if (!line_.Open(path, static_cast<std::uint32_t>(o.baudRate), detail)) {
    return Fail(Call::Connect, Failure::PortUnusable, "COM" + std::to_string(o.comPort) + ": " + detail);
  }
  // A reset that failed may not matter (the controller can be in its bootloader already), so the
  // synchronisation still runs; should it fail, its message says why the reset may not have happened.
  std::string resetProblem;
  // Only a reset that failed keeps its text. A port without modem lines is not a problem to
  // mention.
  if (o.modemReset &&
      line_.ResetIntoBootloader(o.resetPulseMs, o.bootDelayMs, resetProblem) != SerialLine::ResetResult::Failed) {
    resetProblem.clear();
  }
  // Each attempt gets a new client, so nothing the previous one learned from noise is carried
  // over.
  client_.emplace(line_, static_cast<std::uint32_t>(o.baudRate));
  // After noise, what the controller still sends from the attempt before is let pass first.
  if (again && !client_->WaitForQuiet(200, 2000)) {
    line_.Close();
    client_.reset();
    return cancel_.load() ? Fail(Call::Connect, Failure::Cancelled, "cancelled while connecting")
                          : Fail(Call::Connect, Failure::PortUnusable, "the line " + path + " failed");
  }

  // Closes down for good: Connect returns this outcome and does not try again.
  auto failWith = [&](Outcome outcome) -> std::optional<Outcome> {
    line_.Close();
    client_.reset();
    return outcome;
  };
  // The reply's text is kept for Connect's final message, and the empty result asks for another
  // attempt.
  auto garbled = [&](const Reply& reply) -> std::optional<Outcome> {
    noise = reply.detail;
    line_.Close();
    client_.reset();
    return std::nullopt;
  };
  // The frequency goes out in whole kHz, rounded rather than cut: 14.7456 MHz becomes 14746, not
  // 14745.
  Reply r = client_->Synchronise(static_cast<int>(std::lround(o.crystalMHz * 1000.0)), o.syncTries);
  if (!r.Ok()) {
    if (r.error == ClientError::Cancelled) return failWith(Fail(Call::Connect, Failure::Cancelled, r.detail));
    if (r.error == ClientError::LineFailed) return failWith(Fail(Call::Connect, Failure::PortUnusable, r.detail));
    if (r.error == ClientError::Garbled) return garbled(r);
    return failWith(Fail(Call::Connect, Failure::NoSync,
                         r.detail + " at " + std::to_string(o.baudRate) + " baud" +
                             (resetProblem.empty() ? "" : " (" + resetProblem + ")")));
  }
  // Found in command mode, the controller goes on from there as after the handshake.
  r = client_->Command("A 0");
  // The one data line asked for with J is the part id, compared below as decimal text.
  if (r.Ok()) r = client_->Command("J", 1);
  // Noise has to be picked out before the general failure test, since FromReply would turn it into
  // a lost line and end the attempts.
  if (r.error == ClientError::Garbled) return garbled(r);
  if (!r.Ok()) return failWith(FromReply(Call::Connect, r));
  // An earlier attempt may have set the model before its unlock met noise, so the search starts
  // from null each time.
  if (o.anyModel) {
    model_ = nullptr;
    for (std::int32_t code : {ModelKV5310, ModelKV5320}) {
      if (r.data.at(0) == std::to_string(FindModel(code)->partId)) model_ = FindModel(code);
    }
    if (!model_) {
      return failWith(Fail(Call::Connect, Failure::BadArgument,
                           "the controller's part id " + r.data[0] + " is neither a KV5310's nor a KV5320's"));
    }
  } else if (r.data.at(0) != std::to_string(model_->partId)) {
    std::string what = "the controller's part id " + r.data[0] + " is not a " + model_->name + "'s " +
                       std::to_string(model_->partId);
    // If the part id belongs to the other known model, the message names that model; otherwise it
    // gives only the two ids.
    for (std::int32_t code : {ModelKV5310, ModelKV5320}) {
      const TargetModel* other = FindModel(code);
      if (r.data[0] == std::to_string(other->partId)) {
        what = std::string("the controller is a ") + other->name + ", not a " + model_->name + " (part id " +
               r.data[0] + ")";
      }
    }
    return failWith(Fail(Call::Connect, Failure::BadArgument, what));
  }
  // Sent only after the part id has been matched, so a controller of the wrong kind is not
  // unlocked.
  r = client_->Command("U " + std::to_string(UnlockCode));
  if (r.error == ClientError::Garbled) return garbled(r);
  if (!r.Ok()) return failWith(FromReply(Call::Connect, r));
  // Set only after synchronising, echo, part id and unlock have all succeeded. The operations test
  // this flag before they use client_ and model_, so both must be valid by now.
  connected_ = true;
  foundInCommandMode_ = client_->InCommandMode();
  identity_ = TargetIdentity{model_->partId, 0, 0};
  versionRead_ = false;
  // What the flash held before is unknown, so no page starts as erased. Without an Erase on this
  // connection, Program therefore copies chunks of all 0xFF too.
  erasedPages_.assign(model_->usableEnd / PageBytes, false);
  comparedFile_.clear();
  return Outcome{};
}

// Later calls answer from identity_ without using the line. The caller's identity is written only
// on success.
Outcome ProgrammingSession::Identify(TargetIdentity& identity) {
  if (cancel_.load()) return Fail(Call::Erase, Failure::Cancelled, "cancelled");
  if (!connected_) return Fail(Call::Erase, Failure::NotConnected, "not connected to the printer");
  if (!versionRead_) {
    const Reply r = client_->Command("K", 2);
    if (!r.Ok()) return FromReply(Call::Erase, r);
    long long major = 0, minor = 0;
    // Both parts are parsed before either is stored, so a bad answer leaves versionRead_ false and
    // the next call asks again.
    if (!ParseVersionPart(r.data[0], major) || !ParseVersionPart(r.data[1], minor)) {
      return Fail(Call::Erase, Failure::LineLost,
                  "answer '" + r.data[0] + "', '" + r.data[1] + "' to 'K' is not a bootloader version");
    }
    identity_.bootMajor = static_cast<int>(major);
    identity_.bootMinor = static_cast<int>(minor);
    versionRead_ = true;
  }
  identity = identity_;
  return {};
}

// Works on a line and client of its own, leaving the session's connection, model and records
// alone. Only the cancel flag is shared, so Cancel stops a probe as well.
Outcome ProgrammingSession::Probe(std::int32_t comPort, const std::string& portPath, std::int32_t baudRate) {
  if (cancel_.load()) return Fail(Call::Connect, Failure::Cancelled, "cancelled before probing");
  if (!IsSupportedBaudRate(baudRate)) {
    return Fail(Call::Connect, Failure::BadArgument,
                "baud rate " + std::to_string(baudRate) + " is not 9600, 19200, 38400, 57600, 115200 or 230400");
  }
  const auto path = PortPath(comPort, portPath);
  if (!path) return Fail(Call::Connect, Failure::BadArgument, "COM port " + std::to_string(comPort) + " is not 1 to 4");
  SerialLine line(&cancel_);
  std::string detail;
  if (!line.Open(*path, static_cast<std::uint32_t>(baudRate), detail)) {
    const int error = line.OpenErrno();
    // These three errors mean there is no such device, which is a finding of the probe. Any other,
    // such as a port that is busy or not permitted, is a failure.
    if (error == ENOENT || error == ENODEV || error == ENXIO) return {ProbeNoPort, detail};
    return Fail(Call::Connect, Failure::PortUnusable, detail);
  }
  // No reset: a probe leaves the controller in the state it finds it in, not held in reset either.
  line.ReleaseModemLines();
  BootloaderClient client(line, static_cast<std::uint32_t>(baudRate));
  const Reply r = client.Probe();
  switch (r.error) {
    case ClientError::None:
      // The single data line is either the synchronisation word or, from a controller already in
      // command mode, its part id.
      return {ProbeAnswering, r.data.at(0) == "Synchronized"
                                  ? "the controller on " + *path + " answers \"Synchronized\""
                                  : "the controller on " + *path + " is in command mode, part id " + r.data[0]};
    case ClientError::Garbled:
      // Something is there, if at another baud rate or in trouble: a unit, not an empty port.
      return {ProbeAnswering, "the controller on " + *path + " answers, but not as the protocol does: " + r.detail};
    case ClientError::Silent: return {ProbeSilent, "nothing answers on " + *path};
    case ClientError::Cancelled: return Fail(Call::Connect, Failure::Cancelled, r.detail);
    default: break;
  }
  return Fail(Call::Connect, Failure::PortUnusable, r.detail);
}

// A sector that is not blank is still a successful check: the status is success and the answer is
// in blank. On failure blank is left as it was.
Outcome ProgrammingSession::BlankCheck(int sector, bool& blank) {
  if (cancel_.load()) return Fail(Call::Erase, Failure::Cancelled, "cancelled");
  if (!connected_) return Fail(Call::Erase, Failure::NotConnected, "not connected to the printer");
  if (sector < 0 || static_cast<std::size_t>(sector) >= model_->sectors.size()) {
    return Fail(Call::Erase, Failure::BadArgument,
                std::string("the ") + model_->name + " has no sector " + std::to_string(sector));
  }
  const std::string range = std::to_string(sector) + " " + std::to_string(sector);
  const Reply r = client_->Command("I " + range);
  // Code 8 is the controller's answer for a sector that is not blank, so it is taken out before
  // refusals are treated as failures.
  if (r.error == ClientError::Refused && r.code == 8) {
    blank = false;
    // The offset is decimal and counts from the sector's start: 16 in a sector starting at 0x2000
    // is reported as 0x2010. Without a data line the sector's start itself is named.
    const long long offset = r.data.empty() ? 0 : std::atoll(r.data[0].c_str());
    return {StatusSuccess, "sector " + std::to_string(sector) + " is not blank from " +
                               HexAddress(model_->sectors[static_cast<std::size_t>(sector)].start +
                                          static_cast<std::uint32_t>(offset))};
  }
  if (!r.Ok()) return FromReply(Call::Erase, r);
  blank = true;
  return {};
}

// Shared by Check and Verify; checking changes only the wording. Whole chunks are read, but only
// bytes the image gives are compared. It stops at the first difference, and differsAt is written
// only then.
Outcome ProgrammingSession::ReadBack(const HexImage& image, const ProgressSink& progress, bool checking,
                                     std::uint32_t& differsAt) {
  std::vector<std::uint8_t> read;
  for (const Chunk& chunk : PlanChunks(image)) {
    if (!Report(progress, ProgressVerifyingAddress, chunk.address))
      return Fail(Call::Verify, Failure::Cancelled, "cancelled");
    const Reply r = client_->ReadMemory(chunk.address, chunk.size, read);
    if (!r.Ok()) return FromReply(Call::Verify, r);
    for (std::uint32_t i = 0; i < chunk.size; ++i) {
      const std::uint32_t a = chunk.address + i;
      // The bootloader shows its own vectors in the first 64 bytes.
      if (a < RemappedBytes || !image.Given(a) || read[i] == image.At(a)) continue;
      differsAt = a;
      char what[96];
      if (checking) {
        std::snprintf(what, sizeof what, "flash at 0x%X holds 0x%02X, the file has 0x%02X", a, read[i], image.At(a));
      } else {
        std::snprintf(what, sizeof what, "read-back at 0x%X is 0x%02X, the file has 0x%02X", a, read[i], image.At(a));
      }
      return Fail(Call::Verify, Failure::ReadBackDiffers, what);
    }
  }
  return {};
}

// Unlike Verify, this reads the flash even when Program has compared the file, and it leaves out
// bytes restored from earlier files.
Outcome ProgrammingSession::Check(const std::string& hexPath, const ProgressSink& progress, std::uint32_t& differsAt) {
  HexImage image;
  if (auto failed = Begin(Call::Verify, hexPath, image)) return *failed;
  return ReadBack(image, progress, true, differsAt);
}

// A single page not known to be erased, or beyond the tracked range, makes the answer false, and
// the chunk is then written. A chunk at 0x1200 of 1024 bytes covers pages 18 to 21.
bool ProgrammingSession::ErasedClean(const Chunk& chunk) const {
  for (std::uint32_t page = chunk.address / PageBytes; page < (chunk.address + chunk.size) / PageBytes; ++page) {
    if (page >= erasedPages_.size() || !erasedPages_[page]) return false;
  }
  return true;
}

void ProgrammingSession::MarkErasedClean(const Sector& sector, bool clean) {
  for (std::uint32_t page = sector.start / PageBytes; page < (sector.start + sector.size) / PageBytes; ++page) {
    // The table ends at the model's usableEnd, so pages of a sector that lie beyond it are passed
    // over.
    if (page < erasedPages_.size()) erasedPages_[page] = clean;
  }
}

// Program calls this before it sends the copy, so a copy that fails or gets no answer still leaves
// the pages no longer counted as erased.
void ProgrammingSession::MarkWritten(const Chunk& chunk) {
  for (std::uint32_t page = chunk.address / PageBytes; page < (chunk.address + chunk.size) / PageBytes; ++page) {
    if (page < erasedPages_.size()) erasedPages_[page] = false;
  }
}

Reply ProgrammingSession::CompareCopy(const Chunk& chunk) {
  // The bootloader shows its own vectors at 0x00-0x3F, so a compare there would always differ.
  const std::uint32_t from = std::max(chunk.address, RemappedBytes);
  // For a 256-byte chunk at 0, from is 64 and count is 192, and the RAM address moves on by the
  // same 64. The staging RAM must still hold this chunk, so the compare has to come before the
  // next WriteRam.
  const std::uint32_t count = chunk.address + chunk.size - from;
  const std::uint32_t ram = RamStagingAddress + (from - chunk.address);
  Reply r = client_->Command("M " + std::to_string(from) + " " + std::to_string(ram) + " " + std::to_string(count));
  // Code 10 reports a difference, with its offset counted from the start of the compare. Only the
  // text is replaced; the error stays Refused, and Program reports it as such.
  if (r.error == ClientError::Refused && r.code == 10) {
    long long offset = -1;
    if (!r.data.empty()) offset = std::atoll(r.data[0].c_str());
    r.detail = "flash at " + HexAddress(from + static_cast<std::uint32_t>(offset)) +
               " differs from the data copied there";
  }
  return r;
}

// An empty result means the caller may go on, with image filled. The connection is tested before
// model_ is used, because without one the model may be null.
std::optional<Outcome> ProgrammingSession::Begin(Call call, const std::string& hexPath, HexImage& image) {
  if (cancel_.load()) return Fail(call, Failure::Cancelled, "cancelled");
  if (!connected_) return Fail(call, Failure::NotConnected, "not connected to the printer");
  const HexResult hex = ReadHexFile(hexPath, model_->usableEnd, image);
  if (hex.error != HexError::None) return Fail(call, FailureOf(hex.error), hex.detail);
  return std::nullopt;
}

// Works sector by sector and stops at the first failure or cancel; sectors already done stay
// erased and marked so.
Outcome ProgrammingSession::Erase(const std::string& hexPath, const ProgressSink& progress) {
  HexImage image;
  if (auto failed = Begin(Call::Erase, hexPath, image)) return *failed;
  for (int sector : PlanSectors(image, *model_)) {
    if (!Report(progress, ProgressErasingSector, static_cast<std::uint32_t>(sector)))
      return Fail(Call::Erase, Failure::Cancelled, "cancelled");
    const std::string range = std::to_string(sector) + " " + std::to_string(sector);
    const Sector& erased = model_->sectors[static_cast<std::size_t>(sector)];
    // The mark goes before the commands and comes back only after E has succeeded, so a sector
    // whose erase failed or went unanswered does not count as erased.
    MarkErasedClean(erased, false);
    // Taken as cleared from the moment the erase is sent: a lost answer may still have erased it.
    programmed_.SectorErased(erased);
    // The sector is prepared first, and E is not sent if P fails.
    Reply r = client_->Command("P " + range);
    if (r.Ok()) r = client_->Command("E " + range, 0, 5000);
    if (!r.Ok()) return FromReply(Call::Erase, r);
    MarkErasedClean(erased, true);
  }
  return {};
}

// Each chunk goes to staging RAM, its sector is prepared, and the RAM is copied to flash; in
// compare mode the copy is checked at once. The first failure ends the run, with earlier chunks
// left in flash.
Outcome ProgrammingSession::Program(const std::string& hexPath, bool fixVectors, const ProgressSink& progress) {
  HexImage image;
  if (auto failed = Begin(Call::Program, hexPath, image)) return *failed;
  // Done before the first write, so a lack of memory is met while the flash is still untouched.
  if (!programmed_.Prepare(*model_)) {
    return Fail(Call::Program, Failure::NoMemory, "no memory to keep what this connection programs");
  }
  // Bytes of earlier files that an erase since has cleared go back with this file.
  const std::vector<int> restored = programmed_.AddWaiting(image);
  // Comes after the restored bytes have been merged, because the checksum has to cover the vectors
  // as they will be written.
  if (fixVectors && image.Touches(0, 0x20)) FixVectorChecksum(image);
  // Cleared before any write and set again only at the end, so a failed or cancelled run leaves no
  // record for Verify to rely on.
  comparedFile_.clear();
  restoredFile_.clear();
  restoredSectors_.clear();
  // Read once for the whole run: a change from another thread halfway must not leave some chunks
  // uncompared while comparedFile_ claims them all.
  const bool compare = compareVerify_.load();
  for (const Chunk& chunk : PlanChunks(image)) {
    // Erased flash already holds it; a read-back still checks it, a compare relies on the erase.
    if (ChunkIsErasedValue(image, chunk) && ErasedClean(chunk)) continue;
    if (!Report(progress, ProgressProgrammingAddress, chunk.address))
      return Fail(Call::Program, Failure::Cancelled, "cancelled");
    // One sector number is enough because a chunk never crosses a sector boundary.
    const int sector = model_->SectorAt(chunk.address)->number;
    Reply r = client_->WriteRam(RamStagingAddress, image.Bytes() + chunk.address, chunk.size);
    // The sector is prepared again for each chunk, even when the previous one was in the same
    // sector.
    if (r.Ok()) r = client_->Command("P " + std::to_string(sector) + " " + std::to_string(sector));
    if (r.Ok()) {
      MarkWritten(chunk);
      r = client_->Command("C " + std::to_string(chunk.address) + " " + std::to_string(RamStagingAddress) + " " +
                           std::to_string(chunk.size));
    }
    if (r.Ok() && compare) r = CompareCopy(chunk);
    if (!r.Ok()) {
      Outcome o = FromReply(Call::Program, r);
      o.detail += " (chunk at " + HexAddress(chunk.address) + ")";
      return o;
    }
  }
  if (compare) comparedFile_ = hexPath;
  // The image recorded here includes the restored bytes and any corrected checksum, so a later
  // erase of these sectors can bring them back too.
  programmed_.Programmed(image);
  restoredFile_ = hexPath;
  restoredSectors_ = restored;
  return {};
}

// Takes one of two ways: if the last Program compared this same file and compare mode is still on,
// no flash is read; otherwise it is read back. Files are matched by path text alone, so another
// spelling of the path leads to a read-back.
Outcome ProgrammingSession::Verify(const std::string& hexPath, const ProgressSink& progress) {
  HexImage image;
  if (auto failed = Begin(Call::Verify, hexPath, image)) return *failed;
  // The file read anew lacks the bytes Program restored beside it, so they are added for the
  // sectors noted then.
  if (hexPath == restoredFile_) programmed_.AddHeld(image, restoredSectors_);
  if (compareVerify_.load() && !comparedFile_.empty() && comparedFile_ == hexPath) {
    // Every chunk was compared right after its copy, or left to the erase.
    for (const Chunk& chunk : PlanChunks(image)) {
      // This loop sends nothing to the controller; it gives the caller the usual progress and a
      // chance to cancel.
      if (!Report(progress, ProgressVerifyingAddress, chunk.address))
        return Fail(Call::Verify, Failure::Cancelled, "cancelled");
    }
    return {};
  }
  std::uint32_t differsAt = 0;
  return ReadBack(image, progress, false, differsAt);
}

// Can be called without a connection. The cancel flag and the compare setting are kept, so a
// cancelled session stays cancelled until ClearCancel. model_ keeps its value, but Model() hides
// it once connected_ is false.
void ProgrammingSession::Disconnect() {
  line_.Close();
  client_.reset();
  connected_ = false;
  versionRead_ = false;
  erasedPages_.clear();
  comparedFile_.clear();
  programmed_.Clear();
  restoredFile_.clear();
  restoredSectors_.clear();
}

}  // namespace isp
