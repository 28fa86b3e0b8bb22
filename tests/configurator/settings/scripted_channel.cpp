// The scripted link: PrinterLink and PortChannel as the command layer sees them, without a device.
#include "tests/configurator/settings/scripted_channel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "configurator/link/printer_link.h"
#include "dialogs/message_box.h"

namespace scripted_channel {

// The one channel that the link functions below and the tests share. It lives as long as the
// process, so results, replies and records carry over from test to test until Reset.
Channel& State() {
  static Channel channel;
  return channel;
}

// Assigns into the same object, so references obtained from State() stay valid.
void Reset() { State() = Channel{}; }

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, text.empty() ? "%02X" : " %02X", b);
    text += digits;
  }
  return text;
}

}  // namespace scripted_channel

using scripted_channel::State;

namespace PrinterLink {

// Takes the place of the real link function. The call is recorded before the result is looked at,
// so a failed open appears too.
int Open() {
  scripted_channel::State().calls.push_back("open");
  if (scripted_channel::State().openResult != 0) dialogs::ShowAppBox("Error opening printer");
  return scripted_channel::State().openResult;
}

void Close() { scripted_channel::State().calls.push_back("close"); }

}  // namespace PrinterLink

namespace PortChannel {

int Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t) {
  std::vector<std::uint8_t> written(bytes, bytes + count);
  State().calls.push_back("write " + scripted_channel::Hex(written));
  // Recorded ahead of the result, so a write that fails is still listed.
  State().writes.push_back(written);
  int result = 0;
  if (!State().writeResults.empty()) {
    result = State().writeResults.front();
    State().writeResults.pop_front();
  }
  if (result != 0) dialogs::ShowAppBox("write timed out  -4");
  return result;
}

int Read(std::uint8_t* destination, std::size_t capacity, std::int32_t expectedCount, std::int32_t& receivedCount,
         std::uint32_t) {
  State().calls.push_back("read expect=" + std::to_string(expectedCount) + " capacity=" + std::to_string(capacity));
  scripted_channel::Reply reply;
  if (State().replies.empty()) {
    reply.result = -9;
  } else {
    reply = State().replies.front();
    State().replies.pop_front();
  }
  // A reply is used up by one read: with capacity 4 and six bytes, four are stored and two are
  // lost. The expected count is only logged.
  const std::size_t stored = std::min(capacity, reply.bytes.size());
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (stored) std::memcpy(destination, reply.bytes.data(), stored);
  // Set on failure as well, so a script can combine an error with partial data.
  receivedCount = static_cast<std::int32_t>(stored);
  if (reply.result != 0) dialogs::ShowAppBox(reply.message);
  return reply.result;
}

}  // namespace PortChannel
