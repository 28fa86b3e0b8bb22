// The flash tool window's template 102.
#include "flash_tool/window/isp_template.h"

#include "flash_tool/isp_control_ids.h"

namespace {

using dialogs::DialogItem;
using dialogs::ItemKind;
using dialogs::UnaddressedId;
namespace S = dialogs::ItemStyle;
namespace id = IspControlId;

constexpr std::uint32_t Shown = S::Visible;
constexpr std::uint32_t Button = S::Visible | S::TabStop;
// Leaves out Visible and adds Disabled, so the button keeps its place in the template but is
// neither seen nor usable.
constexpr std::uint32_t HiddenButton = S::TabStop | S::Disabled;
constexpr std::uint32_t Edit = S::Visible | S::Border | S::AutoHScroll | S::TabStop;
// Right-aligned so that captions end beside their fields: "Firmware" (26 + 38) and "Fonts" (31 +
// 33) both end at x 64, 8 units before the edits at 72.
constexpr std::uint32_t Label = S::Visible | S::AlignRight;
constexpr std::uint32_t Combo = S::Visible | S::VScroll | S::TabStop;

// Fills one item from a row of the table in Build. The resource stays 0 except for a picture,
// which names its image by number.
DialogItem Item(int itemId, ItemKind kind, const char* text, int x, int y, int width, int height, std::uint32_t style,
                int resource = 0) {
  DialogItem item;
  item.id = itemId;
  item.kind = kind;
  item.text = text;
  item.rect = {x, y, width, height};
  item.style = style;
  item.resource = resource;
  return item;
}

// The order of the add calls is the tab order and is independent of the place on screen, so moving
// a line changes how the keyboard walks the window even when the coordinates stay the same.
dialogs::DialogTemplate Build() {
  dialogs::DialogTemplate t;
  t.id = 102;
  t.caption = "KV5300_ISP (Factory Only)";
  t.width = 357;
  t.height = 278;
  t.fontName = "MS Sans Serif";
  t.fontPointSize = 8;
  const auto add = [&t](DialogItem item) { t.items.push_back(std::move(item)); };
  add(Item(id::Ok, ItemKind::PushButton, "OK", 305, 228, 43, 16, Button | S::DefaultButton));
  add(Item(id::Cancel, ItemKind::PushButton, "Cancel", 305, 250, 43, 16, Button));
  // Captions share UnaddressedId, so code cannot pick out one of them by id. An item that a
  // handler has to reach needs an id of its own.
  add(Item(UnaddressedId, ItemKind::StaticText, "Firmware", 26, 60, 38, 17, Label));
  add(Item(UnaddressedId, ItemKind::StaticText, "Fonts", 31, 83, 33, 15, Label));
  add(Item(UnaddressedId, ItemKind::StaticText, "Logo 1", 36, 122, 28, 20, Label));
  add(Item(id::Fonts, ItemKind::Edit, "", 72, 83, 146, 15, Edit));
  add(Item(id::Logo1, ItemKind::Edit, "", 72, 126, 146, 16, Edit | S::Disabled));
  add(Item(id::Firmware, ItemKind::Edit, "", 72, 61, 146, 16, Edit));
  add(Item(id::LoadFirmware, ItemKind::PushButton, "Load Firmware", 282, 29, 68, 17, HiddenButton));
  add(Item(id::LoadFonts, ItemKind::PushButton, "Load Fonts", 282, 83, 61, 15, HiddenButton));
  add(Item(id::ConvertLogos, ItemKind::PushButton, "Convert Logos", 282, 126, 61, 16, Button | S::Disabled));
  add(Item(id::DllVersion, ItemKind::StaticText, "Static", 218, 24, 31, 16, Shown));
  add(Item(UnaddressedId, ItemKind::StaticText, "COM PORT", 72, 194, 39, 12, Shown));
  add(Item(UnaddressedId, ItemKind::StaticText, "BAUD RATE", 160, 194, 42, 13, Shown));
  add(Item(id::Logo2, ItemKind::Edit, "", 72, 146, 146, 16, Edit | S::Disabled));
  add(Item(id::Logo3, ItemKind::Edit, "", 72, 166, 146, 16, Edit | S::Disabled));
  // Both ends are included. These edits lie on top of each other in one rectangle, which does no
  // harm while Visible is masked out; showing several would need separate positions.
  for (int hidden = id::LogoHiddenFirst; hidden <= id::LogoHiddenLast; ++hidden) {
    add(Item(hidden, ItemKind::Edit, "", 72, 232, 146, 12, Edit & ~S::Visible));
  }
  add(Item(id::FirmwareBrowse, ItemKind::PushButton, "Browse", 226, 61, 44, 16, Button));
  add(Item(id::FontsBrowse, ItemKind::PushButton, "Browse", 226, 83, 44, 15, Button));
  add(Item(id::Logo1Browse, ItemKind::PushButton, "Browse", 226, 126, 44, 16, Button | S::Disabled));
  add(Item(id::Logo2Browse, ItemKind::PushButton, "Browse", 226, 146, 44, 16, Button | S::Disabled));
  add(Item(id::Logo3Browse, ItemKind::PushButton, "Browse", 226, 166, 44, 16, Button | S::Disabled));
  // Takes the ids after Logo3Browse up to LogoBrowseLast as one run. Another control numbered
  // inside that range would share its id with one of these buttons.
  for (int hidden = id::Logo3Browse + 1; hidden <= id::LogoBrowseLast; ++hidden) {
    add(Item(hidden, ItemKind::PushButton, "Browse", 226, 228, 44, 16, HiddenButton));
  }
  // Not Sorted, unlike the other two combo boxes: in text order "115200" would come before
  // "38400".
  add(Item(id::BaudRate, ItemKind::ComboDropDown, "", 160, 210, 58, 63, Combo));
  add(Item(id::ComPort, ItemKind::ComboDropDown, "", 72, 210, 62, 48, Combo | S::Sorted));
  add(Item(id::ModelLabel, ItemKind::StaticText, "MODEL", 5, 194, 45, 12, Shown));
  add(Item(id::Model, ItemKind::ComboDropDown, "", 5, 210, 59, 44, Combo | S::Sorted));
  // ReadOnly rather than Disabled: the user cannot type here, but the field is not switched off.
  add(Item(id::Status, ItemKind::Edit, "", 72, 250, 146, 16, Edit | S::ReadOnly));
  add(Item(UnaddressedId, ItemKind::StaticText, "Status", 30, 250, 34, 16, Label));
  add(Item(UnaddressedId, ItemKind::Picture, "", 18, 8, 125, 42, Shown, IspBannerResource));
  add(Item(UnaddressedId, ItemKind::StaticText, "Program Version", 151, 8, 57, 16, Label));
  add(Item(UnaddressedId, ItemKind::StaticText, "DLL version", 152, 24, 56, 16, Label));
  // The same text as IspVersion::ShownVersion, written out separately, so a version change has to
  // touch both.
  add(Item(UnaddressedId, ItemKind::StaticText, "1.05.2009.2", 218, 8, 43, 16, Shown));
  add(Item(id::Headers, ItemKind::Edit, "", 72, 103, 146, 15, Edit | S::Disabled));
  add(Item(id::LoadHeaders, ItemKind::PushButton, "Load Headers", 282, 103, 61, 15, HiddenButton));
  add(Item(id::HeadersBrowse, ItemKind::PushButton, "Browse", 226, 103, 44, 15, Button | S::Disabled));
  add(Item(UnaddressedId, ItemKind::StaticText, "Headers", 34, 103, 30, 15, Label));
  // The one visible button of the four load buttons; those for firmware, fonts and headers use
  // HiddenButton.
  add(Item(id::LoadAll, ItemKind::PushButton, "Load All", 282, 61, 61, 16, Button));
  add(Item(UnaddressedId, ItemKind::StaticText, "Logo 2", 26, 146, 38, 16, Label));
  // One group of their own: selecting one deselects the other; neither is selected at start.
  add(Item(id::HeaderFileMode, ItemKind::RadioButton, "", 23, 103, 12, 15, Button | S::GroupStart));
  // Has no GroupStart, which keeps it in the group opened by HeaderFileMode. With the flag, each
  // button would be a group of its own and both could be selected together.
  add(Item(id::LogoMode, ItemKind::RadioButton, "", 23, 126, 12, 16, Button));
  add(Item(UnaddressedId, ItemKind::StaticText, "Logo 3", 35, 166, 29, 16, Label));
  // Frames the logo rows only: it runs from y 118, where the header row ends (103 + 15), to 186,
  // just below the third logo row, which ends at 182. The radio group reaches beyond it, since
  // HeaderFileMode sits above the frame.
  add(Item(UnaddressedId, ItemKind::GroupBox, "", 18, 118, 332, 68, Shown));
  return t;
}

}  // namespace

const dialogs::DialogTemplate& IspDialogTemplate() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and later calls get the same template. The language makes this first construction happen once
  // even with several threads.
  static const dialogs::DialogTemplate dialog = Build();
  return dialog;
}
