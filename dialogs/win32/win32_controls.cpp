// Each operation of the controls interface as the messages of the control classes the template makes.
#include "dialogs/win32/win32_controls.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cwchar>

#include "platform/win32/utf16_text.h"

namespace dialogs {
namespace {

// The kinds of control the operations tell apart before sending a message. The progress bar's
// messages lie in the WM_USER range, where each window class gives the numbers its own meaning, so
// one sent to the wrong class could do something unrelated.
enum class ControlClass { Other, Button, Edit, ComboBox, Progress };

// A null control yields Other, so callers that test for a class can pass the result of Control
// unchecked. Window class names are case-insensitive, hence the comparison without case.
ControlClass ClassOf(HWND control) {
  wchar_t name[32] = {};
  if (control == nullptr || GetClassNameW(control, name, 32) == 0) return ControlClass::Other;
  if (_wcsicmp(name, L"Button") == 0) return ControlClass::Button;
  if (_wcsicmp(name, L"Edit") == 0) return ControlClass::Edit;
  if (_wcsicmp(name, L"ComboBox") == 0) return ControlClass::ComboBox;
  if (_wcsicmp(name, PROGRESS_CLASSW) == 0) return ControlClass::Progress;
  return ControlClass::Other;
}

LONG_PTR StyleOf(HWND control) { return GetWindowLongPtrW(control, GWL_STYLE); }

// The button type is a number in the low bits, not a set of flags, so it is masked and compared
// whole. BS_OWNERDRAW (0xB) contains all the bits of BS_AUTORADIOBUTTON (0x9) and would pass a
// plain bit test.
bool IsRadioButton(HWND control) {
  if (ClassOf(control) != ControlClass::Button) return false;
  const LONG_PTR type = StyleOf(control) & BS_TYPEMASK;
  return type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON;
}

// The low two bits number the combo box type: 1 simple, 2 drop-down, 3 drop-down list. Testing the
// bit of CBS_DROPDOWN alone would take a drop-down list for an editable one.
bool IsEditableCombo(HWND control) { return (StyleOf(control) & 0x3) == CBS_DROPDOWN; }

std::string WindowText(HWND control) {
  const int length = GetWindowTextLengthW(control);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  // The length asked for beforehand may be larger than the text, so the count copied decides how
  // much is converted; the extra character is room for the closing NUL.
  const int got = GetWindowTextW(control, text.data(), length + 1);
  return platform::ShownUtf8({text.data(), static_cast<size_t>(got)});
}

// UpdateWindow paints at once instead of waiting for the message loop, so a progress bar moves
// even while the caller is busy and dispatches nothing.
void Repaint(HWND control) {
  InvalidateRect(control, nullptr, FALSE);
  UpdateWindow(control);
}

}  // namespace

// Null when there is no dialog or it has no control with this id. The operations then do nothing
// or return a neutral value such as empty text, 0 or false.
void* Win32Controls::Control(int id) const {
  return dialog_ == nullptr ? nullptr : GetDlgItem(static_cast<HWND>(dialog_), id);
}

std::string Win32Controls::Text(int id) const {
  HWND control = static_cast<HWND>(Control(id));
  return control == nullptr ? std::string() : WindowText(control);
}

void Win32Controls::SetText(int id, const std::string& text) {
  HWND control = static_cast<HWND>(Control(id));
  if (control == nullptr) return;
  // A drop-down list has no field of its own to take a text.
  if (ClassOf(control) == ControlClass::ComboBox && !IsEditableCombo(control)) return;
  SetWindowTextW(control, platform::ShownWide(text).c_str());
}

int Win32Controls::CheckState(int id) const {
  HWND control = static_cast<HWND>(Control(id));
  if (ClassOf(control) != ControlClass::Button) return 0;
  // Any state other than BST_CHECKED, the indeterminate one included, reads as 0.
  return IsDlgButtonChecked(static_cast<HWND>(dialog_), id) == BST_CHECKED ? 1 : 0;
}

void Win32Controls::SetCheckState(int id, int state) {
  HWND control = static_cast<HWND>(Control(id));
  if (ClassOf(control) != ControlClass::Button) return;
  // CheckDlgButton changes one button only, so the others in the radio group are cleared here
  // first. Unchecking a button leaves its group alone.
  if (state != 0 && IsRadioButton(control)) {
    HWND first = control;
    // A group runs from a control with WS_GROUP up to the next one that has it. For siblings A
    // (group), B, C, D (group), checking C walks back to A, then forward, clearing A and B and
    // stopping at D. Without any WS_GROUP before it, the group starts at the first sibling.
    while (!(StyleOf(first) & WS_GROUP)) {
      HWND previous = GetWindow(first, GW_HWNDPREV);
      if (previous == nullptr) break;
      first = previous;
    }
    for (HWND sibling = first; sibling != nullptr; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
      // The first control normally carries WS_GROUP itself, so it must not end the walk.
      if (sibling != first && (StyleOf(sibling) & WS_GROUP)) break;
      if (sibling != control && IsRadioButton(sibling)) SendMessageW(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }
  CheckDlgButton(static_cast<HWND>(dialog_), id, state != 0 ? BST_CHECKED : BST_UNCHECKED);
}

bool Win32Controls::IsEnabled(int id) const {
  HWND control = static_cast<HWND>(Control(id));
  return control != nullptr && IsWindowEnabled(control);
}

void Win32Controls::SetEnabled(int id, bool enabled) {
  if (HWND control = static_cast<HWND>(Control(id))) EnableWindow(control, enabled);
}

bool Win32Controls::IsVisible(int id) const {
  HWND control = static_cast<HWND>(Control(id));
  // IsWindowVisible would also ask the dialog, which is hidden until OnInitDialog has returned.
  return control != nullptr && (StyleOf(control) & WS_VISIBLE) != 0;
}

void Win32Controls::SetVisible(int id, bool visible) {
  // SW_SHOWNA shows the control without activating it.
  if (HWND control = static_cast<HWND>(Control(id))) ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE);
}

int Win32Controls::ListCount(int id) const {
  HWND control = static_cast<HWND>(Control(id));
  if (ClassOf(control) != ControlClass::ComboBox) return 0;
  const LRESULT count = SendMessageW(control, CB_GETCOUNT, 0, 0);
  return count == CB_ERR ? 0 : static_cast<int>(count);
}

std::string Win32Controls::ListEntry(int id, int index) const {
  HWND control = static_cast<HWND>(Control(id));
  if (ClassOf(control) != ControlClass::ComboBox || index < 0) return {};
  // An index past the end gives CB_ERR here, and a negative one was turned away before the cast to
  // an unsigned WPARAM. Callers get empty text for a bad index as well as for an empty entry.
  const LRESULT length = SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR || length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got = SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(text.data()));
  return got == CB_ERR ? std::string() : platform::ShownUtf8({text.data(), static_cast<size_t>(got)});
}

void Win32Controls::AddListEntry(int id, const std::string& text) {
  HWND control = static_cast<HWND>(Control(id));
  if (ClassOf(control) != ControlClass::ComboBox) return;
  // CBS_SORT places it; the selection and a typed text stay as they were.
  const std::wstring entry = platform::ShownWide(text);
  SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
}

void Win32Controls::ClearList(int id) {
  HWND control = static_cast<HWND>(Control(id));
  if (ClassOf(control) != ControlClass::ComboBox) return;
  SendMessageW(control, CB_RESETCONTENT, 0, 0);  // empties the field of a drop-down too
}

// -1 stands for no selection, for a control that is not a combo box and for a missing one.
int Win32Controls::ListSelection(int id) const {
  HWND control = static_cast<HWND>(Control(id));
  if (ClassOf(control) != ControlClass::ComboBox) return -1;
  const LRESULT selection = SendMessageW(control, CB_GETCURSEL, 0, 0);
  return selection == CB_ERR ? -1 : static_cast<int>(selection);
}

void Win32Controls::SetListSelection(int id, int index) {
  HWND control = static_cast<HWND>(Control(id));
  if (ClassOf(control) != ControlClass::ComboBox) return;
  const LRESULT count = SendMessageW(control, CB_GETCOUNT, 0, 0);
  // -1 clears the selection and the field; past the end means no selection as well.
  const WPARAM selection = index >= 0 && index < count ? static_cast<WPARAM>(index) : static_cast<WPARAM>(-1);
  SendMessageW(control, CB_SETCURSEL, selection, 0);
}

void Win32Controls::ClearSelectionKeepingText(int id) {
  HWND control = static_cast<HWND>(Control(id));
  if (ClassOf(control) != ControlClass::ComboBox || !IsEditableCombo(control)) return;
  // CB_SETCURSEL with -1 empties the field: its text and caret are put back.
  const LRESULT caret = SendMessageW(control, CB_GETEDITSEL, 0, 0);
  // Text and caret must both be read before the selection is cleared, since clearing it empties
  // the field.
  const std::string shown = WindowText(control);
  SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SetWindowTextW(control, platform::ShownWide(shown).c_str());
  // The selection's start is in the low word and its end in the high word; a bare caret after four
  // characters has 4 in both. It goes back after the text, because setting the text moves the
  // caret.
  SendMessageW(control, CB_SETEDITSEL, 0, MAKELPARAM(LOWORD(caret), HIWORD(caret)));
}

void Win32Controls::SetProgressRange(int id, int low, int high) {
  HWND control = static_cast<HWND>(Control(id));
  if (ClassOf(control) != ControlClass::Progress) return;
  // Read before the range changes, because the control may adjust its position to the new range
  // itself. A position of 80 becomes 50 when the range turns into 0 to 50.
  const LRESULT position = SendMessageW(control, PBM_GETPOS, 0, 0);
  SendMessageW(control, PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
  // The position follows into the new range rather than being left outside it.
  SendMessageW(control, PBM_SETPOS, static_cast<WPARAM>(position < low ? low : position > high ? high : position), 0);
  Repaint(control);
}

void Win32Controls::SetProgressStep(int id, int step) {
  HWND control = static_cast<HWND>(Control(id));
  if (ClassOf(control) == ControlClass::Progress) SendMessageW(control, PBM_SETSTEP, static_cast<WPARAM>(step), 0);
}

void Win32Controls::SetProgressPosition(int id, int position) {
  HWND control = static_cast<HWND>(Control(id));
  if (ClassOf(control) != ControlClass::Progress) return;
  SendMessageW(control, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  Repaint(control);
}

int Win32Controls::ProgressPosition(int id) const {
  HWND control = static_cast<HWND>(Control(id));
  if (ClassOf(control) != ControlClass::Progress) return 0;
  return static_cast<int>(SendMessageW(control, PBM_GETPOS, 0, 0));
}

// Advances by the amount given to SetProgressStep. PBM_STEPIT starts over from the low end once it
// passes the high end, unlike PBM_SETPOS, which stops at the limit.
void Win32Controls::StepProgress(int id) {
  HWND control = static_cast<HWND>(Control(id));
  if (ClassOf(control) != ControlClass::Progress) return;
  SendMessageW(control, PBM_STEPIT, 0, 0);
  Repaint(control);
}

void Win32Controls::MoveCaretToEnd(int id) {
  HWND control = static_cast<HWND>(Control(id));
  const ControlClass kind = ClassOf(control);
  if (kind == ControlClass::ComboBox) {
    // The field of a drop-down is an edit control of its own.
    COMBOBOXINFO info{};
    // GetComboBoxInfo fails unless the structure's size is filled in first.
    info.cbSize = sizeof info;
    if (!IsEditableCombo(control) || !GetComboBoxInfo(control, &info) || info.hwndItem == nullptr) return;
    control = info.hwndItem;
  } else if (kind != ControlClass::Edit) {
    return;
  }
  const int length = GetWindowTextLengthW(control);
  // Equal start and end select nothing and just place the caret: for a text of 5 characters both
  // are 5.
  SendMessageW(control, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
  // EM_SETSEL does not scroll, so a caret beyond the visible part needs this to come into view.
  SendMessageW(control, EM_SCROLLCARET, 0, 0);
}

}  // namespace dialogs
