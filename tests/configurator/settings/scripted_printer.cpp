// The scripted printer: a frame parser over the fake backend's requests, and the timing of what it
// takes and answers.
#include "tests/configurator/settings/scripted_printer.h"

#include <algorithm>
#include <cstdio>

namespace scripted_printer {
namespace {

// Esc opens a command, Enq asks for the status byte, and Etx ends a text reply.
constexpr std::uint8_t Esc = 0x1B;
constexpr std::uint8_t Enq = 0x05;
constexpr std::uint8_t Etx = 0x03;

}  // namespace

std::string Hex(const Bytes& bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, text.empty() ? "%02X" : " %02X", b);
    text += digits;
  }
  return text;
}

ScriptedPrinter::ScriptedPrinter() {
  // Believable contents: every byte register holds its own low nibble.
  for (int id = 0x41; id < 0x70; ++id) registers[id] = static_cast<std::uint8_t>(id & 0x0F);
}

// Only a successful open is logged, just as Close logs only a handle that is still open, so a
// second close leaves no entry.
platform::Handle ScriptedPrinter::Open(const std::string& name, const platform::OpenOptions& options) {
  const platform::Handle handle = FakeBackend::Open(name, options);
  if (handle != platform::InvalidHandle) calls.push_back("open " + name);
  return handle;
}

void ScriptedPrinter::Close(platform::Handle handle) {
  if (IsOpen(handle)) calls.push_back("close");
  FakeBackend::Close(handle);
}

// Logs the bytes, lets the fake backend decide the outcome, and hands them to the parser only once
// they count as delivered: at once when completed, through Result when pending, and not at all
// otherwise.
platform::StartResult ScriptedPrinter::Write(platform::Handle handle, const std::uint8_t* bytes, std::uint32_t count,
                                             platform::Overlapped& overlapped) {
  calls.push_back("write " + Hex(Bytes(bytes, bytes + count)));
  lastWriteAt_ = now;
  readSinceWrite_ = false;
  // Writes are numbered from 1, so an entry {1, Silent} concerns the first write.
  const auto delay = writeDelays.find(++writeCount_);
  // At the front, so that the delay applies to this write and not to one scripted for later.
  if (delay != writeDelays.end()) writes.push_front(Outcome::Pending(delay->second));
  const platform::StartResult start = FakeBackend::Write(handle, bytes, count, overlapped);
  if (start.outcome == platform::RequestStart::Completed) {
    Take(bytes, count);
  } else if (start.outcome == platform::RequestStart::Pending) {
    // A copy filed under the request number, so nothing depends on the caller's buffer until
    // completion.
    held_[overlapped.request] = Bytes(bytes, bytes + count);
  }
  return start;
}

platform::StateResult ScriptedPrinter::Result(platform::Handle handle, platform::Overlapped& overlapped, bool wait) {
  // Noted first, because the base call receives overlapped by reference and may change it.
  const std::uint64_t request = overlapped.request;
  const platform::StateResult state = FakeBackend::Result(handle, overlapped, wait);
  // A held write reaches the printer when the line lets it go, not when it was issued.
  const auto held = held_.find(request);
  if (held != held_.end() && state.state == platform::RequestState::Complete) {
    const Bytes bytes = std::move(held->second);
    // Removed before parsing, so that asking again for the same result does not deliver the bytes
    // twice.
    held_.erase(held);
    Take(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
  return state;
}

void ScriptedPrinter::Cancel(platform::Handle handle, platform::Overlapped& overlapped) {
  held_.erase(overlapped.request);  // a write given up never reaches the printer
  FakeBackend::Cancel(handle, overlapped);
}

platform::StartResult ScriptedPrinter::Read(platform::Handle handle, std::uint8_t* buffer, std::uint32_t count,
                                            platform::Overlapped& overlapped) {
  // Only the first read after a write is logged, with the time since that write: written at 1000
  // and read at 1100 gives "read +100". Further polling adds nothing to the list.
  if (!readSinceWrite_) {
    calls.push_back("read +" + std::to_string(now - lastWriteAt_));
    readSinceWrite_ = true;
  }
  // A serial port told to return at once: whatever has arrived, possibly nothing.
  Bytes arrived;
  // The signed difference stays right when the tick counter wraps: with now at 5 and a due time of
  // 0xFFFFFFFE it is 7, so the bytes have arrived.
  while (!arrivals_.empty() && static_cast<std::int32_t>(now - arrivals_.front().at) >= 0 && arrived.size() < count) {
    Bytes& next = arrivals_.front().bytes;
    // What does not fit stays at the front with its due time, for the next read.
    const std::size_t n = std::min<std::size_t>(next.size(), count - arrived.size());
    arrived.insert(arrived.end(), next.begin(), next.begin() + static_cast<std::ptrdiff_t>(n));
    next.erase(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(n));
    if (next.empty()) arrivals_.pop_front();
  }
  reads.push_front(Outcome::Data(std::move(arrived)));
  return FakeBackend::Read(handle, buffer, count, overlapped);
}

void ScriptedPrinter::WaitForActivity(platform::Handle handle, const platform::Overlapped* overlapped,
                                      std::uint32_t maxMs) {
  if (overlapped || arrivals_.empty()) {
    FakeBackend::WaitForActivity(handle, overlapped, maxMs);
    return;
  }
  // Waiting for input: it comes when the next reply arrives, or the wait ends at its limit.
  const auto untilArrival = static_cast<std::int32_t>(arrivals_.front().at - now);
  // Moves the clock instead of sleeping: a reply due in 30 ms under a limit of 100 advances it by
  // 30, one due in 300 by 100. Input already due costs no time.
  if (untilArrival > 0) now += std::min(maxMs, static_cast<std::uint32_t>(untilArrival));
}

// Parses byte by byte, and pending_ keeps an unfinished command between calls, so a frame may be
// split over several writes.
void ScriptedPrinter::Take(const std::uint8_t* bytes, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    if (pending_.empty()) {
      if (b == Enq) {
        frames.push_back({Enq});
        Answer({status});
      } else if (b == Esc) {
        pending_.push_back(b);
      } else {
        paper.push_back(static_cast<char>(b));
      }
      continue;
    }
    // After this pending_ holds at least two bytes, which makes the looks at pending_[1] below
    // valid.
    pending_.push_back(b);
    if (pending_[1] == '?' && pending_.size() == 3) {
      const std::uint8_t id = pending_[2];
      Bytes reply;
      if (id >= 0x30 && id <= 0x3F) {
        reply = pending_;  // the query comes back before the text
        const std::string& text = texts[id];
        reply.insert(reply.end(), text.begin(), text.end());
        reply.push_back(Etx);
      } else if (id >= 0x41 && id <= 0x6F) {
        reply = {registers[id]};
      }
      // A scripted reply replaces the printer's own, and can also give one to an id such as 0x40
      // that has none.
      if (replies.count(id)) reply = replies[id];
      frames.push_back(pending_);
      pending_.clear();
      // Without a reply Answer is not called, so the numbering used by replyDelays counts only
      // real answers.
      if (!reply.empty()) Answer(std::move(reply));
    } else if (pending_[1] == '(' && pending_.size() >= 4 && pending_.size() == 4u + pending_[2]) {
      // ESC ( n+1 0x00 command data...
      if (pending_.size() >= 6 && pending_[4] >= 0x41 && pending_[4] <= 0x6F) registers[pending_[4]] = pending_[5];
      // Reached once the frame has 4 + pending_[2] bytes: 1B 28 02 00 4C 00 is complete at six and
      // sets register 0x4C to 0. With longer data the register keeps the first byte.
      frames.push_back(pending_);
      pending_.clear();
    } else if (pending_[1] != '?' && pending_[1] != '(') {
      // Esc before any other byte is no known command, so both bytes go to the paper.
      paper.append(pending_.begin(), pending_.end());
      pending_.clear();
    }
  }
}

void ScriptedPrinter::Answer(Bytes reply) {
  // Counted from 1, including replies that are then dropped as Silent.
  const auto delay = replyDelays.find(++replyCount_);
  const std::uint32_t after = delay == replyDelays.end() ? replyDelayMs : delay->second;
  if (after == Silent) return;
  // The line keeps the order: a reply never overtakes a slower one before it.
  std::uint32_t at = now + after;
  // With one reply due at 1500, a later one due at 1100 is moved to 1500.
  if (!arrivals_.empty() && static_cast<std::int32_t>(arrivals_.back().at - at) > 0) at = arrivals_.back().at;
  if (byteGapMs == 0) {
    arrivals_.push_back({at, std::move(reply)});
    return;
  }
  // Each byte becomes its own arrival: three bytes from 1100 with a gap of 1 come at 1100, 1101
  // and 1102, so a read in between sees part of the reply.
  for (std::uint8_t b : reply) {
    arrivals_.push_back({at, {b}});
    at += byteGapMs;
  }
}

}  // namespace scripted_printer
