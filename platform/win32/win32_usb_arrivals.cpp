// USB printer arrivals on Windows: a message-only window, on a thread of its own, registered for the
// USB printer interface class; its window procedure counts each arrival and removal.
#include <windows.h>
// After windows.h, which it needs.
#include <dbt.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/usb_arrivals.h"
#include "platform/win32/device_notification.h"

namespace platform {

struct UsbPrinterArrivals::State {
  std::thread thread;
  std::atomic<int> changes{0};
  std::mutex mutex;
  std::condition_variable ready;
  bool started = false, registered = false;
  HWND window = nullptr;
};

namespace {

constexpr wchar_t ClassName[] = L"kv5300 USB printer arrivals";

LRESULT CALLBACK ArrivalsProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* changes = reinterpret_cast<std::atomic<int>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_DEVICECHANGE:
      if (changes && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) ++*changes;
      return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

UsbPrinterArrivals::UsbPrinterArrivals() : state_(std::make_unique<State>()) {}
UsbPrinterArrivals::~UsbPrinterArrivals() { Stop(); }

bool UsbPrinterArrivals::Start() {
  Stop();
  State& state = *state_;
  state.started = false;
  state.registered = false;
  state.thread = std::thread([&state] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ArrivalsProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = ClassName;
    // A second station object in the process finds the class there already.
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(0, ClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                                  nullptr);
    DeviceNotification notification;
    bool registered = false;
    if (window) {
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state.changes));
      registered = notification.Register(window);
    }
    {
      const std::lock_guard<std::mutex> lock(state.mutex);
      state.window = window;
      state.registered = registered;
      state.started = true;
    }
    state.ready.notify_one();
    if (!registered) {
      if (window) DestroyWindow(window);
      return;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    notification.Unregister();
  });
  std::unique_lock<std::mutex> lock(state.mutex);
  state.ready.wait(lock, [&state] { return state.started; });
  const bool registered = state.registered;
  lock.unlock();
  if (!registered) {
    state.thread.join();
    state.window = nullptr;
  }
  return registered;
}

void UsbPrinterArrivals::Stop() {
  State& state = *state_;
  if (!state.thread.joinable()) return;
  if (state.window) PostMessageW(state.window, WM_CLOSE, 0, 0);
  state.thread.join();
  state.window = nullptr;
}

int UsbPrinterArrivals::Take() { return state_->changes.exchange(0); }

}  // namespace platform
