// Dialog templates as data, free of any toolkit: a window's caption, size and font, and its items in
// template order (which is also the tab order), with positions and sizes in dialog units. Each
// program keeps its templates beside its window code; dialogs/qt/ builds widgets from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dialogs {

// Items the code never addresses carry this id; any number of items may share it.
constexpr int UnaddressedId = -1;

enum class ItemKind {
  PushButton,
  CheckBox,
  RadioButton,  // auto radio button; a run of them starting at GroupStart is one exclusive group
  GroupBox,
  StaticText,
  Edit,
  ComboDropDown,      // drop-down list with an edit field the user can type into
  ComboDropDownList,  // drop-down list only
  ProgressBar,
  Icon,     // an icon resource, drawn at its own size
  Picture,  // a bitmap resource, scaled into the item's rectangle
};

// Style flags of an item; combine with |.
namespace ItemStyle {
constexpr std::uint32_t Visible = 1u << 0;
constexpr std::uint32_t Disabled = 1u << 1;
constexpr std::uint32_t TabStop = 1u << 2;
constexpr std::uint32_t Border = 1u << 3;
constexpr std::uint32_t AlignRight = 1u << 4;
constexpr std::uint32_t AlignCenter = 1u << 5;
constexpr std::uint32_t CenterVertically = 1u << 6;
constexpr std::uint32_t ReadOnly = 1u << 7;
constexpr std::uint32_t DefaultButton = 1u << 8;  // Enter clicks it when no other push button has the focus
constexpr std::uint32_t AutoHScroll = 1u << 9;
constexpr std::uint32_t VScroll = 1u << 10;
constexpr std::uint32_t NoPrefix = 1u << 11;  // '&' in the text is shown, not taken as a mnemonic
constexpr std::uint32_t Sorted = 1u << 12;    // list entries are kept in alphabetical order
constexpr std::uint32_t GroupStart = 1u << 13;
}  // namespace ItemStyle

// A rectangle in dialog units.
struct DialogRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct DialogItem {
  int id = UnaddressedId;
  ItemKind kind = ItemKind::StaticText;
  std::string text;
  DialogRect rect;
  std::uint32_t style = ItemStyle::Visible;
  int resource = 0;  // icon or bitmap resource number of Icon and Picture items

  bool Has(std::uint32_t flag) const { return (style & flag) == flag; }
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  int width = 0;  // client area, dialog units
  int height = 0;
  std::string fontName;  // as the template names it; the builder maps it to a platform font
  int fontPointSize = 8;
  std::vector<DialogItem> items;
};

// The dialog font's base units: average character width and character height, in pixels.
struct DialogBaseUnits {
  int x = 0;
  int y = 0;
};

// Rounds value * numerator / denominator to the nearest integer, halves away from zero.
constexpr int ScaleRounded(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// Dialog units to pixels: x by a quarter of the average character width, y by an eighth of the height.
constexpr int HorizontalPixels(int dialogUnits, DialogBaseUnits base) { return ScaleRounded(dialogUnits, base.x, 4); }
constexpr int VerticalPixels(int dialogUnits, DialogBaseUnits base) { return ScaleRounded(dialogUnits, base.y, 8); }

// The average character width as the dialog manager measures it, from the width in pixels of the
// 52 letters A..Z a..z set in the dialog font.
constexpr int AverageCharWidth(int alphabetWidth) { return (alphabetWidth / 26 + 1) / 2; }

}  // namespace dialogs
