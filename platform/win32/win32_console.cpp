// The standard streams and console on Windows: GetConsoleMode tells a console from a file, pipe or
// NUL (which the C runtime's isatty takes for a terminal), ReadFile reads stdin unchanged, and the
// console's input mode without ENABLE_ECHO_INPUT hides a secret.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/console.h"
#include "platform/win32/win32_errors.h"

namespace platform {
namespace {

HANDLE StandardHandle(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input: return GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::Output: return GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::Error: break;
  }
  return GetStdHandle(STD_ERROR_HANDLE);
}

// The console's input mode before echo went off, for the control handler. The console keeps its mode
// after this program ends, so an end by Ctrl-C must put it back.
DWORD savedMode = 0;
volatile LONG echoOff = 0;

BOOL WINAPI RestoreOnControl(DWORD) {
  if (InterlockedExchange(&echoOff, 0)) SetConsoleMode(StandardHandle(StandardStream::Input), savedMode);
  // The next handler (by default the one that ends the program) goes on.
  return FALSE;
}

}  // namespace

void WriteStandardStreamsAsBytes() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool IsTerminal(StandardStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(StandardHandle(stream), &mode) != 0;
}

long ReadStandardInput(char* buffer, std::size_t size) {
  DWORD got = 0;
  if (ReadFile(StandardHandle(StandardStream::Input), buffer, static_cast<DWORD>(size), &got, nullptr)) {
    return static_cast<long>(got);
  }
  // The writer has gone: the end of the input, as a pipe's end reads on POSIX.
  if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
  FailWithLastError();
  return -1;
}

struct EchoOff::Saved {
  bool active = false;
};

EchoOff::EchoOff() : saved_(std::make_unique<Saved>()) {
  const HANDLE input = StandardHandle(StandardStream::Input);
  if (!GetConsoleMode(input, &savedMode)) return;
  SetConsoleCtrlHandler(RestoreOnControl, TRUE);
  InterlockedExchange(&echoOff, 1);
  // Line input stays on: the line still ends on Enter.
  if (!SetConsoleMode(input, (savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT)) {
    InterlockedExchange(&echoOff, 0);
    SetConsoleCtrlHandler(RestoreOnControl, FALSE);
    return;
  }
  saved_->active = true;
}

EchoOff::~EchoOff() {
  if (!saved_->active) return;
  if (InterlockedExchange(&echoOff, 0)) SetConsoleMode(StandardHandle(StandardStream::Input), savedMode);
  SetConsoleCtrlHandler(RestoreOnControl, FALSE);
  // The Enter that ended the line was not echoed either; POSIX shows it (ECHONL).
  DWORD written = 0;
  WriteFile(StandardHandle(StandardStream::Error), "\r\n", 2, &written, nullptr);
}

}  // namespace platform
