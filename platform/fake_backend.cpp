// The scripted backend of the unit tests.
#include "platform/fake_backend.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {
// Plays the devices and the clock for a test, with the outcome of requests scripted beforehand.
// Read and Write take the next scripted outcome and pass it to Issue, which files the request
// under a fresh number in the caller's Overlapped; Result and WaitForActivity then compare its
// delay with now. Waiting moves now forward instead of sleeping, so long time-outs pass at once.
// Requests and waits are counted in guard_, and past GuardLimit requests fail, so that a caller
// looping on them gets errors. The device set calls answer from usbPrinters, and many calls record
// what was asked for the test to check.
constexpr long GuardLimit = 1000000;
}

FakeBackend::Outcome FakeBackend::Outcome::Data(std::vector<std::uint8_t> bytes, std::uint32_t delayMs) {
  Outcome o;
  // Without a delay the request reports Completed as it is issued; with one it stays pending until
  // now has moved on by delayMs.
  o.start = delayMs == 0 ? RequestStart::Completed : RequestStart::Pending;
  o.data = std::move(bytes);
  o.delayMs = delayMs;
  return o;
}

FakeBackend::Outcome FakeBackend::Outcome::Refused(std::uint32_t error) {
  Outcome o;
  o.start = RequestStart::Refused;
  o.startError = error;
  return o;
}

FakeBackend::Outcome FakeBackend::Outcome::Pending(std::uint32_t delayMs) {
  Outcome o;
  o.start = RequestStart::Pending;
  o.delayMs = delayMs;
  return o;
}

// The error surfaces in Result once the request has ended, not when it is issued, unlike Refused.
FakeBackend::Outcome FakeBackend::Outcome::StateFails(RequestStart start, std::uint32_t error) {
  Outcome o;
  o.start = start;
  o.stateFails = true;
  o.stateError = error;
  return o;
}

FakeBackend::FakeBackend() {
  InstallBackend(this);
  InstallClock(this);
}

FakeBackend::~FakeBackend() {
  // This brings back the system's clock and backend, not a fake installed earlier, so the
  // lifetimes of two fakes must not overlap.
  InstallClock(nullptr);
  InstallBackend(nullptr);
}

int FakeBackend::Outstanding() const {
  // A request whose delay has passed no longer counts, even if nobody has asked for its result.
  return static_cast<int>(
      std::count_if(requests_.begin(), requests_.end(), [this](const auto& r) { return !Ended(r.second); }));
}

Handle FakeBackend::Open(const std::string& name, const OpenOptions& options) {
  Handle handle = InvalidHandle;
  // One exclusive side is enough to refuse the open, whether the earlier or the new one; two
  // shared opens of a name can coexist.
  const bool held = std::any_of(open_.begin(), open_.end(), [&](const auto& p) {
    return p.second.name == name && (p.second.exclusive || options.exclusive);
  });
  if (!unopenable.count(name) && !held) {
    handle = nextHandle_++;
    open_[handle] = Port{name, options.exclusive, portSettings, portTimeouts};
  }
  // Failed opens are recorded too, with InvalidHandle.
  opens.push_back({name, options.exclusive, handle});
  return handle;
}

void FakeBackend::Close(Handle handle) {
  open_.erase(handle);
  // The handle's requests go with it, so asking for their result afterwards fails and nothing more
  // is copied into their buffers.
  std::erase_if(requests_, [&](const auto& r) { return r.second.handle == handle; });
}

Event FakeBackend::CreateCompletionEvent() {
  if (eventFailures > 0) {
    --eventFailures;
    return InvalidEvent;
  }
  ++eventsCreated;
  return nextEvent_++;
}

void FakeBackend::CloseEvent(Event event) {
  if (event != InvalidEvent) ++eventsClosed;
}

bool FakeBackend::Ended(const Request& request) const {
  // The unsigned difference stays right when the tick counter wraps: issued at 0xFFFFFFF0 and
  // asked at 0x10, 32 ms have passed.
  return request.outcome.delayMs != Never && now - request.issuedAt >= request.outcome.delayMs;
}

StartResult FakeBackend::Issue(Handle handle, Overlapped& overlapped, Outcome outcome, std::uint8_t* buffer,
                               std::uint32_t count) {
  // An Overlapped is reused for request after request; the previous one is forgotten first, so the
  // record names at most one.
  requests_.erase(overlapped.request);
  overlapped.request = 0;
  if (!open_.count(handle) || ++guard_ > GuardLimit) return {RequestStart::Refused, 6};
  if (outcome.start == RequestStart::Refused) return {RequestStart::Refused, outcome.startError};
  overlapped.request = nextRequest_++;
  requests_[overlapped.request] = Request{handle, std::move(outcome), now, buffer, count};
  // The outcome was moved into the map above, so it must be read from there and not from the
  // parameter.
  if (requests_[overlapped.request].outcome.start == RequestStart::Pending) {
    return {RequestStart::Pending, ErrorIoPending};
  }
  return {RequestStart::Completed, 0};
}

StartResult FakeBackend::Write(Handle handle, const std::uint8_t* bytes, std::uint32_t count, Overlapped& overlapped) {
  // Recorded before the outcome is known, so refused writes show up here as well.
  written.emplace_back(bytes, bytes + count);
  Outcome outcome;
  if (!writes.empty()) {
    outcome = writes.front();
    writes.pop_front();
  }
  // A script that gives no byte count means that everything was written.
  if (!outcome.bytes) outcome.bytes = count;
  return Issue(handle, overlapped, std::move(outcome), nullptr, count);
}

StartResult FakeBackend::Read(Handle handle, std::uint8_t* buffer, std::uint32_t count, Overlapped& overlapped) {
  ++readRequests;
  Outcome outcome;
  if (!reads.empty()) {
    outcome = reads.front();
    reads.pop_front();
  }
  return Issue(handle, overlapped, std::move(outcome), buffer, count);
}

StateResult FakeBackend::Result(Handle handle, Overlapped& overlapped, bool wait) {
  auto it = requests_.find(overlapped.request);
  if (it == requests_.end() || it->second.handle != handle || ++guard_ > GuardLimit) {
    return {RequestState::Failed, 0, 6};
  }
  Request& request = it->second;
  if (!Ended(request)) {
    if (!wait) return {RequestState::Incomplete, 0, ErrorIoIncomplete};
    // Such a request would block for ever; the fake reports a failure instead of hanging the test.
    if (request.outcome.delayMs == Never) return {RequestState::Failed, 0, 6};
    // Waiting jumps to the moment the request ends: issued at 100 with a delay of 50, it leaves
    // now at 150.
    now = request.issuedAt + request.outcome.delayMs;
  }
  if (request.outcome.stateFails) return {RequestState::Failed, 0, request.outcome.stateError};
  // For a read, a scripted byte count is reported without filling the buffer.
  if (request.outcome.bytes) return {RequestState::Complete, *request.outcome.bytes, 0};
  // Data beyond the requested count is lost, not kept for the next read: 10 scripted bytes against
  // a request for 4 deliver 4.
  const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(request.outcome.data.size(), request.count));
  // The copy happens when the result is first asked for, so the buffer must still be valid then.
  // Asking again returns the same count but leaves the buffer alone, as its owner may have changed
  // it.
  if (!request.delivered && n != 0) std::memcpy(request.buffer, request.outcome.data.data(), n);
  request.delivered = true;
  return {RequestState::Complete, n, 0};
}

void FakeBackend::WaitForActivity(Handle handle, const Overlapped* overlapped, std::uint32_t maxMs) {
  ++guard_;
  // Scripted reads stand for input on its way: it arrives on the next tick. With nothing
  // scripted the port stays silent for the whole wait.
  std::uint32_t step = (maxMs == Infinite || (!overlapped && !reads.empty())) ? std::min<std::uint32_t>(maxMs, 1)
                                                                              : maxMs;
  if (overlapped) {
    auto it = requests_.find(overlapped->request);
    if (it != requests_.end() && it->second.handle == handle) {
      const Request& request = it->second;
      if (Ended(request)) return;
      if (request.outcome.delayMs != Never) {
        // The wait stops where the request ends: with a delay of 50 issued at 100 and now at 130,
        // a wait of 1000 moves on by 20. The Ended check above keeps this subtraction from
        // wrapping.
        step = std::min(step, request.outcome.delayMs - (now - request.issuedAt));
      }
    }
  }
  now += step;
}

void FakeBackend::Cancel(Handle handle, Overlapped& overlapped) {
  auto it = requests_.find(overlapped.request);
  // A request already forgotten is not counted as a cancel; one that has ended but is still on
  // file is.
  if (it == requests_.end() || it->second.handle != handle) return;
  ++cancels;
  requests_.erase(it);
  overlapped.request = 0;
}

bool FakeBackend::GetSerialSettings(Handle handle, SerialSettings& settings) {
  auto it = open_.find(handle);
  if (it == open_.end()) return false;
  // Reads are numbered from 1 across all open handles, so a 2 in failingSettingsReads fails the
  // second one.
  if (failingSettingsReads.count(++settingsReads)) return false;
  settings = it->second.settings;
  return true;
}

bool FakeBackend::SetSerialSettings(Handle handle, const SerialSettings& settings) {
  auto it = open_.find(handle);
  if (it == open_.end()) return false;
  // The attempt is recorded even when it is set to fail; the port then keeps its old settings.
  settingsWritten.push_back(settings);
  if (settingsWriteFails) return false;
  it->second.settings = settings;
  return true;
}

bool FakeBackend::GetSerialTimeouts(Handle handle, SerialTimeouts& timeouts) {
  auto it = open_.find(handle);
  if (it == open_.end() || timeoutsReadFails) return false;
  timeouts = it->second.timeouts;
  return true;
}

bool FakeBackend::SetSerialTimeouts(Handle handle, const SerialTimeouts& timeouts) {
  auto it = open_.find(handle);
  if (it == open_.end()) return false;
  timeoutsWritten.push_back(timeouts);
  if (timeoutsWriteFails) return false;
  it->second.timeouts = timeouts;
  return true;
}

bool FakeBackend::SetModemLine(Handle handle, ModemLine line, bool on) {
  if (!open_.count(handle) || !hasModemLines) return false;
  modemLinesSet.emplace_back(line, on);
  return true;
}

DeviceSet FakeBackend::OpenDeviceSet(DeviceClass) {
  if (deviceSetFails) return InvalidDeviceSet;
  ++setsOpened;
  sets_.insert(nextSet_);
  return nextSet_++;
}

bool FakeBackend::EnumDeviceInterface(DeviceSet set, std::uint32_t index, DeviceInterface& iface) {
  if (!sets_.count(set) || index >= usbPrinters.size()) return false;
  iface.index = index;
  return true;
}

std::uint32_t FakeBackend::DeviceInterfaceDetailSize(DeviceSet set, const DeviceInterface& iface) {
  if (!sets_.count(set) || iface.index >= usbPrinters.size()) return 0;
  const UsbInterface& p = usbPrinters[iface.index];
  // A scripted reportedSize replaces the true size, so a test can make the two disagree.
  return p.reportedSize ? *p.reportedSize : static_cast<std::uint32_t>(p.path.size() + 1);
}

bool FakeBackend::GetDeviceInterfaceDetail(DeviceSet set, const DeviceInterface& iface, char* path, std::uint32_t size,
                                           DeviceInfo& info) {
  if (!sets_.count(set) || iface.index >= usbPrinters.size()) return false;
  const UsbInterface& p = usbPrinters[iface.index];
  if (p.detailFails || !path || p.path.size() + 1 > size) return false;
  std::memcpy(path, p.path.c_str(), p.path.size() + 1);
  // This index is what GetDeviceProperty looks the device up by, so the detail has to be read
  // first.
  info.device = iface.index;
  return true;
}

bool FakeBackend::GetDeviceProperty(DeviceSet set, const DeviceInfo& info, DeviceProperty property, char* buffer,
                                    std::uint32_t size) {
  if (!sets_.count(set) || info.device >= usbPrinters.size()) return false;
  const UsbInterface& p = usbPrinters[info.device];
  const auto& value = property == DeviceProperty::Driver ? p.driver : p.location;
  // A missing property and a buffer too small for the value with its NUL both give false, and the
  // buffer stays untouched.
  if (!value || !buffer || value->size() + 1 > size) return false;
  std::memcpy(buffer, value->c_str(), value->size() + 1);
  return true;
}

void FakeBackend::DestroyDeviceSet(DeviceSet set) {
  // Destroying an unknown set, or one set twice, adds nothing, so setsDestroyed equals setsOpened
  // once every opened set is gone.
  if (sets_.erase(set)) ++setsDestroyed;
}

}  // namespace platform
