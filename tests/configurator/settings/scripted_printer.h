// A printer on COM1 of the scripted platform, for unit tests of the command frames and the settings
// operations over the real link and port channel. It answers queries from its registers and ENQ with
// its status, stores set frames, and can be slow or silent for any one write or reply; the fake clock
// moves only as the code under test sleeps and waits, so a time-out shows to the tick.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/fake_backend.h"

namespace scripted_printer {

using Bytes = std::vector<std::uint8_t>;

// "1B 3F 4C"
std::string Hex(const Bytes& bytes);

class ScriptedPrinter : public platform::FakeBackend {
 public:
  static constexpr std::uint32_t Silent = Never;

  ScriptedPrinter();

  // What the printer holds: registers 0x41..0x6F (the byte replies), the texts of 0x30..0x3F and the
  // status byte that ENQ asks for.
  std::uint8_t registers[0x70] = {};
  std::map<std::uint8_t, std::string> texts;
  std::uint8_t status = 0x00;
  // Replies given in place of what the registers say, by FeatureId.
  std::map<std::uint8_t, Bytes> replies;

  // How long the n-th write request (1-based, every write counts) stays pending: the line holds it.
  std::map<int, std::uint32_t> writeDelays;
  // How long after its frame was written a reply arrives: replyDelayMs, or for the n-th reply (1-based,
  // every frame that has one counts) what replyDelays says; Silent: it never does.
  std::uint32_t replyDelayMs = 0;
  std::map<int, std::uint32_t> replyDelays;
  // Ticks between the bytes of a reply, so that a reply can come in pieces (0: all at once).
  std::uint32_t byteGapMs = 0;

  // What happened, in order: "open COM1:", "write 1B 3F 4C", "read +100" (the first read request
  // after a write, with the ticks since that write was issued), "close".
  std::vector<std::string> calls;
  // Every frame the printer took whole, in order, and the bytes outside frames (printed text).
  std::vector<Bytes> frames;
  std::string paper;

  platform::Handle Open(const std::string& name, const platform::OpenOptions& options) override;
  void Close(platform::Handle handle) override;
  platform::StartResult Write(platform::Handle handle, const std::uint8_t* bytes, std::uint32_t count,
                              platform::Overlapped& overlapped) override;
  platform::StateResult Result(platform::Handle handle, platform::Overlapped& overlapped, bool wait) override;
  void Cancel(platform::Handle handle, platform::Overlapped& overlapped) override;
  platform::StartResult Read(platform::Handle handle, std::uint8_t* buffer, std::uint32_t count,
                             platform::Overlapped& overlapped) override;
  void WaitForActivity(platform::Handle handle, const platform::Overlapped* overlapped, std::uint32_t maxMs) override;

 private:
  struct Arrival {
    std::uint32_t at;
    Bytes bytes;
  };
  // Feeds what was written to the printer's parser; whole frames are answered and stored.
  void Take(const std::uint8_t* bytes, std::uint32_t count);
  void Answer(Bytes reply);

  int writeCount_ = 0;
  int replyCount_ = 0;
  std::uint32_t lastWriteAt_ = 0;
  bool readSinceWrite_ = true;
  Bytes pending_;                        // an incomplete frame
  std::map<std::uint64_t, Bytes> held_;  // writes the line holds, by request
  std::deque<Arrival> arrivals_;         // replies on their way, in order
};

}  // namespace scripted_printer
