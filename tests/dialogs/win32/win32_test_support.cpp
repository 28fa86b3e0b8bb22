// The Win32 dialog tests' helpers; the PNG writer stores the image uncompressed (deflate's stored
// blocks), which every viewer reads.
#include "tests/dialogs/win32/win32_test_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "platform/win32/utf16_text.h"

namespace win32_testing {
namespace {

// Reads at most 1023 UTF-16 units, the buffer less its terminator, so a longer text is cut. A
// failed call and an empty text both give length 0 and so an empty range.
std::string WindowText(HWND window) {
  wchar_t text[1024] = {};
  const int length = GetWindowTextW(window, text, 1024);
  return platform::ShownUtf8({text, static_cast<size_t>(length)});
}

// The buffer starts zeroed, so a window that is gone by now gives an empty name, which matches
// none of the classes compared here.
std::string ClassName(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// The reflected CRC-32 that PNG uses, one bit at a time. Inverting on entry and on return lets an
// earlier result be passed as crc to continue over more data.
std::uint32_t Crc32(const std::uint8_t* data, size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Most significant byte first: 0x01020304 goes out as 01 02 03 04.
void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts the body alone while the CRC covers kind and body, hence the joined copy. kind
// must have at least four characters; an empty body still makes a 12-byte chunk.
void PutChunk(std::vector<std::uint8_t>& out, const char* kind, const std::vector<std::uint8_t>& body) {
  PutBig32(out, static_cast<std::uint32_t>(body.size()));
  std::vector<std::uint8_t> typed(kind, kind + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PutBig32(out, Crc32(typed.data(), typed.size()));
}

// RGB rows top-down as a PNG file.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb) {
  // Each row is led by its filter byte, so an image 2 wide and 1 high gives 1 + 2 * 3 = 7 bytes.
  std::vector<std::uint8_t> raw;
  const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(width) * 3;
  for (std::ptrdiff_t y = 0; y < height; ++y) {
    raw.push_back(0);  // no row filter
    raw.insert(raw.end(), rgb.begin() + y * row, rgb.begin() + (y + 1) * row);
  }
  std::vector<std::uint8_t> zlib = {0x78, 0x01};
  // A stored block's length has 16 bits, so 70000 bytes become blocks of 65535 and 4465. The at ==
  // 0 test lets empty input through once, because the stream needs a final block even then.
  for (size_t at = 0; at < raw.size() || at == 0;) {
    const size_t size = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + size == raw.size();
    // Bit 0 marks the last block and the zero type bits mean stored; the rest of the byte is
    // padding, so the length starts on a byte boundary.
    zlib.push_back(last ? 1 : 0);
    zlib.push_back(static_cast<std::uint8_t>(size & 0xFF));
    zlib.push_back(static_cast<std::uint8_t>(size >> 8));
    // The length is repeated as its complement, which decoders check.
    zlib.push_back(static_cast<std::uint8_t>(~size & 0xFF));
    zlib.push_back(static_cast<std::uint8_t>((~size >> 8) & 0xFF));
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                raw.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
    if (last) break;
  }
  // Adler-32 runs over the uncompressed rows, not over the block headers, and closes the zlib
  // stream. A single zero byte leaves a = 1 and b = 1, stored as 00 01 00 01.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBig32(zlib, (b << 16) | a);

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBig32(header, static_cast<std::uint32_t>(width));
  PutBig32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, not interlaced
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", zlib);
  PutChunk(png, "IEND", {});
  return png;
}

// The build's screenshots folder; a Linux path from the build is one of wine's Z: drive.
std::filesystem::path ScreenshotFolder() {
  std::string bin = KV5300_BIN_DIR;
  if (!bin.empty() && bin.front() == '/') bin = "Z:" + bin;
  return std::filesystem::path(bin).parent_path() / "screenshots";
}

}  // namespace

bool HasDisplay() {
  // The probe is made once per process and its answer kept; without WS_VISIBLE it never appears on
  // the screen.
  static const bool has = [] {
    HWND probe = CreateWindowExW(0, L"STATIC", L"probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr) return false;
    DestroyWindow(probe);
    return true;
  }();
  return has;
}

int RunOpen(TestDialog& dialog, const std::function<void()>& body) {
  constexpr std::uint32_t RunBody = dialogs::WmUser + 0x3123;
  // body is captured by reference, which holds because DoModal below does not return before the
  // modal loop has run it.
  dialog.Commands().OnMessage(RunBody, [&dialog, &body](dialogs::WParam, dialogs::LParam) {
    // The dialog manager shows a modal dialog once its queue runs dry, which a test's loop never lets
    // happen: shown here as it would be then.
    HWND window = static_cast<HWND>(dialog.Window());
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    body();
    // EndDialog hides the window: one that is still shown was not ended by the body.
    if (dialog.Window() != nullptr && IsWindowVisible(window)) dialog.EndDialog(-2);
  });
  // Posted as the window opens, so it runs from the dialog's own loop.
  dialog.onOpen = [&dialog] { dialog.Handle().Post(RunBody, 0, 0); };
  return dialog.DoModal();
}

// The condition is tested before the first message and after each one, so whatever follows the
// message that fulfils it stays queued. The limit is looked at only between drains of the queue.
bool PumpUntil(void* dialog, const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // True means the dialog manager has already handled the message, a Tab or Enter for
      // instance; dispatching it as well would handle it twice.
      if (dialog == nullptr || !IsDialogMessageW(static_cast<HWND>(dialog), &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      if (condition()) return true;
    }
    // Wakes for new input or after 5 ms, so a condition that another thread fulfils without a
    // message is noticed too.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return true;
}

// GetFocus sees only the calling thread's windows, so call this on the dialog's thread. The keys
// are posted and take effect once messages are pumped.
void PressKey(void* dialog, unsigned key) {
  HWND focus = GetFocus();
  if (focus == nullptr) focus = static_cast<HWND>(dialog);
  const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  // Repeat count 1 in the low word, the scan code from bit 16: Tab, scan code 0x0F, gives
  // 0x000F0001. The key-up adds bits 30 and 31, was down and now released: 0xC00F0001.
  PostMessageW(focus, WM_KEYDOWN, key, 1 | (scan << 16));
  PostMessageW(focus, WM_KEYUP, key, 1 | (scan << 16) | (1u << 30) | (1u << 31));
}

BoxWatcher::BoxWatcher(DWORD thread, HWND besides, std::function<void(HWND)> act)
    : thread_([this, thread, besides, act = std::move(act)] {
        HWND box = nullptr;
        struct Search {
          HWND besides;
          HWND found;
        };
        const bool shown = testing_support::WaitUntil(
            [&] {
              // Ends the wait early when the destructor asks; the test after the wait then keeps
              // act from running.
              if (stop_) return true;
              Search search{besides, nullptr};
              EnumThreadWindows(
                  thread,
                  [](HWND window, LPARAM parameter) -> BOOL {
                    auto* s = reinterpret_cast<Search*>(parameter);
                    if (window == s->besides || !IsWindowVisible(window) || ClassName(window) != "#32770") return TRUE;
                    s->found = window;
                    return FALSE;
                  },
                  reinterpret_cast<LPARAM>(&search));
              box = search.found;
              return box != nullptr;
            },
            std::chrono::seconds(30));
        if (!shown || stop_ || box == nullptr) return;
        // Set before act runs, so Found() says that a box was seen, not that act is done with it.
        found_ = true;
        act(box);
      }) {}

// The join also waits for a running act, so act must be able to finish without the destroying
// thread.
BoxWatcher::~BoxWatcher() {
  stop_ = true;
  thread_.join();
}

BoxContents ReadBox(HWND box) {
  BoxContents contents;
  contents.caption = WindowText(box);
  contents.owner = GetWindow(box, GW_OWNER);
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    const std::string kind = ClassName(child);
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    // Window class names ignore case. The icon control is a Static as well and is tested before
    // the plain ones, or it would be listed among the texts.
    if (_stricmp(kind.c_str(), "Button") == 0) {
      contents.buttons.push_back(WindowText(child));
    } else if (_stricmp(kind.c_str(), "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
      contents.icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    } else if (_stricmp(kind.c_str(), "Static") == 0) {
      contents.texts.push_back(WindowText(child));
    }
  }
  return contents;
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  // GetGUIThreadInfo fails unless the size is set; unlike GetFocus it can look into another
  // thread.
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

std::string SaveScreenshot(HWND window, const std::string& name) {
  // Painted through before the copy, also when the window belongs to another thread.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return {};
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return {};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // Copied from the window's own surface, children and frame included: wine's PrintWindow draws only
  // the dialog's background, none of its controls.
  HDC source = GetWindowDC(window);
  const bool printed = bitmap != nullptr && source != nullptr &&
                       BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
  if (source != nullptr) ReleaseDC(window, source);
  // GDI may batch its drawing; the flush completes the copy before the pixels are read directly
  // through bits.
  GdiFlush();
  std::vector<std::uint8_t> rgb;
  if (printed) {
    const auto* pixels = static_cast<const std::uint8_t*>(bits);
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(width) * height;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
      // The surface stores blue, green, red and an unused byte: 10 20 30 00 becomes 30 20 10. Rows
      // of 32-bit pixels have no padding, so one index runs through the whole image.
      rgb.insert(rgb.end(), {pixels[i * 4 + 2], pixels[i * 4 + 1], pixels[i * 4]});
    }
  }
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first. The pixels belong to the bitmap and have been copied by now.
  SelectObject(memory, old);
  if (bitmap != nullptr) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!printed) return {};

  const std::filesystem::path folder = ScreenshotFolder();
  std::error_code error;
  // A failure here is not reported on its own; the file then cannot be opened and the result is
  // empty.
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path path = folder / (name + ".png");
  const std::vector<std::uint8_t> png = EncodePng(width, height, rgb);
  FILE* file = _wfopen(path.wstring().c_str(), L"wb");
  if (file == nullptr) return {};
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // fclose comes first in the condition so that it runs even after a short write, and an error
  // while flushing counts as a failure too.
  return std::fclose(file) == 0 && written ? path.string() : std::string();
}

}  // namespace win32_testing
