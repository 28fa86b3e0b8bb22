// The simulated printer: frame parser, registers, replies with optional faults, state and paper files.
#include "simulators/printer/printer_simulator.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace simulators {
namespace {

// Turns the bytes read from a pseudo-terminal into register changes, paper text and replies. Open
// comes first; then Serve, on the caller's thread or the one Start makes, passes each chunk to
// Feed, a state machine that calls a Handle method for a finished set, query or ENQ. Those methods
// end in FrameDone, which records the frame and decides on the hang-up. mutex_ guards the
// registers, texts, frames, paper and lock flag against other threads; it is not recursive, so it
// must be released before calling a method that takes it.
constexpr std::uint8_t Esc = 0x1B;
constexpr std::uint8_t Enq = 0x05;
constexpr std::uint8_t Etx = 0x03;
constexpr std::uint8_t AccessCommand = 0x40;

void SleepMs(int ms) {
  if (ms <= 0) return;
  // 1500 ms becomes 1 s and 500000000 ns; tv_nsec must stay below one second.
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // A signal ends nanosleep early with the remaining time written back to ts, so the loop sleeps
  // only the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// Believable contents: the model and firmware texts, font codes of the font table, plain numbers.
void FillDefaults(std::array<std::uint8_t, 0x70>& registers, std::array<std::string, 0x10>& texts) {
  texts = {"KV5310",     "FW 3.07",    "BOOT 1.02",     "SIM00001",    "KV5300 FAMILY", "2010-04-16",
           "9600 8N1",   "JOURNAL 40", "VALIDATION 40", "CUTTER NONE", "MICR NONE",     "RAM 64K",
           "FLASH 512K", "FONTS 10",   "HEADERS 3",     "OK"};
  // Each register first gets the low half of its own id, 0x5A giving 0x0A, so the lines below must
  // follow this loop to have effect.
  for (int id = 0x41; id <= 0x6F; ++id) registers[id] = static_cast<std::uint8_t>(id & 0x0F);
  registers[0x4C] = 5;     // ClampDelay, 500 ms
  registers[0x55] = 0;     // CustomerSpecialVersion
  registers[0x56] = 3;     // SetupVersion
  registers[0x57] = 1;     // SetupRevision
  registers[0x58] = 0x11;  // PrinterOptions
  registers[0x60] = 0x1E;  // JournalFont: Standard
  registers[0x61] = 0x18;  // ValidationFont: OCR
  registers[0x62] = 0x81;  // FontOptions
  registers[0x63] = 0x02;  // EmulationOptions
  registers[0x64] = 0xA3;  // ValidationOptions
  registers[0x65] = 0x00;  // TestOptions
  registers[0x66] = 0x13;  // MiscOptions
}

}  // namespace

PrinterSimulator::PrinterSimulator(PrinterSimOptions options) : options_(std::move(options)) {
  FillDefaults(registers_, texts_);
  locked_ = options_.startLocked;
  // After zero frames the very first byte hangs up.
  hangUpPending_ = options_.hangupAfter == 0;
  gone_ = options_.silentAfter == 0;
}

// The serving thread must be joined before the paper file is closed, because PrintText may still
// be writing to it.
PrinterSimulator::~PrinterSimulator() {
  Stop();
  if (paperFile_) std::fclose(paperFile_);
}

bool PrinterSimulator::Open(std::string& errorText) {
  if (!line_.Open(errorText)) return false;
  line_.SetBaud(options_.baud);
  LoadState();
  // Loading has to come before this save, which would otherwise replace the stored registers with
  // the defaults.
  if (!SaveState()) {
    errorText = SaveError();
    return false;
  }
  if (!options_.paperFile.empty()) {
    paperFile_ = std::fopen(options_.paperFile.c_str(), "ab");
    if (!paperFile_) {
      errorText = "cannot open the paper log " + options_.paperFile;
      return false;
    }
  }
  return true;
}

// stop_ is looked at between reads, so a stop takes effect once the current read and the handling
// of its bytes are over.
void PrinterSimulator::Serve() {
  std::uint8_t buffer[256];
  while (!stop_ && !hungUp_) {
    const long n = line_.ReadSome(buffer, sizeof buffer, 20);
    if (n > 0) {
      Feed(buffer, static_cast<std::size_t>(n));
    } else if (n < 0) {
      SleepMs(20);  // a line error: wait instead of spinning
    }
  }
}

// A thread started earlier must have been stopped first: assigning over a joinable std::thread
// ends the program. hungUp_ is not reset, so after a hang-up Serve returns at once.
void PrinterSimulator::Start() {
  stop_ = false;
  thread_ = std::thread([this] { Serve(); });
}

// May be called repeatedly or without Start; it then only sets the flag. It must not run on the
// serving thread, which cannot join itself.
void PrinterSimulator::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::vector<std::vector<std::uint8_t>> PrinterSimulator::Frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {frames_.begin(), frames_.end()};
}

// Empties the history only; frameCount_ goes on, so the hang-up still counts the cleared frames.
void PrinterSimulator::ClearFrames() {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.clear();
}

// Ids from 0x70 up give 0. The texts of 0x30..0x3F are kept apart, in texts_.
std::uint8_t PrinterSimulator::Register(std::uint8_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return id < registers_.size() ? registers_[id] : 0;
}

// Works while the printer is locked, as locked_ holds back only set frames. It does not write the
// state file itself.
void PrinterSimulator::SetRegister(std::uint8_t id, std::uint8_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (id < registers_.size()) registers_[id] = value;
}

std::string PrinterSimulator::Text(std::uint8_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return id >= 0x30 && id <= 0x3F ? texts_[id - 0x30] : std::string();
}

std::string PrinterSimulator::Paper() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paper_;
}

bool PrinterSimulator::Locked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return locked_;
}

void PrinterSimulator::Feed(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count && !hungUp_; ++i) {
    // Checked before the byte is interpreted: the byte that triggers the hang-up is dropped, with
    // the rest of the chunk.
    if (hangUpPending_) {
      hungUp_ = true;
      line_.Close();
      return;
    }
    const std::uint8_t b = bytes[i];
    switch (parse_) {
      case ParseState::Idle:
        if (b == Esc) {
          frame_.assign(1, b);
          parse_ = ParseState::Escape;
        } else if (b == Enq) {
          HandleEnq();
        } else {
          PrintText(b);
        }
        break;
      case ParseState::Escape:
        frame_.push_back(b);
        if (b == '(') {
          parse_ = ParseState::SetLength;
        } else if (b == '?') {
          parse_ = ParseState::QueryId;
        } else {
          // Another printer command: it goes to the paper as it came.
          PrintText(Esc);
          PrintText(b);
          parse_ = ParseState::Idle;
        }
        break;
      case ParseState::SetLength:
        frame_.push_back(b);
        // The length counts the command byte as well. ESC ( 02 00 4C 05 has a body of two: command
        // 0x4C and one data byte, 5.
        bodyLeft_ = b;
        parse_ = ParseState::SetZero;
        break;
      case ParseState::SetZero:
        frame_.push_back(b);
        parse_ = bodyLeft_ == 0 ? ParseState::Idle : ParseState::SetBody;
        // An empty body has no command byte for HandleSet to read at frame[4], so the frame is
        // only recorded.
        if (bodyLeft_ == 0) FrameDone(frame_);
        break;
      case ParseState::SetBody:
        frame_.push_back(b);
        if (--bodyLeft_ == 0) {
          parse_ = ParseState::Idle;
          HandleSet(frame_);
        }
        break;
      case ParseState::QueryId:
        frame_.push_back(b);
        parse_ = ParseState::Idle;
        HandleQuery(b);
        break;
    }
  }
}

void PrinterSimulator::HandleSet(const std::vector<std::uint8_t>& frame) {
  // ESC '(' n+1 0x00 command data...
  const std::uint8_t command = frame[4];
  const std::string data(frame.begin() + 5, frame.end());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (command == AccessCommand && data.size() == 8 && !gone_) {
      if (!options_.unlockCode.empty() && data == options_.unlockCode) locked_ = false;
      if (!options_.lockCode.empty() && data == options_.lockCode) locked_ = true;
    } else if (command >= 0x41 && command <= 0x6F && !data.empty() && !locked_ && !gone_) {
      registers_[command] = static_cast<std::uint8_t>(data[0]);
    }
  }
  SaveState();  // a failure stays in SaveError() for the program to report
  FrameDone(frame);
}

// Ids 0x30..0x3F answer with text, 0x41..0x6F with one bare byte. Any other id leaves the reply
// empty, so nothing is sent, yet the frame is still recorded.
void PrinterSimulator::HandleQuery(std::uint8_t id) {
  const std::vector<std::uint8_t> frame = frame_;
  std::vector<std::uint8_t> reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (id >= 0x30 && id <= 0x3F) {
      reply = frame;  // the three query bytes come back before the text
      const std::string& text = texts_[id - 0x30];
      reply.insert(reply.end(), text.begin(), text.end());
      reply.push_back(Etx);
    } else if (id >= 0x41 && id <= 0x6F) {
      reply.push_back(registers_[id]);
    }
  }
  // Sent after the lock is released, so that delays and slow writes do not hold up threads asking
  // for Frames() or Paper(). With delayedId 0x4C, a query of 0x4C waits and one of 0x4D does not.
  Reply(std::move(reply), options_.delayedId < 0 || options_.delayedId == id);
  FrameDone(frame);
}

void PrinterSimulator::HandleEnq() {
  std::uint8_t status;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status = options_.status;
  }
  // ENQ names no register, so it waits only when the delay is not tied to one.
  Reply({status}, options_.delayedId < 0);
  FrameDone({Enq});
}

void PrinterSimulator::FrameDone(std::vector<std::uint8_t> frame) {
  int count;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(std::move(frame));
    if (frames_.size() > FrameHistory) frames_.pop_front();
    count = ++frameCount_;
    if (options_.silentAfter >= 0 && count >= options_.silentAfter) gone_ = true;
  }
  // The hang-up waits for the next byte, so the reply to this frame can still be read.
  hangUpPending_ = options_.hangupAfter >= 0 && count >= options_.hangupAfter;
}

void PrinterSimulator::Reply(std::vector<std::uint8_t> bytes, bool delayed) {
  bool gone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    gone = gone_;
  }
  if (bytes.empty() || options_.silent || gone) return;
  if (delayed) SleepMs(options_.delayMs);
  if (options_.garbage) bytes.insert(bytes.begin(), StrayByte);
  if (!options_.split) {
    line_.WriteAll(bytes.data(), bytes.size());
    return;
  }
  for (std::size_t done = 0; done < bytes.size(); done += 2) {
    if (done > 0) SleepMs(3);
    line_.WriteAll(bytes.data() + done, std::min<std::size_t>(2, bytes.size() - done));
  }
}

void PrinterSimulator::PrintText(std::uint8_t byte) {
  std::lock_guard<std::mutex> lock(mutex_);
  paper_.push_back(static_cast<char>(byte));
  if (paperFile_) {
    std::fputc(byte, paperFile_);
    // Flushed by line, so a finished line can be read from the file while the simulator runs; an
    // unfinished one may wait until the file is closed.
    if (byte == '\n') std::fflush(paperFile_);
  }
}

// The state file: one "ID=VALUE" line per register 0x41..0x6F, both in hexadecimal.
void PrinterSimulator::LoadState() {
  if (options_.stateFile.empty()) return;
  std::ifstream file(options_.stateFile);
  std::string line;
  while (std::getline(file, line)) {
    unsigned id = 0, value = 0;
    char equals = 0;
    std::istringstream fields(line);
    // std::hex stays in force for both numbers: "4C=5" sets register 0x4C to 5. A line that does
    // not fit is skipped.
    if (fields >> std::hex >> id >> equals >> value && equals == '=' && id >= 0x41 && id <= 0x6F && value <= 0xFF)
      registers_[id] = static_cast<std::uint8_t>(value);
  }
}

bool PrinterSimulator::SaveState() {
  if (options_.stateFile.empty()) return true;
  std::ostringstream text;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    text << std::hex << std::uppercase;
    for (int id = 0x41; id <= 0x6F; ++id) text << id << '=' << static_cast<unsigned>(registers_[id]) << '\n';
  }
  // Written beside the real file and then renamed over it, so a failed write leaves the previous
  // state file whole.
  const std::string temporary = options_.stateFile + ".tmp";
  std::string error;
  const std::string bytes = text.str();
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  const bool made = file != nullptr;
  bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Kept now because fclose may change errno.
  int reason = errno;
  // Buffered bytes may reach the disk only at fclose, so its failure counts as a failed write. An
  // earlier write error keeps its own reason, and the file is closed either way.
  if (file && std::fclose(file) != 0 && written) {
    written = false;
    reason = errno;
  }
  if (!written) error = "cannot write the state file " + temporary + ": " + std::strerror(reason);
  if (error.empty() && std::rename(temporary.c_str(), options_.stateFile.c_str()) != 0) {
    error = "cannot replace the state file " + options_.stateFile + ": " + std::strerror(errno);
  }
  // Removes the temporary file only if this call managed to open it.
  if (!error.empty() && made) std::remove(temporary.c_str());
  std::lock_guard<std::mutex> lock(mutex_);
  // Stored after a success too, which clears an earlier error.
  saveError_ = error;
  return error.empty();
}

std::string PrinterSimulator::SaveError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return saveError_;
}

}  // namespace simulators
