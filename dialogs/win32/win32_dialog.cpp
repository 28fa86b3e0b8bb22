// The dialog procedure and the dialog's life: the template built into a DLGTEMPLATE, the window's
// set-up at WM_INITDIALOG, the routing of its messages into the command table, and its end.
#include "dialogs/win32/win32_dialog.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cwchar>

#include "dialogs/win32/dlg_template.h"
#include "dialogs/win32/file_choosers.h"
#include "dialogs/win32/win32_application.h"
#include "platform/win32/device_notification.h"
#include "platform/win32/utf16_text.h"

namespace dialogs {

// The one dialog procedure of every Win32Dialog (7-Zip's Windows/Control/Dialog wrappers have the
// same shape): the object comes with WM_INITDIALOG and stays in the window's user data.
struct Win32DialogProcedure {
  static INT_PTR CALLBACK Run(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      auto* dialog = reinterpret_cast<Win32Dialog*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
      dialog->Opened(window);
      return FALSE;  // the focus is set
    }
    auto* dialog = reinterpret_cast<Win32Dialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // WM_SETFONT and the creation messages come before WM_INITDIALOG: the dialog manager's to handle.
    if (dialog == nullptr) return FALSE;
    const INT_PTR result = dialog->WindowMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return result;
  }
};

namespace {

// Posted to the dialog while an editable list opens: it arrives once the combo box has finished
// opening, before any key or click of the user (the queue hands out posted messages first).
UINT ListOpenedMessage() {
  static const UINT message = RegisterWindowMessageW(L"kv5300.dialogs.list-opened");
  return message;
}

bool IsEditableList(HWND control) {
  wchar_t name[16] = {};
  return control != nullptr && GetClassNameW(control, name, 16) > 0 && _wcsicmp(name, L"ComboBox") == 0 &&
         (GetWindowLongPtrW(control, GWL_STYLE) & 0x3) == CBS_DROPDOWN;
}

std::wstring WindowTextOf(HWND control) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void RegisterControlClasses() {
  static const bool registered = [] {
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    return InitCommonControlsEx(&classes) != FALSE;
  }();
  (void)registered;
}

}  // namespace

Win32Dialog::Win32Dialog(DialogTemplate dialog, void* resourceModule)
    : Dialog(std::move(dialog)), module_(resourceModule ? resourceModule : GetModuleHandleW(nullptr)) {}

Win32Dialog::~Win32Dialog() = default;

void Win32Dialog::AddSystemMenuItem(WParam command, const std::string& text, bool newGroup) {
  menuItems_.push_back({command, text, newGroup});
  if (window_ != nullptr) AppendToSystemMenu(menuItems_.back());
}

void Win32Dialog::AppendToSystemMenu(const MenuItem& item) {
  HMENU menu = GetSystemMenu(static_cast<HWND>(window_), FALSE);
  if (menu == nullptr) return;
  if (item.newGroup) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, item.command, platform::ShownWide(item.text).c_str());
}

void Win32Dialog::SetIcon(int resource) {
  icon_ = resource;
  if (window_ != nullptr) ShowIcon(resource);
}

void Win32Dialog::ShowIcon(int resource) {
  const auto load = [this, resource](int metricX, int metricY) {
    // Shared: the system keeps it for the module's life, so nobody destroys it under the window.
    return reinterpret_cast<LPARAM>(LoadImageW(static_cast<HMODULE>(module_), MAKEINTRESOURCEW(resource), IMAGE_ICON,
                                               GetSystemMetrics(metricX), GetSystemMetrics(metricY), LR_SHARED));
  };
  SendMessageW(static_cast<HWND>(window_), WM_SETICON, ICON_BIG, load(SM_CXICON, SM_CYICON));
  SendMessageW(static_cast<HWND>(window_), WM_SETICON, ICON_SMALL, load(SM_CXSMICON, SM_CYSMICON));
}

bool Win32Dialog::WatchDeviceChanges() {
  watchDevices_ = true;
  if (window_ == nullptr) return true;
  if (!devices_) devices_ = std::make_unique<platform::DeviceNotification>();
  return devices_->Registered() || devices_->Register(window_);
}

void Win32Dialog::StopWatchingDeviceChanges() {
  watchDevices_ = false;
  if (devices_) devices_->Unregister();
}

void Win32Dialog::Opened(void* window) {
  window_ = window;
  controls_.SetDialog(window);
  RECT units{0, 0, 4, 8};
  MapDialogRect(static_cast<HWND>(window), &units);
  base_ = {units.right, units.bottom};
  for (const MenuItem& item : menuItems_) AppendToSystemMenu(item);
  // A window that names no icon of its own shows the program's.
  if (const int icon = icon_ != 0 ? icon_ : Win32Application::IconResource(); icon != 0) ShowIcon(icon);
  if (watchDevices_) WatchDeviceChanges();
  handle_.Opened(window);
  InitDialog();
}

void Win32Dialog::FocusFirstControl() {
  HWND window = static_cast<HWND>(window_);
  for (const DialogItem& item : Template().items) {
    HWND control = GetDlgItem(window, item.id);
    const LONG_PTR style = control ? GetWindowLongPtrW(control, GWL_STYLE) : 0;
    if (item.Has(ItemStyle::TabStop) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) {
      // Through the dialog manager, so a push button that takes the focus becomes the default one.
      SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
      return;
    }
  }
}

std::intptr_t Win32Dialog::WindowMessage(std::uint32_t message, WParam wParam, LParam lParam) {
  HWND window = static_cast<HWND>(window_);
  switch (message) {
    case WM_COMMAND:
      // Sent before the combo box looks for the field's text in its list.
      if (HIWORD(wParam) == CBN_DROPDOWN && IsEditableList(reinterpret_cast<HWND>(lParam))) ListOpening(LOWORD(wParam));
      Send(message, wParam, lParam);
      return TRUE;
    case WM_SYSCOMMAND: Send(message, wParam, lParam); return TRUE;
    case WM_DEVICECHANGE:
      Send(message, wParam, lParam);
      // A query to remove a device is granted: the link lets go of it on the removal itself.
      SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_ENDSESSION:
      // The session ends under the window: the process goes once this returns.
      if (wParam) {
        MarkWindowDestroyed();
        OnWindowDestroyed();
      }
      return TRUE;
    case WM_DESTROY:
      handle_.Gone();
      if (devices_) devices_->Unregister();
      return FALSE;
    case WM_NCDESTROY:
      window_ = nullptr;
      controls_.SetDialog(nullptr);
      base_ = {};
      return FALSE;
    default: break;
  }
  if (message == ListOpenedMessage()) {
    ListOpened(static_cast<int>(wParam));
    return TRUE;
  }
  if (message == Win32WindowHandle::WakeMessage()) {
    if (auto posted = handle_.Take()) Send(posted->message, posted->wParam, posted->lParam);
    return TRUE;
  }
  return FALSE;
}

void Win32Dialog::ListOpening(int id) {
  HWND list = GetDlgItem(static_cast<HWND>(window_), id);
  const LRESULT selection = SendMessageW(list, CB_GETCURSEL, 0, 0);
  opening_ = {id, selection == CB_ERR ? -1 : static_cast<int>(selection), WindowTextOf(list)};
  PostMessageW(static_cast<HWND>(window_), ListOpenedMessage(), static_cast<WPARAM>(id), 0);
}

void Win32Dialog::ListOpened(int id) {
  if (id != opening_.id) return;
  opening_.id = 0;
  HWND list = GetDlgItem(static_cast<HWND>(window_), id);
  if (list == nullptr) return;
  // Also marks the entry in the open list; -1 empties the field, and a text that names no entry comes back.
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(opening_.selection), 0);
  if (WindowTextOf(list) != opening_.text) SetWindowTextW(list, opening_.text.c_str());
}

void Win32Dialog::DefaultProcessing(std::uint32_t message, WParam wParam, LParam lParam) {
  if (message == WmSysCommand && (wParam & 0xFFF0) != ScClose && window_ != nullptr) {
    DefWindowProcW(static_cast<HWND>(window_), WM_SYSCOMMAND, wParam, lParam);
    return;
  }
  Dialog::DefaultProcessing(message, wParam, lParam);
}

void Win32Dialog::EndDialog(int result) {
  if (window_ != nullptr) ::EndDialog(static_cast<HWND>(window_), result);
}

int Win32Dialog::DoModal() { return DoModal(GetActiveWindow()); }

int Win32Dialog::DoModal(void* owner) {
  RegisterControlClasses();
  const std::vector<std::uint16_t> words = BuildDlgTemplate(Template());
  const INT_PTR result = DialogBoxIndirectParamW(static_cast<HINSTANCE>(module_),
                                                 reinterpret_cast<LPCDLGTEMPLATEW>(words.data()),
                                                 static_cast<HWND>(owner), &Win32DialogProcedure::Run,
                                                 reinterpret_cast<LPARAM>(this));
  return static_cast<int>(result);
}

std::string Win32Dialog::ChooseOpenFile(const std::string& caption, const std::vector<FileFilter>& filters) {
  return ChooseFileToOpen(window_, caption, filters);
}

std::string Win32Dialog::ChooseSaveFile(const std::string& caption, const std::vector<FileFilter>& filters) {
  std::string extension;
  if (!filters.empty()) {
    const std::string& pattern = filters.front().pattern;
    if (pattern.rfind("*.", 0) == 0 && pattern.find_first_of(";*?", 2) == std::string::npos) {
      extension = pattern.substr(2);
    }
  }
  return ChooseFileToSave(window_, caption, filters, extension);
}

void Win32Dialog::PumpPostedMessages() {
  HWND window = static_cast<HWND>(window_);
  if (window == nullptr) return;
  // Only the handle's wake-ups and what other threads send: no key or click reaches a handler now.
  MSG message;
  const UINT wake = Win32WindowHandle::WakeMessage();
  while (window_ != nullptr && PeekMessageW(&message, window, wake, wake, PM_REMOVE)) DispatchMessageW(&message);
  if (window_ != nullptr) RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

}  // namespace dialogs
