// Set and query frames on the port channel, and the decoding of their replies.
#include "configurator/settings/printer_commands.h"

#include <cstdio>

#include "configurator/link/printer_link.h"
#include "dialogs/message_box.h"
#include "platform/clock.h"

namespace PrinterCommands {
namespace {

using ByteRenderer = std::string (*)(const std::uint8_t*, std::size_t);

int Query(FeatureId id, std::string& text, ByteRenderer render) {
  text.clear();
  QueryReply reply;
  if (QueryFeature(id, reply) != 0) return -1;
  if (reply.form == ReplyForm::Text) text = reply.text;
  if (reply.form == ReplyForm::Byte) text = render(&reply.byte, 1);
  return 0;
}

}  // namespace

ReplyForm ReplyFormOf(FeatureId id) {
  if (id >= 0x30 && id <= 0x3F) return ReplyForm::Text;
  if (id >= 0x41 && id <= 0x6F) return ReplyForm::Byte;
  return ReplyForm::None;
}

std::vector<std::uint8_t> SetFrame(std::uint8_t command, const std::uint8_t* data, int count) {
  if (count < 0 || count > MaxSetData || (count > 0 && data == nullptr)) return {};
  // The length byte counts the command as well as the data: command 0x4C with the one byte 0x05
  // gives 1B 28 02 00 4C 05.
  std::vector<std::uint8_t> frame{Esc, 0x28, static_cast<std::uint8_t>(count + 1), 0x00, command};
  frame.insert(frame.end(), data, data + count);
  return frame;
}

std::array<std::uint8_t, 3> QueryFrame(FeatureId id) { return {Esc, 0x3F, id}; }

std::string DecodeTextReply(const std::uint8_t* reply, std::size_t size) {
  if (size <= 4) return {};
  // A reply of 7 bytes gives the 3 bytes at indexes 3 to 5.
  return std::string(reinterpret_cast<const char*>(reply) + 3, size - 4);
}

std::string RenderByteReplyHex(const std::uint8_t* reply, std::size_t size) {
  if (size == 0) return {};
  char text[8];
  std::snprintf(text, sizeof text, "%02X", reply[0]);
  return text;
}

std::string RenderByteReplyDecimal(const std::uint8_t* reply, std::size_t size) {
  if (size == 0) return {};
  return std::to_string(reply[0]);
}

std::string RenderStatus(std::uint8_t status) {
  char text[8];
  std::snprintf(text, sizeof text, "<%02x>", status);
  return text;
}

int SetFeature(std::uint8_t command, std::int16_t count, const std::uint8_t* data) {
  const std::vector<std::uint8_t> frame = SetFrame(command, data, count);
  if (frame.empty()) return -1;
  return PortChannel::Write(frame.data(), static_cast<std::uint32_t>(frame.size()), WriteTimeoutMs) == 0 ? 0 : -1;
}

int QueryFeature(FeatureId id, QueryReply& result) {
  result = {ReplyFormOf(id), 0, {}};
  const std::array<std::uint8_t, 3> frame = QueryFrame(id);
  if (PortChannel::Write(frame.data(), static_cast<std::uint32_t>(frame.size()), WriteTimeoutMs) != 0)
    return QueryNotWritten;
  platform::SleepMs(ReplyPauseMs);
  if (result.form == ReplyForm::None) return 0;

  // The capacity handed to the channel keeps a long or endless reply inside this buffer.
  std::uint8_t reply[QueryReplyCapacity] = {};
  std::int32_t received = 0;
  const std::int32_t expected = result.form == ReplyForm::Text ? 0 : 1;
  if (PortChannel::Read(reply, sizeof reply, expected, received, ReplyTimeoutMs) != 0) {
    dialogs::ShowAppBox("read error");
    return QueryNoReply;
  }
  std::size_t size = received < 0 ? 0 : static_cast<std::size_t>(received);
  if (size > sizeof reply) size = sizeof reply;
  // A byte reply counts by its first byte, also when it is longer and ends in ETX.
  if (result.form == ReplyForm::Text) result.text = DecodeTextReply(reply, size);
  if (result.form == ReplyForm::Byte && size > 0) result.byte = reply[0];
  return 0;
}

int QueryFeatureHex(FeatureId id, std::string& text) { return Query(id, text, RenderByteReplyHex); }

int QueryFeatureDecimal(FeatureId id, std::string& text) { return Query(id, text, RenderByteReplyDecimal); }

}  // namespace PrinterCommands
