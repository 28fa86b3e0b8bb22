// Interrupts on Windows: a console control handler (Ctrl-C, Ctrl-Break, closing the console) and a
// thread that waits for the cancel event a parent process may have given (see cancel_event.h).
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>

#include "platform/interrupts.h"
#include "platform/win32/cancel_event.h"

namespace platform {
namespace {

void (*volatile interruptCallback)() = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (void (*callback)() = interruptCallback) callback();
  return TRUE;
}

// Each time the parent sets the event is one Ctrl-C: the event is reset for the next.
DWORD WINAPI WatchCancelEvent(void* stopEvent) {
  const HANDLE events[] = {InheritedCancelEvent(), static_cast<HANDLE>(stopEvent)};
  while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) {
    ResetEvent(events[0]);
    if (void (*callback)() = interruptCallback) callback();
  }
  return 0;
}

}  // namespace

HANDLE InheritedCancelEvent() {
  static const HANDLE event = [] {
    wchar_t value[32] = {};
    const DWORD length = GetEnvironmentVariableW(CancelEventVariable, value, 32);
    if (length == 0 || length >= 32) return HANDLE(nullptr);
    // Not for a program this one starts: it gets an event of its own.
    SetEnvironmentVariableW(CancelEventVariable, nullptr);
    wchar_t* end = nullptr;
    const unsigned long long number = std::wcstoull(value, &end, 10);
    if (*end != L'\0' || number == 0) return HANDLE(nullptr);
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
    // Only an event this process holds; anything else the variable names is ignored.
    return WaitForSingleObject(handle, 0) == WAIT_FAILED ? HANDLE(nullptr) : handle;
  }();
  return event;
}

struct InterruptHandler::Saved {
  HANDLE stop = nullptr;
  HANDLE watcher = nullptr;
};

InterruptHandler::InterruptHandler(void (*onInterrupt)()) : saved_(std::make_unique<Saved>()) {
  interruptCallback = onInterrupt;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  if (!InheritedCancelEvent()) return;
  saved_->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (saved_->stop) saved_->watcher = CreateThread(nullptr, 0, WatchCancelEvent, saved_->stop, 0, nullptr);
}

InterruptHandler::~InterruptHandler() {
  if (saved_->watcher) {
    SetEvent(saved_->stop);
    WaitForSingleObject(saved_->watcher, INFINITE);
    CloseHandle(saved_->watcher);
  }
  if (saved_->stop) CloseHandle(saved_->stop);
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  interruptCallback = nullptr;
}

struct DevicesReleasedOnEnd::Saved {};

DevicesReleasedOnEnd::DevicesReleasedOnEnd() = default;
DevicesReleasedOnEnd::~DevicesReleasedOnEnd() = default;

}  // namespace platform
