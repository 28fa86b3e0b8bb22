// Templates 102 and 100 of the configuration window, item by item in template (= tab) order.
#include "configurator/window/config_templates.h"

#include "dialogs/command_table.h"

namespace ConfigResources {
namespace {

using dialogs::DialogTemplate;
using dialogs::ItemKind;
using dialogs::UnaddressedId;
using namespace dialogs::ItemStyle;

// Describes the two dialogs as plain data: a frame with caption, size and font, then a list of
// items with id, kind, text, rectangle and style. Each builder fills one template, and the public
// functions below build it on first use and hand out the same constant object from then on. The
// numeric ids are the link to the rest of the program, which binds handlers and reads or writes
// controls by them, while items with UnaddressedId are only shown. List order matters as much as
// content, since the Tab key follows it.
DialogTemplate BuildMainDialog() {
  // The disabled texts in brackets name feature registers in decimal and hexadecimal: [99/x63] is
  // 6 * 16 + 3 = 99, the number to type into the Feature ID field to query that register. They are
  // plain labels, so a register that moves to other controls needs its label moved by hand. An
  // item without TabStop, such as the edit 1070 beside "Feature ID", is passed over by the Tab key
  // but can still be clicked.
  DialogTemplate t;
  t.id = MainDialogId;
  t.caption = "kv5300_config_app";
  // Rectangles are left, top, width and height, measured from the dialog's own corner. The frame
  // must hold the furthest edges: the "FACTORY USE" group box ends at 299 + 198 = 497 of the 504
  // across, and the "Version" text at 368 + 18 = 386 of the 394 down. An item placed beyond these
  // limits would be cut off.
  t.width = 504;
  // For the two combo boxes the height includes the opened list, as Windows templates have it. The
  // one at top 20 with height 108 reaches down to 128 on paper, across items below it, yet shows
  // just one line while closed. Cutting the height to that of an edit field would leave no room
  // for the list.
  t.height = 394;
  // Windows measures template rectangles in units derived from the dialog font, so name and point
  // size belong to the layout: another font changes the size of every item and can clip the longer
  // check box texts.
  t.fontName = "MS Sans Serif";
  // A group box is tied to its check boxes by position alone. "TEST/DEBUGGING OPTIONS" covers 324
  // to 324 + 43 = 367 down, which takes in its three boxes from 332 to 354 + 8 = 362. When a check
  // box is added or moved, the frame around it has to be adjusted as well.
  t.fontPointSize = 8;
  // One item to a line, in template order; clang-format would give each field a line of its own.
  // clang-format off
  t.items = {
      {2, ItemKind::PushButton, "EXIT", {419, 366, 59, 18}, Visible | TabStop},  // 1
      {1000, ItemKind::Edit, "", {420, 205, 44, 12}, Visible | TabStop | Border | AutoHScroll},  // 2
      {UnaddressedId, ItemKind::StaticText, "CLAMP DELAY x100msec", {360, 204, 53, 16}, Visible | AlignRight},  // 3
      {1001, ItemKind::Edit, "", {420, 172, 44, 12}, Visible | TabStop | Border | AutoHScroll},  // 4
      {UnaddressedId, ItemKind::StaticText, "Customer Special Version", {350, 171, 64, 16}, Visible | AlignRight},  // 5
      {1002, ItemKind::Edit, "", {420, 138, 44, 12}, Visible | TabStop | Border | AutoHScroll},  // 6
      {UnaddressedId, ItemKind::StaticText, "Setup Version", {349, 140, 63, 10}, Visible | AlignRight},  // 7
      {UnaddressedId, ItemKind::StaticText, "(0) - 40", {467, 206, 24, 9}, Visible},  // 8
      {UnaddressedId, ItemKind::StaticText, "(0) - 255", {467, 173, 26, 11}, Visible},  // 9
      {1003, ItemKind::Edit, "", {420, 155, 44, 12}, Visible | TabStop | Border | AutoHScroll},  // 10
      {UnaddressedId, ItemKind::StaticText, "Setup Revision", {349, 156, 63, 11}, Visible | AlignRight},  // 11
      {UnaddressedId, ItemKind::StaticText, "Journal", {351, 22, 29, 11}, Visible | AlignRight},  // 12
      {UnaddressedId, ItemKind::StaticText, "Validation", {335, 36, 47, 11}, Visible | AlignRight},  // 13
      {1015, ItemKind::ComboDropDownList, "", {387, 35, 88, 99}, Visible | TabStop | VScroll},  // 14
      {UnaddressedId, ItemKind::StaticText, "Lines To Skip Before Validation Printing",
       {18, 235, 127, 9}, Visible},  // 15
      {1028, ItemKind::Edit, "", {148, 233, 28, 13}, Visible | TabStop | Border | AutoHScroll},  // 16
      {UnaddressedId, ItemKind::StaticText, "(0)-8", {180, 234, 26, 10}, Visible},  // 17
      {1036, ItemKind::PushButton, "Status / Test Print", {398, 337, 80, 18}, Visible | TabStop},  // 18
      {1037, ItemKind::CheckBox, "HEX Dump Mode", {17, 332, 71, 11}, Visible | TabStop},  // 19
      {1038, ItemKind::CheckBox, "DEMO Mode", {17, 343, 77, 9}, Visible | TabStop},  // 20
      {1039, ItemKind::CheckBox, "SELF_TEST Mode", {17, 354, 84, 8}, Visible | TabStop},  // 21
      {1040, ItemKind::CheckBox, "Enable Blackmark Sensor", {18, 270, 109, 8}, Visible | TabStop},  // 22
      {1041, ItemKind::CheckBox, "Skip All Blank Leading Lines on Validation",
       {18, 198, 157, 11}, Visible | TabStop},  // 23
      {1042, ItemKind::CheckBox, "Automatic Entry to Validation Mode if Journal Printing Disabled",
       {18, 210, 210, 11}, Visible | TabStop},  // 24
      {1043, ItemKind::CheckBox, "Enable Double-strike Printing When Large Bold Font Selected",
       {18, 166, 213, 11}, Visible | TabStop},  // 25
      {1044, ItemKind::CheckBox, "Use Older Style Large and Large Bold Font Stylization of Characters",
       {18, 155, 230, 11}, Visible | TabStop},  // 26
      {1045, ItemKind::CheckBox, "Use Open '4' Numerals When Printing", {18, 144, 146, 11}, Visible | TabStop},  // 27
      {1046, ItemKind::CheckBox, "Enable Double-strike Printing When OCR Font Selected",
       {18, 133, 200, 11}, Visible | TabStop},  // 28
      {1047, ItemKind::CheckBox, "DIPSW2 Overrides Data Stream and Sets Standard Bold as Default Font",
       {18, 122, 228, 11}, Visible | TabStop},  // 29
      {1048, ItemKind::CheckBox, "Fonts Defaulted at End of Each Printline",
       {18, 111, 144, 11}, Visible | TabStop},  // 30
      {1049, ItemKind::CheckBox, "Enable Kickout of Form after Validation",
       {18, 80, 149, 11}, Visible | TabStop},  // 31
      {1050, ItemKind::CheckBox, "Enable Journal Copy of Validation Feature",
       {18, 68, 151, 11}, Visible | TabStop},  // 32
      {1051, ItemKind::CheckBox, "Enable Reprint Feature", {18, 56, 96, 11}, Visible | TabStop},  // 33
      {1052, ItemKind::CheckBox, "Disable Alignment before Validation", {18, 44, 125, 11}, Visible | TabStop},  // 34
      {1053, ItemKind::CheckBox, "Disable Validation Printing", {18, 32, 116, 11}, Visible | TabStop},  // 35
      // "Jounal" stays as it is: users know the box by this text.
      {1054, ItemKind::CheckBox, "Disable Jounal Printing", {18, 20, 97, 11}, Visible | TabStop},  // 36
      {1055, ItemKind::CheckBox, "Enable KV-1150 Compatibility", {306, 104, 112, 8}, Visible | TabStop},  // 37
      {1056, ItemKind::CheckBox, "Add LF (linefeed) to Each CR Received", {306, 93, 145, 8}, Visible | TabStop},  // 38
      {1057, ItemKind::CheckBox, "Emulate Printers with No Receive buffers",
       {306, 82, 148, 11}, Visible | TabStop},  // 39
      {1058, ItemKind::CheckBox, "Enable Strict KV3090 Emulation", {306, 71, 140, 11}, Visible | TabStop},  // 40
      {1070, ItemKind::Edit, "", {414, 250, 50, 15}, Visible | Border | AutoHScroll},  // 41
      {UnaddressedId, ItemKind::StaticText, "Feature ID", {370, 253, 37, 9}, Visible},  // 42
      {1071, ItemKind::Edit, "", {414, 267, 50, 14}, Visible | Disabled | Border | AutoHScroll},  // 43
      {UnaddressedId, ItemKind::StaticText, "Value", {384, 267, 22, 8}, Visible},  // 44
      {1073, ItemKind::PushButton, "Get", {321, 266, 46, 14}, Visible | TabStop},  // 45
      {1011, ItemKind::ComboDropDown, "", {387, 20, 88, 108}, Visible | TabStop | VScroll},  // 46
      {1075, ItemKind::PushButton, "Read All", {307, 337, 65, 17}, Visible | TabStop},  // 47
      {1076, ItemKind::PushButton, "Write All", {307, 366, 65, 18}, Visible | TabStop},  // 48
      {UnaddressedId, ItemKind::StaticText, "[99/x63]", {279, 92, 33, 11}, Disabled},  // 49
      {UnaddressedId, ItemKind::StaticText, "[98/x62]", {233, 174, 31, 9}, Disabled},  // 50
      {UnaddressedId, ItemKind::StaticText, "[100/x64]", {236, 242, 33, 11}, Disabled},  // 51
      {UnaddressedId, ItemKind::StaticText, "[102/x66]", {259, 268, 35, 9}, Disabled},  // 52
      {UnaddressedId, ItemKind::StaticText, "[101/x65]", {258, 337, 33, 10}, Disabled},  // 53
      {UnaddressedId, ItemKind::StaticText, "[85/x55]", {270, 184, 32, 9}, Disabled | AlignRight},  // 54
      {UnaddressedId, ItemKind::StaticText, "[76/x4C]", {267, 206, 30, 10}, Disabled | AlignRight},  // 55
      {UnaddressedId, ItemKind::StaticText, "[96/x60]", {277, 25, 29, 12}, Disabled | AlignRight},  // 56
      {UnaddressedId, ItemKind::StaticText, "[97/x61]", {264, 39, 29, 11}, Disabled | AlignRight},  // 57
      {UnaddressedId, ItemKind::StaticText, "[86/x56]", {267, 144, 31, 11}, Disabled | AlignRight},  // 58
      {UnaddressedId, ItemKind::StaticText, "[87/x57]", {270, 161, 30, 9}, Disabled | AlignRight},  // 59
      {UnaddressedId, ItemKind::GroupBox, "TEST/DEBUGGING OPTIONS", {11, 324, 247, 43}, Visible},  // 60
      {UnaddressedId, ItemKind::GroupBox, "ML VALIDATION OPTIONS", {12, 189, 244, 61}, Visible},  // 61
      {UnaddressedId, ItemKind::GroupBox, "FONT OPTIONS", {11, 101, 245, 81}, Visible},  // 62
      {UnaddressedId, ItemKind::GroupBox, "PRINTER OPTIONS", {12, 11, 244, 82}, Visible},  // 63
      {UnaddressedId, ItemKind::GroupBox, "EMULATION OPTIONS", {299, 61, 197, 58}, Visible},  // 64
      {UnaddressedId, ItemKind::GroupBox, "MISCELLANEOUS OPTIONS", {12, 258, 245, 61}, Visible},  // 65
      {1077, ItemKind::CheckBox, "Enable Auto Header", {18, 281, 142, 8}, Visible | TabStop},  // 66
      {1078, ItemKind::CheckBox, "Enable Auto Footer", {18, 292, 151, 8}, Visible | TabStop},  // 67
      {1079, ItemKind::ProgressBar, "", {304, 306, 171, 20}, Visible | Border},  // 68
      {UnaddressedId, ItemKind::GroupBox, "FACTORY USE:  Feature Values", {299, 238, 198, 49}, Visible},  // 69
      {UnaddressedId, ItemKind::GroupBox, "SETUP ID", {299, 128, 197, 99}, Visible},  // 70
      {UnaddressedId, ItemKind::GroupBox, "DEFAULT FONTS", {300, 11, 196, 41}, Visible},  // 71
      {1081, ItemKind::CheckBox, "Default Spacing Reduced: 8 lpi", {18, 222, 127, 10}, Visible | TabStop},  // 72
      {1082, ItemKind::StaticText, "Version  ", {177, 368, 28, 18}, Visible | CenterVertically},  // 73
      {1083, ItemKind::Edit, "", {208, 373, 48, 12}, Visible | Disabled | AutoHScroll},  // 74
      {UnaddressedId, ItemKind::StaticText, MakerNotice, {11, 369, 121, 17}, Visible | CenterVertically},  // 75
      {UnaddressedId, ItemKind::StaticText, "(0) - 255", {467, 156, 26, 11}, Visible},  // 76
      {UnaddressedId, ItemKind::StaticText, "(0) - 255", {466, 139, 26, 11}, Visible},  // 77
      {UnaddressedId, ItemKind::StaticText, "PROGRESS", {305, 295, 53, 8}, Visible},  // 78
      {1084, ItemKind::CheckBox, "Enable Text Commands", {18, 304, 151, 8}, Visible | TabStop},  // 79
  };
  // clang-format on
  return t;
}

// Builds the small About template in the same way as the main one: the frame first, then the items
// in tab order. Only the OK button has an id that handlers can use and a tab stop, so it is the
// one item that takes the keyboard.
DialogTemplate BuildAboutDialog() {
  DialogTemplate t;
  t.id = AboutDialogId;
  t.caption = "About kv5300_config_app";
  // The button ends at 178 + 50 = 228 of these 235 units. The two text lines end at 40 + 119 =
  // 159, which leaves 19 units before the button, so a longer notice needs a wider rectangle and
  // perhaps a wider dialog.
  t.width = 235;
  t.height = 55;
  t.fontName = "MS Sans Serif";
  t.fontPointSize = 8;
  // The icon is the one item with a sixth field, the resource number of its picture; TemplateImage
  // answers for IconId and gives a null picture for other numbers. NoPrefix makes an ampersand in
  // the text show as itself instead of underlining the next letter. DefaultButton lets Enter press
  // OK.
  t.items = {
      {UnaddressedId, ItemKind::Icon, "", {11, 17, 20, 20}, Visible, IconId},
      {UnaddressedId, ItemKind::StaticText, "kv5300_config_app Version 1.0", {40, 10, 119, 8}, Visible | NoPrefix},
      {UnaddressedId, ItemKind::StaticText, LegalNotice, {40, 25, 119, 8}, Visible},
      {dialogs::IdOk, ItemKind::PushButton, "OK", {178, 7, 50, 14}, Visible | TabStop | DefaultButton},
  };
  return t;
}

}  // namespace

const DialogTemplate& MainDialogTemplate() {
  // The static local is built on the first call, and C++ guarantees that this happens once even if
  // threads race. Later calls return the same object, so the reference stays valid until the
  // program ends, and building on demand avoids relying on the order in which globals of different
  // source files are initialised.
  static const DialogTemplate dialog = BuildMainDialog();
  return dialog;
}

const DialogTemplate& AboutDialogTemplate() {
  // Kept apart from the main template, so the About items are not built until the box is first
  // opened.
  static const DialogTemplate dialog = BuildAboutDialog();
  return dialog;
}

}  // namespace ConfigResources
