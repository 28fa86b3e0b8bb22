// MessageBoxW with the box's caption, text and icon; the question box as a Win32Dialog of its own.
#include "dialogs/win32/win32_message_boxes.h"

#include <windows.h>

#include <algorithm>

#include "dialogs/win32/dialog_font.h"
#include "dialogs/win32/win32_dialog.h"
#include "platform/win32/utf16_text.h"

namespace dialogs {
namespace {

// Layout measures in dialog units, the unit of the template's rectangles and of what
// MeasureTextUnits gives, so they scale with the dialog's font.
constexpr int Margin = 7;
constexpr int IconUnits = 20;
constexpr int Gap = 10;
constexpr int TextWidthLimit = 240;
constexpr int ButtonHeight = 14;
constexpr int ButtonMinWidth = 50;
constexpr int ButtonSpacing = 4;

// None adds no flag, so MessageBoxW then draws no icon.
UINT IconStyle(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information: return MB_ICONINFORMATION;
    case BoxIcon::Exclamation: return MB_ICONEXCLAMATION;
    case BoxIcon::Error: return MB_ICONERROR;
    case BoxIcon::None: break;
  }
  return 0;
}

// The system's icons by number (IDI_INFORMATION, IDI_WARNING, IDI_ERROR), for the W call.
LPCWSTR SystemIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information: return MAKEINTRESOURCEW(32516);
    case BoxIcon::Exclamation: return MAKEINTRESOURCEW(32515);
    case BoxIcon::Error: return MAKEINTRESOURCEW(32513);
    case BoxIcon::None: break;
  }
  return nullptr;
}

class QuestionBox : public Win32Dialog {
 public:
  // Each handler holds its id by value, since the loop's variable is gone by the time a button is
  // clicked. That id becomes DoModal's result, which Ask turns back into an index.
  QuestionBox(DialogTemplate dialog, BoxIcon icon, size_t answers) : Win32Dialog(std::move(dialog)), icon_(icon) {
    for (size_t i = 0; i < answers; ++i) {
      const int id = QuestionFirstAnswerId + static_cast<int>(i);
      Commands().OnClick(id, [this, id] { EndDialog(id); });
    }
    // IDOK and IDCANCEL (Esc, the close box) end with their own ids, which stand for the first answer.
  }

 protected:
  // The template's icon item names no picture, so it is set here, once the control exists.
  // LoadIconW with a null module gives a shared system icon, which must not be destroyed.
  bool OnInitDialog() override {
    if (LPCWSTR icon = SystemIcon(icon_)) {
      SendDlgItemMessageW(static_cast<HWND>(Window()), QuestionIconId, STM_SETICON,
                          reinterpret_cast<WPARAM>(LoadIconW(nullptr, icon)), 0);
    }
    return true;
  }

 private:
  // Separate from Win32Dialog's own icon_, the resource number of the window's icon: this one
  // picks the picture beside the text.
  BoxIcon icon_;
};

}  // namespace

DialogTemplate QuestionTemplate(const std::string& text, const std::string& caption, bool withIcon,
                                const std::vector<std::string>& answers) {
  using namespace ItemStyle;
  DialogTemplate t;
  t.caption = caption;
  t.fontName = "MS Sans Serif";
  t.fontPointSize = 8;

  // Text starts at 7 + 20 + 10 = 37 beside an icon, else at 7.
  const int textLeft = withIcon ? Margin + IconUnits + Gap : Margin;
  DialogRect textRect = MeasureTextUnits(t, text, TextWidthLimit);
  textRect.x = textLeft;
  textRect.y = Margin;
  // No shorter than the icon, so the buttons stay below it; without one, at least 8 units, a line
  // of text.
  textRect.height = std::max(textRect.height, withIcon ? IconUnits : 8);
  if (withIcon)
    t.items.push_back({QuestionIconId, ItemKind::Icon, "", {Margin, Margin, IconUnits, IconUnits}, Visible});
  t.items.push_back({QuestionTextId, ItemKind::StaticText, text, textRect, Visible | NoPrefix});

  std::vector<int> widths;
  int row = 0;
  for (const std::string& answer : answers) {
    widths.push_back(std::max(ButtonMinWidth, MeasureTextUnits(t, answer, TextWidthLimit).width + 2 * Margin));
    // The new width is already in the list, so the spacing is added from the second button on: two
    // buttons of 50 make a row of 104.
    row += widths.back() + (widths.size() > 1 ? ButtonSpacing : 0);
  }
  // The wider of text and button row decides. With an icon, text 100 wide and a row of 104, that
  // is max(144, 118) = 144; the buttons then start at x = 20 and 74.
  t.width = std::max(textRect.x + textRect.width + Margin, row + 2 * Margin);
  const int buttonTop = textRect.y + textRect.height + Gap;
  int x = (t.width - row) / 2;
  for (size_t i = 0; i < answers.size(); ++i) {
    // One GroupStart on the first button keeps them all in one group, so the arrow keys move
    // between them.
    const std::uint32_t style = Visible | TabStop | (i == 0 ? DefaultButton | GroupStart : 0u);
    t.items.push_back({QuestionFirstAnswerId + static_cast<int>(i),
                       ItemKind::PushButton,
                       answers[i],
                       {x, buttonTop, widths[i], ButtonHeight},
                       style});
    x += widths[i] + ButtonSpacing;
  }
  t.height = buttonTop + ButtonHeight + Margin;
  return t;
}

// Looked up for each box, as the owner's window comes and goes with its dialog.
void* Win32MessageBoxes::OwnerWindow() const { return owner_ ? owner_->Window() : nullptr; }

void Win32MessageBoxes::Show(BoxKind kind, const std::string& text, const std::string& caption, BoxIcon icon) {
  // The application box takes the program's title whatever its caller passed.
  const std::string& title = kind == BoxKind::Application ? ApplicationTitle() : caption;
  HWND owner = static_cast<HWND>(OwnerWindow());
  MessageBoxW(owner, platform::ShownWide(text).c_str(), platform::ShownWide(title).c_str(),
              MB_OK | IconStyle(icon) | (owner == nullptr ? MB_TASKMODAL : 0u));
}

int Win32MessageBoxes::Ask(const std::string& text, const std::string& caption, BoxIcon icon,
                           const std::vector<std::string>& answers) {
  // With no answers given, a single OK button still lets the user close the box, and the result is
  // 0.
  const std::vector<std::string> buttons = answers.empty() ? std::vector<std::string>{"OK"} : answers;
  QuestionBox box(QuestionTemplate(text, caption, icon != BoxIcon::None, buttons), icon, buttons.size());
  const int result = box.DoModal(OwnerWindow());
  // Button id 101 gives answer 1. IDOK, IDCANCEL and the -1 of a box that could not be made fall
  // below 0 and so count as the first answer.
  const int answer = result - QuestionFirstAnswerId;
  return answer >= 0 && answer < static_cast<int>(buttons.size()) ? answer : 0;
}

}  // namespace dialogs
