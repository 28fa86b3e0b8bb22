// Child processes on Windows: CreateProcessW with the child's output on anonymous pipes, one reader
// thread per pipe (anonymous pipes cannot be waited on), an inherited event as the cancel, and
// WaitForSingleObject for the end. TerminateProcess only when a child is dropped still running.
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <thread>

#include "platform/child_process.h"
#include "platform/win32/cancel_event.h"
#include "platform/win32/utf16_text.h"
#include "platform/win32/win32_errors.h"

namespace platform {
namespace {

// One lock and one wake-up for every child's streams, so a wait can cover all of them.
std::mutex outputLock;
std::condition_variable outputArrived;

// A pipe from the child and the thread that empties it into buffer.
struct Pipe {
  HANDLE read = nullptr;
  std::thread reader;
  std::string buffer;  // guarded by outputLock
  bool ended = false;  // guarded by outputLock: the pipe has no writer any more
  bool closed = true;  // Read has given its end (only the owner's thread)

  void StartReader() {
    closed = false;
    reader = std::thread([this] {
      char chunk[4096];
      for (;;) {
        DWORD got = 0;
        const bool ok = ReadFile(read, chunk, sizeof chunk, &got, nullptr) != 0;
        const std::lock_guard<std::mutex> lock(outputLock);
        if (ok) {
          buffer.append(chunk, got);
        } else {
          ended = true;
        }
        outputArrived.notify_all();
        if (!ok) return;
      }
    });
  }

  bool Ready() const { return !closed && (!buffer.empty() || ended); }

  void Close() {
    if (reader.joinable()) reader.join();
    if (read) CloseHandle(read);
    read = nullptr;
    closed = true;
  }
};

// The usual rules by which a C runtime splits its command line back into argv: quotes around an
// argument with blanks or quotes, a backslash before a quote, and doubled backslashes before those.
std::wstring QuotedArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// This process's environment with the child's cancel event named in it (and no one else's).
std::wstring ChildEnvironment(HANDLE cancelEvent) {
  std::wstring block;
  const std::wstring own = std::wstring(CancelEventVariable) + L"=";
  if (wchar_t* strings = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
      if (std::wcsncmp(entry, own.c_str(), own.size()) == 0) continue;
      block.append(entry);
      block.push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
  }
  block += own + std::to_wstring(reinterpret_cast<std::uintptr_t>(cancelEvent));
  block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

void CloseIfOpen(HANDLE& handle) {
  if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

std::string LastErrorText() {
  FailWithLastError();
  return std::strerror(errno);
}

}  // namespace

struct ChildProcess::State {
  HANDLE process = nullptr;
  HANDLE cancel = nullptr;
  Pipe out, err;

  Pipe& Of(ChildStream stream) { return stream == ChildStream::Out ? out : err; }
};

ChildProcess::ChildProcess() : state_(std::make_unique<State>()) {}

ChildProcess::~ChildProcess() {
  if (!state_) return;
  if (state_->process) {
    TerminateProcess(state_->process, 1);
    WaitForSingleObject(state_->process, INFINITE);
    CloseIfOpen(state_->process);
  }
  // The child has ended, so its pipes have no writer and the readers end.
  state_->out.Close();
  state_->err.Close();
  CloseIfOpen(state_->cancel);
}

ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

// The child's ends are inheritable only from their creation to CreateProcessW, and children are
// started from one thread, so each child inherits its own pipes and event and no other child's.
bool ChildProcess::Start(const std::vector<std::string>& arguments, std::string& error, ChildInterrupts interrupts) {
  // The child takes its arguments back as UTF-8 from the UTF-16 command line (platform/command_arguments.h).
  std::wstring commandLine, program;
  for (const std::string& argument : arguments) {
    std::wstring wide;
    if (!WideFromUtf8(argument, wide, InvalidText::Refuse)) {
      error = "an argument is not valid UTF-8";
      return false;
    }
    if (&argument == &arguments.front()) program = wide;
    if (!commandLine.empty()) commandLine.push_back(L' ');
    commandLine += QuotedArgument(wide);
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outWrite = nullptr, errWrite = nullptr, input = nullptr;
  State& s = *state_;
  const auto fail = [&] {
    error = LastErrorText();
    CloseIfOpen(outWrite);
    CloseIfOpen(errWrite);
    CloseIfOpen(input);
    CloseIfOpen(s.out.read);
    CloseIfOpen(s.err.read);
    CloseIfOpen(s.cancel);
    return false;
  };
  if (!CreatePipe(&s.out.read, &outWrite, &inherited, 0) || !CreatePipe(&s.err.read, &errWrite, &inherited, 0))
    return fail();
  SetHandleInformation(s.out.read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(s.err.read, HANDLE_FLAG_INHERIT, 0);
  input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return fail();
  s.cancel = CreateEventW(&inherited, TRUE, FALSE, nullptr);
  if (!s.cancel) return fail();

  std::wstring environment = ChildEnvironment(s.cancel);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION created{};
  // A process group of its own has the console's Ctrl-C turned off: only the cancel event reaches it.
  const DWORD group = interrupts == ChildInterrupts::ParentOnly ? CREATE_NEW_PROCESS_GROUP : 0;
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | group,
                      environment.data(), nullptr, &startup, &created)) {
    return fail();
  }
  CloseHandle(created.hThread);
  s.process = created.hProcess;
  // The child holds the writing ends now: each pipe ends when the child does.
  CloseIfOpen(outWrite);
  CloseIfOpen(errWrite);
  CloseIfOpen(input);
  SetHandleInformation(s.cancel, HANDLE_FLAG_INHERIT, 0);
  s.out.StartReader();
  s.err.StartReader();
  return true;
}

bool ChildProcess::Open(ChildStream stream) const { return !state_->Of(stream).closed; }

bool ChildProcess::Read(ChildStream stream, std::string& buffer) {
  Pipe& pipe = state_->Of(stream);
  if (pipe.closed) return false;
  {
    std::unique_lock<std::mutex> lock(outputLock);
    outputArrived.wait(lock, [&] { return !pipe.buffer.empty() || pipe.ended; });
    if (!pipe.buffer.empty()) {
      buffer += pipe.buffer;
      pipe.buffer.clear();
      return true;
    }
  }
  pipe.Close();
  return false;
}

void ChildProcess::Interrupt() {
  if (state_->process && state_->cancel) SetEvent(state_->cancel);
}

ChildEnd ChildProcess::Wait() {
  WaitForSingleObject(state_->process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(state_->process, &code);
  CloseIfOpen(state_->process);
  return {true, static_cast<int>(code)};
}

bool WaitForOutput(const std::vector<ChildProcess*>& children, int timeoutMs,
                   std::vector<std::pair<std::size_t, ChildStream>>& ready) {
  const auto collect = [&] {
    ready.clear();
    for (std::size_t i = 0; i < children.size(); ++i) {
      for (const ChildStream stream : {ChildStream::Out, ChildStream::Err}) {
        if (children[i]->state_->Of(stream).Ready()) ready.emplace_back(i, stream);
      }
    }
    return !ready.empty();
  };
  std::unique_lock<std::mutex> lock(outputLock);
  outputArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), collect);
  return true;
}

std::string OwnProgramPath() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  std::string text;
  Utf8FromWide(path, text, InvalidText::Refuse);
  return text;
}

}  // namespace platform
