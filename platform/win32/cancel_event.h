// The event by which a parent process cancels a child's run on Windows, where no signal reaches one
// process alone: the parent makes it inheritable, names its handle in the child's environment
// (KV5300_CANCEL_EVENT, the handle's number) and sets it; the child's InterruptHandler takes it as a
// Ctrl-C.
#pragma once

#include <windows.h>

namespace platform {

inline constexpr wchar_t CancelEventVariable[] = L"KV5300_CANCEL_EVENT";

// The event this process was given by its parent; nullptr when none.
HANDLE InheritedCancelEvent();

}  // namespace platform
