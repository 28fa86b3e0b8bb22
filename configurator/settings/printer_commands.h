// The printer's command frames: the set frame, the query frame with its two reply forms, the status
// request and the access-code commands, and the rules that turn replies into text. Frames go out on
// the link the caller opened; this layer never opens or closes it.
//
// Threads: the exchanges run on the window's thread only, as the link does; the frame and text rules
// hold no state and may be used anywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The number of a printer feature register or command, 0x30..0x6F.
using FeatureId = std::uint8_t;

namespace PrinterCommands {

constexpr std::uint32_t WriteTimeoutMs = 100;
constexpr std::uint32_t ReplyPauseMs = 100;
constexpr std::uint32_t ReplyTimeoutMs = 10;

constexpr std::size_t QueryReplyCapacity = 256;
constexpr std::size_t StatusReplyCapacity = 64;
// The set frame is built in a 32-byte buffer: five bytes of head, at most 26 data bytes.
constexpr std::size_t SetFrameCapacity = 32;
constexpr int MaxSetData = 26;

constexpr std::uint8_t Esc = 0x1B;
constexpr std::uint8_t Enq = 0x05;
constexpr std::uint8_t AccessCommand = 0x40;
constexpr std::size_t AccessCodeLength = 8;

// "testing" and two line feeds, written before the ENQ of the status request.
constexpr std::array<std::uint8_t, 9> TestText{0x74, 0x65, 0x73, 0x74, 0x69, 0x6E, 0x67, 0x0A, 0x0A};

enum class ReplyForm { Text, Byte, None };
ReplyForm ReplyFormOf(FeatureId id);

// ESC '(' (n+1) 0x00 command data...; empty when n is outside 0..26.
std::vector<std::uint8_t> SetFrame(std::uint8_t command, const std::uint8_t* data, int count);
std::array<std::uint8_t, 3> QueryFrame(FeatureId id);

// A text reply without its first three bytes and its last one (the ETX); four bytes or fewer give "".
std::string DecodeTextReply(const std::uint8_t* reply, std::size_t size);
// A byte reply rendered from its first byte ("%02X" or "%d"); a longer reply ending in ETX counts by
// its first byte too. No byte gives "".
std::string RenderByteReplyHex(const std::uint8_t* reply, std::size_t size);
std::string RenderByteReplyDecimal(const std::uint8_t* reply, std::size_t size);
// "<%02x>"
std::string RenderStatus(std::uint8_t status);

// Sends one set frame; 0 when the channel took it within the write time-out, else -1.
int SetFeature(std::uint8_t command, std::int16_t count, const std::uint8_t* data);

// A query's reply: one byte (ids 0x41..0x6F), a text (0x30..0x3F) or none (0x40 and any other id).
struct QueryReply {
  ReplyForm form = ReplyForm::None;
  std::uint8_t byte = 0;
  std::string text;
};
constexpr int QueryNotWritten = -1;  // the frame was not written: nothing can answer it
constexpr int QueryNoReply = -2;     // no whole reply came in time; it may still come

// Sends one query frame and reads its reply: 0, QueryNotWritten (the channel's message only) or
// QueryNoReply (after the channel's message and "read error").
int QueryFeature(FeatureId id, QueryReply& reply);

// Sends one query frame and decodes its reply into text (always set, "" unless decoded); 0 or -1.
int QueryFeatureHex(FeatureId id, std::string& text);
int QueryFeatureDecimal(FeatureId id, std::string& text);

}  // namespace PrinterCommands
