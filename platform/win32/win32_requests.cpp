// Handles, events and requests of the Win32 backend. Each request has an OVERLAPPED of the backend's
// own, kept until the request has ended; one that is abandoned is cancelled (CancelIoEx) and waited
// for, so nothing of it is outstanding when the caller reuses its buffer.
#include <algorithm>

#include "platform/port_names.h"
#include "platform/win32/utf16_text.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_errors.h"

namespace platform {

Win32OpenArguments OpenArgumentsFor(const OpenOptions& options) {
  if (options.exclusive) return {0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED};
  return {FILE_SHARE_READ, OPEN_ALWAYS, FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL};
}

Handle Win32Backend::Open(const std::string& name, const OpenOptions& options) {
  const std::string path = ResolveDeviceName(name);
  const Win32OpenArguments arguments = OpenArgumentsFor(options);
  // A --port path may name any file, so it is UTF-8 like every other path.
  std::wstring widePath;
  if (!WideFromUtf8(path, widePath, InvalidText::Refuse)) return InvalidHandle;
  HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE, arguments.shareMode, nullptr,
                            arguments.creation, arguments.flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    FailWithLastError();
    return InvalidHandle;
  }
  // Only serial ports keep input for a later reader; other devices refuse the purge and lose nothing.
  if (options.discardInput) PurgeComm(file, PURGE_RXCLEAR);
  const std::lock_guard lock(mutex_);
  const Handle handle = nextHandle_++;
  files_[handle] = file;
  return handle;
}

void Win32Backend::Close(Handle handle) {
  const std::lock_guard lock(mutex_);
  auto it = files_.find(handle);
  if (it == files_.end()) return;
  for (auto r = requests_.begin(); r != requests_.end();) {
    if (r->second->file == it->second) {
      Finish(*r->second);
      r = requests_.erase(r);
    } else {
      ++r;
    }
  }
  CloseHandle(it->second);
  files_.erase(it);
}

Event Win32Backend::CreateCompletionEvent() {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) {
    FailWithLastError();
    return InvalidEvent;
  }
  const std::lock_guard lock(mutex_);
  const Event id = nextEvent_++;
  events_[id] = event;
  return id;
}

void Win32Backend::CloseEvent(Event event) {
  const std::lock_guard lock(mutex_);
  auto it = events_.find(event);
  if (it == events_.end()) return;
  CloseHandle(it->second);
  events_.erase(it);
}

HANDLE Win32Backend::FileOf(Handle handle) {
  auto it = files_.find(handle);
  return it == files_.end() ? INVALID_HANDLE_VALUE : it->second;
}

HANDLE Win32Backend::EventOf(Event event) {
  auto it = events_.find(event);
  return it == events_.end() ? nullptr : it->second;
}

Win32Backend::Request* Win32Backend::FindRequest(Handle handle, const Overlapped& overlapped) {
  auto it = requests_.find(overlapped.request);
  if (it == requests_.end() || it->second->file != FileOf(handle)) return nullptr;
  return it->second.get();
}

void Win32Backend::Finish(Request& request) {
  if (request.ended) return;
  DWORD bytes = 0;
  CancelIoEx(request.file, &request.overlapped);
  GetOverlappedResult(request.file, &request.overlapped, &bytes, TRUE);
  request.ended = true;
}

Win32Backend::Request* Win32Backend::NewRequest(Handle handle, Overlapped& overlapped) {
  const HANDLE file = FileOf(handle);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (auto old = requests_.find(overlapped.request); old != requests_.end()) {
    Finish(*old->second);
    requests_.erase(old);
  }
  auto request = std::make_unique<Request>();
  request->file = file;
  // The system resets the event when the request starts and sets it when the request ends.
  request->overlapped.hEvent = EventOf(overlapped.event);
  overlapped.request = nextRequest_++;
  Request* made = request.get();
  requests_[overlapped.request] = std::move(request);
  return made;
}

StartResult Win32Backend::Started(BOOL issued, DWORD error, Overlapped& overlapped) {
  if (issued) return {RequestStart::Completed, 0};
  if (error == ERROR_IO_PENDING) return {RequestStart::Pending, ErrorIoPending};
  requests_.erase(overlapped.request);
  overlapped.request = 0;
  return {RequestStart::Refused, error};
}

StartResult Win32Backend::Write(Handle handle, const std::uint8_t* bytes, std::uint32_t count, Overlapped& overlapped) {
  const std::lock_guard lock(mutex_);
  Request* request = NewRequest(handle, overlapped);
  if (!request) return {RequestStart::Refused, ERROR_INVALID_HANDLE};
  request->isWrite = true;
  const BOOL issued = WriteFile(request->file, bytes, count, nullptr, &request->overlapped);
  return Started(issued, issued ? 0 : GetLastError(), overlapped);
}

StartResult Win32Backend::Read(Handle handle, std::uint8_t* buffer, std::uint32_t count, Overlapped& overlapped) {
  const std::lock_guard lock(mutex_);
  Request* request = NewRequest(handle, overlapped);
  if (!request) return {RequestStart::Refused, ERROR_INVALID_HANDLE};
  const BOOL issued = ReadFile(request->file, buffer, count, nullptr, &request->overlapped);
  return Started(issued, issued ? 0 : GetLastError(), overlapped);
}

StateResult Win32Backend::Result(Handle handle, Overlapped& overlapped, bool wait) {
  std::unique_lock lock(mutex_);
  Request* request = FindRequest(handle, overlapped);
  if (!request) return {RequestState::Failed, 0, ERROR_INVALID_PARAMETER};
  lock.unlock();
  DWORD bytes = 0;
  if (GetOverlappedResult(request->file, &request->overlapped, &bytes, wait ? TRUE : FALSE)) {
    request->ended = true;
    return {RequestState::Complete, bytes, 0};
  }
  const DWORD error = GetLastError();
  if (error == ERROR_IO_INCOMPLETE) return {RequestState::Incomplete, 0, ErrorIoIncomplete};
  request->ended = true;
  return {RequestState::Failed, bytes, error};
}

void Win32Backend::WaitForActivity(Handle handle, const Overlapped* overlapped, std::uint32_t maxMs) {
  std::unique_lock lock(mutex_);
  Request* request = overlapped ? FindRequest(handle, *overlapped) : nullptr;
  if (request && request->ended) return;
  const HANDLE event = request ? request->overlapped.hEvent : nullptr;
  lock.unlock();
  // Without a request there is nothing to wait on: the next tick.
  if (event == nullptr) {
    Sleep(std::min<std::uint32_t>(maxMs, 1));
    return;
  }
  WaitForSingleObject(event, maxMs == Infinite ? INFINITE : maxMs);
}

void Win32Backend::Cancel(Handle handle, Overlapped& overlapped) {
  const std::lock_guard lock(mutex_);
  Request* request = FindRequest(handle, overlapped);
  if (!request) return;
  const bool outstandingWrite = request->isWrite && !request->ended;
  Finish(*request);
  // What a cancelled write left in the port's queue goes too, so it cannot reach the printer in the
  // middle of a later command. Devices other than serial ports refuse the purge.
  if (outstandingWrite) PurgeComm(request->file, PURGE_TXCLEAR);
  requests_.erase(overlapped.request);
  overlapped.request = 0;
}

DeviceBackend& SystemBackend() {
  // Never destroyed: objects that are themselves destroyed at exit (the library's session) may still
  // close their devices then.
  static Win32Backend& win32 = *new Win32Backend;
  return win32;
}

}  // namespace platform
