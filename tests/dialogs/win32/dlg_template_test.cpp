// The in-memory DLGTEMPLATE: the header with the font, each item on a 4-byte boundary with its class,
// text or resource number, and the window styles that each kind and flag becomes.
#include "dialogs/win32/dlg_template.h"

#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

namespace {

using namespace dialogs;
using namespace ItemStyle;

// Reads the words back as the dialog manager does.
class Reader {
 public:
  // Keeps a reference, not a copy: the words must outlive the reader.
  explicit Reader(const std::vector<std::uint16_t>& words) : words_(words) {}
  // Uses at(), so a template that ends too early throws instead of reading past the end.
  std::uint16_t Word() { return words_.at(at_++); }
  // The low word comes first: 0x0001 then 0x5000 gives 0x50000001. The separate variable also
  // fixes the order of the two reads, which a single expression would leave open.
  std::uint32_t DoubleWord() {
    const std::uint32_t low = Word();
    return low | (static_cast<std::uint32_t>(Word()) << 16);
  }
  // Consumes the closing zero as well, so the next read starts on the following field. An empty
  // string is one zero word.
  std::wstring Text() {
    std::wstring text;
    for (std::uint16_t c = Word(); c != 0; c = Word()) text += static_cast<wchar_t>(c);
    return text;
  }
  // Positions count 16-bit words, so an odd one lies two bytes off a 4-byte boundary: 5 becomes 6,
  // and 6 stays.
  void Align() { at_ += at_ % 2; }
  size_t At() const { return at_; }

 private:
  const std::vector<std::uint16_t>& words_;
  size_t at_ = 0;
};

// One item as read back. Position and size are signed, so that 0xFFFD comes back as -3.
struct ReadItem {
  size_t start;
  std::uint32_t style;
  short x, y, cx, cy;
  std::uint16_t id;
  std::uint16_t atom;  // 0 when the class is named
  std::wstring className;
  std::uint16_t resource;  // 0 when the item has a text
  std::wstring text;
};

ReadItem ReadNext(Reader& in) {
  ReadItem item{};
  // Padding is skipped before an item, not after it, so nothing is skipped behind the last one. If
  // the builder left the padding out, this would swallow a word of the item and shift every field
  // after it.
  in.Align();
  item.start = in.At();
  item.style = in.DoubleWord();
  // The extended style, read only to get past it.
  in.DoubleWord();
  item.x = static_cast<short>(in.Word());
  item.y = static_cast<short>(in.Word());
  item.cx = static_cast<short>(in.Word());
  item.cy = static_cast<short>(in.Word());
  item.id = in.Word();
  // 0xFFFF announces a class atom in the next word. Any other value is already the first letter of
  // a class name, such as the "m" of "msctls_progress32", and is put back in front of the rest.
  if (std::uint16_t first = in.Word(); first == 0xFFFF) {
    item.atom = in.Word();
  } else {
    item.className = std::wstring(1, static_cast<wchar_t>(first)) + in.Text();
  }
  // Three forms: 0xFFFF and a resource number, a lone zero for no text, or the first character of
  // a text.
  if (std::uint16_t first = in.Word(); first == 0xFFFF) {
    item.resource = in.Word();
  } else if (first != 0) {
    item.text = std::wstring(1, static_cast<wchar_t>(first)) + in.Text();
  }
  // A zero count means that no extra bytes stand between this item and the next. EXPECT rather
  // than ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(in.Word(), 0) << "creation data";
  return item;
}

TEST(DlgTemplate, HeaderNamesTheFontAndEveryItemFollowsOnAFourByteBoundary) {
  DialogTemplate t;
  t.caption = "KV5300 \xE2\x80\x93 Config";  // an en dash: UTF-16 in the template
  t.width = 260;
  t.height = 170;
  t.fontName = "MS Sans Serif";
  t.fontPointSize = 8;
  // Together the items cover classes given by atom and by name, texts and resource numbers, an
  // item without an id of its own, and a negative coordinate.
  t.items = {
      {1, ItemKind::PushButton, "OK", {140, 145, 50, 14}, Visible | TabStop | DefaultButton},
      {UnaddressedId, ItemKind::StaticText, "Odd", {7, 7, 30, 8}, Visible},
      {40, ItemKind::ProgressBar, "", {7, 120, 238, 10}, Visible | Border},
      {41, ItemKind::Icon, "", {7, 7, 20, 20}, Visible, 128},
      {42, ItemKind::Picture, "", {120, 7, 125, 42}, Visible, 129},
      {43, ItemKind::ComboDropDownList, "", {135, 88, 110, 60}, Visible | TabStop | VScroll},
      {44, ItemKind::Edit, "", {-3, 0, 40, 12}, Visible | Border},
  };
  const std::vector<std::uint16_t> words = BuildDlgTemplate(t);
  // Reader::Align counts from the start of the vector, so its even positions are 4-byte boundaries
  // only if the data itself starts on one.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(words.data()) % 4, 0u);
  Reader in(words);
  const std::uint32_t style = in.DoubleWord();
  EXPECT_EQ(style, DialogWindowStyle());
  // The point size and font name read below belong in the header only with this style; without it
  // they would be taken for the start of the first item.
  EXPECT_TRUE(style & DS_SETFONT);
  // WS_CAPTION is made of two bits, so the whole mask is compared; a plain test would pass with
  // one of them.
  EXPECT_TRUE((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU));
  EXPECT_EQ(in.DoubleWord(), 0u);
  EXPECT_EQ(in.Word(), 7);  // items
  in.Word(), in.Word();     // x, y: DS_CENTER places it
  EXPECT_EQ(in.Word(), 260);
  EXPECT_EQ(in.Word(), 170);
  EXPECT_EQ(in.Word(), 0);  // menu
  EXPECT_EQ(in.Word(), 0);  // class
  // The dash's three UTF-8 bytes must come back as one UTF-16 word.
  EXPECT_EQ(in.Text(), L"KV5300 \u2013 Config");
  EXPECT_EQ(in.Word(), 8);
  EXPECT_EQ(in.Text(), L"MS Sans Serif");

  // Rows run parallel to t.items. Text, icon and picture items share atom 0x82; the progress bar
  // has no atom and goes by name. UnaddressedId is stored as 0xFFFF.
  struct Expected {
    std::uint16_t id;
    std::uint16_t atom;
    const wchar_t* className;
    std::uint16_t resource;
    const wchar_t* text;
  } expected[] = {
      {1, 0x80, L"", 0, L"OK"},  {0xFFFF, 0x82, L"", 0, L"Odd"}, {40, 0, L"msctls_progress32", 0, L""},
      {41, 0x82, L"", 128, L""}, {42, 0x82, L"", 129, L""},      {43, 0x85, L"", 0, L""},
      {44, 0x81, L"", 0, L""},
  };
  for (size_t i = 0; i < t.items.size(); ++i) {
    SCOPED_TRACE(i);
    const ReadItem item = ReadNext(in);
    EXPECT_EQ(item.start % 2, 0u) << "not on a 4-byte boundary";
    // Compares with the function's own result, so this shows only that the style is written in its
    // place; the test below checks the values themselves.
    EXPECT_EQ(item.style, ItemWindowStyle(t.items[i]));
    EXPECT_EQ(item.x, t.items[i].rect.x);
    EXPECT_EQ(item.y, t.items[i].rect.y);
    EXPECT_EQ(item.cx, t.items[i].rect.width);
    EXPECT_EQ(item.cy, t.items[i].rect.height);
    EXPECT_EQ(item.id, expected[i].id);
    EXPECT_EQ(item.atom, expected[i].atom);
    EXPECT_EQ(item.className, expected[i].className);
    EXPECT_EQ(item.resource, expected[i].resource);
    EXPECT_EQ(item.text, expected[i].text);
  }
  // The template ends with the last item's creation data word, with no padding after it.
  EXPECT_EQ(in.At(), words.size());
}

// One flag can become different bits by kind: AutoHScroll turns into ES_AUTOHSCROLL on an edit and
// CBS_AUTOHSCROLL on a combo box. Some bits come from the kind alone, such as SS_CENTERIMAGE on a
// picture, which a static text gets only through CenterVertically.
TEST(DlgTemplate, EachKindAndFlagBecomesItsWindowStyle) {
  struct Case {
    ItemKind kind;
    std::uint32_t flags;
    DWORD expected;
  } cases[] = {
      {ItemKind::PushButton, Visible | TabStop, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
      {ItemKind::PushButton, Visible | DefaultButton | GroupStart, WS_CHILD | WS_VISIBLE | WS_GROUP | BS_DEFPUSHBUTTON},
      {ItemKind::CheckBox, Disabled, WS_CHILD | WS_DISABLED | BS_AUTOCHECKBOX},
      {ItemKind::RadioButton, Visible | GroupStart, WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON},
      {ItemKind::GroupBox, Visible, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
      {ItemKind::StaticText, Visible | AlignRight | NoPrefix, WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_NOPREFIX},
      {ItemKind::StaticText, AlignCenter | CenterVertically, WS_CHILD | SS_CENTER | SS_CENTERIMAGE},
      {ItemKind::Edit, Visible | Border | ReadOnly | AutoHScroll,
       WS_CHILD | WS_VISIBLE | WS_BORDER | ES_LEFT | ES_READONLY | ES_AUTOHSCROLL},
      {ItemKind::Edit, AlignRight, WS_CHILD | ES_RIGHT},
      {ItemKind::ComboDropDown, Visible | AutoHScroll | VScroll,
       WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL},
      {ItemKind::ComboDropDownList, Sorted, WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT},
      {ItemKind::ProgressBar, Visible | Border, WS_CHILD | WS_VISIBLE | WS_BORDER},
      {ItemKind::Icon, Visible, WS_CHILD | WS_VISIBLE | SS_ICON},
      {ItemKind::Picture, Visible, WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_REALSIZECONTROL | SS_CENTERIMAGE},
  };
  for (const Case& c : cases) {
    DialogItem item;
    item.kind = c.kind;
    item.style = c.flags;
    // Whole values are compared, so a stray extra bit fails as well as a missing one.
    EXPECT_EQ(ItemWindowStyle(item), c.expected) << static_cast<int>(c.kind) << " " << c.flags;
  }
}

}  // namespace
