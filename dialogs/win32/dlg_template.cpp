// Writing a DialogTemplate in the DLGTEMPLATE layout: header, menu, class, caption, font; then per item
// its styles, rectangle, id, window class (a predefined atom or a class name), text or resource number,
// and an empty creation-data block.
#include "dialogs/win32/dlg_template.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>

#include "platform/win32/utf16_text.h"

namespace dialogs {
namespace {

// The predefined control classes by atom, as resource compilers write them.
constexpr std::uint16_t ButtonAtom = 0x0080;
constexpr std::uint16_t EditAtom = 0x0081;
constexpr std::uint16_t StaticAtom = 0x0082;
constexpr std::uint16_t ComboBoxAtom = 0x0085;
constexpr std::uint16_t OrdinalMark = 0xFFFF;

class Writer {
 public:
  void Word(std::uint16_t value) { words_.push_back(value); }
  void DoubleWord(std::uint32_t value) {
    Word(static_cast<std::uint16_t>(value & 0xFFFF));
    Word(static_cast<std::uint16_t>(value >> 16));
  }
  void Short(int value) {
    Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(value, -32768, 32767))));
  }
  void Text(const std::string& text) {
    for (wchar_t c : platform::ShownWide(text)) Word(static_cast<std::uint16_t>(c));
    Word(0);
  }
  void AlignToDoubleWord() {
    if (words_.size() % 2 != 0) Word(0);
  }
  void Rect(const DialogRect& rect) {
    Short(rect.x);
    Short(rect.y);
    Short(rect.width);
    Short(rect.height);
  }
  std::vector<std::uint16_t> Take() { return std::move(words_); }

 private:
  std::vector<std::uint16_t> words_;
};

DWORD CommonStyle(const DialogItem& item) {
  DWORD style = WS_CHILD;
  if (item.Has(ItemStyle::Visible)) style |= WS_VISIBLE;
  if (item.Has(ItemStyle::Disabled)) style |= WS_DISABLED;
  if (item.Has(ItemStyle::TabStop)) style |= WS_TABSTOP;
  if (item.Has(ItemStyle::GroupStart)) style |= WS_GROUP;
  if (item.Has(ItemStyle::Border)) style |= WS_BORDER;
  if (item.Has(ItemStyle::VScroll)) style |= WS_VSCROLL;
  return style;
}

DWORD StaticTextStyle(const DialogItem& item) {
  DWORD style = SS_LEFT;
  if (item.Has(ItemStyle::AlignRight)) style = SS_RIGHT;
  if (item.Has(ItemStyle::AlignCenter)) style = SS_CENTER;
  if (item.Has(ItemStyle::CenterVertically)) style |= SS_CENTERIMAGE;
  if (item.Has(ItemStyle::NoPrefix)) style |= SS_NOPREFIX;
  return style;
}

DWORD EditStyle(const DialogItem& item) {
  DWORD style = ES_LEFT;
  if (item.Has(ItemStyle::AlignRight)) style = ES_RIGHT;
  if (item.Has(ItemStyle::AlignCenter)) style = ES_CENTER;
  if (item.Has(ItemStyle::ReadOnly)) style |= ES_READONLY;
  if (item.Has(ItemStyle::AutoHScroll)) style |= ES_AUTOHSCROLL;
  return style;
}

DWORD KindStyle(const DialogItem& item) {
  switch (item.kind) {
    case ItemKind::PushButton: return item.Has(ItemStyle::DefaultButton) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    case ItemKind::CheckBox: return BS_AUTOCHECKBOX;
    case ItemKind::RadioButton: return BS_AUTORADIOBUTTON;
    case ItemKind::GroupBox: return BS_GROUPBOX;
    case ItemKind::StaticText: return StaticTextStyle(item);
    case ItemKind::Edit: return EditStyle(item);
    case ItemKind::ComboDropDown:
    case ItemKind::ComboDropDownList:
      return (item.kind == ItemKind::ComboDropDown ? CBS_DROPDOWN : CBS_DROPDOWNLIST) |
             (item.Has(ItemStyle::Sorted) ? CBS_SORT : 0) | (item.Has(ItemStyle::AutoHScroll) ? CBS_AUTOHSCROLL : 0);
    case ItemKind::ProgressBar: return 0;
    case ItemKind::Icon: return SS_ICON;
    // Drawn centred at its own size in the item's rectangle, which keeps the size the template gives it.
    case ItemKind::Picture: return SS_BITMAP | SS_REALSIZECONTROL | SS_CENTERIMAGE;
  }
  return 0;
}

void WriteClass(Writer& out, ItemKind kind) {
  switch (kind) {
    case ItemKind::PushButton:
    case ItemKind::CheckBox:
    case ItemKind::RadioButton:
    case ItemKind::GroupBox: out.Word(OrdinalMark), out.Word(ButtonAtom); return;
    case ItemKind::Edit: out.Word(OrdinalMark), out.Word(EditAtom); return;
    case ItemKind::ComboDropDown:
    case ItemKind::ComboDropDownList: out.Word(OrdinalMark), out.Word(ComboBoxAtom); return;
    case ItemKind::ProgressBar: out.Text("msctls_progress32"); return;
    case ItemKind::StaticText:
    case ItemKind::Icon:
    case ItemKind::Picture: out.Word(OrdinalMark), out.Word(StaticAtom); return;
  }
}

}  // namespace

std::uint32_t DialogWindowStyle() {
  // Shown as soon as it is made, not only once its queue runs dry: what a window posts itself from
  // OnInitDialog already runs in a window the user sees.
  return DS_SETFONT | DS_MODALFRAME | DS_3DLOOK | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
}

std::uint32_t ItemWindowStyle(const DialogItem& item) { return CommonStyle(item) | KindStyle(item); }

std::vector<std::uint16_t> BuildDlgTemplate(const DialogTemplate& dialog) {
  Writer out;
  out.DoubleWord(DialogWindowStyle());
  out.DoubleWord(0);  // extended style
  out.Word(static_cast<std::uint16_t>(std::min<size_t>(dialog.items.size(), 0xFFFF)));
  out.Rect({0, 0, dialog.width, dialog.height});  // DS_CENTER places it
  out.Word(0);                                    // no menu
  out.Word(0);                                    // the dialog class
  out.Text(dialog.caption);
  out.Word(static_cast<std::uint16_t>(dialog.fontPointSize > 0 ? dialog.fontPointSize : 8));
  out.Text(dialog.fontName.empty() ? std::string("MS Sans Serif") : dialog.fontName);

  for (size_t i = 0; i < dialog.items.size() && i < 0xFFFF; ++i) {
    const DialogItem& item = dialog.items[i];
    out.AlignToDoubleWord();
    out.DoubleWord(ItemWindowStyle(item));
    out.DoubleWord(0);  // extended style
    out.Rect(item.rect);
    out.Word(static_cast<std::uint16_t>(item.id));  // UnaddressedId is 0xFFFF, the resource compilers' IDC_STATIC
    WriteClass(out, item.kind);
    if (item.kind == ItemKind::Icon || item.kind == ItemKind::Picture) {
      out.Word(OrdinalMark);
      out.Word(static_cast<std::uint16_t>(item.resource));
    } else {
      out.Text(item.text);
    }
    out.Word(0);  // no creation data
  }
  return out.Take();
}

}  // namespace dialogs
