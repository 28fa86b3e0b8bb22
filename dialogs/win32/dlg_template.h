// A dialog template as the Win32 dialog manager reads it: the in-memory DLGTEMPLATE with DS_SETFONT
// (the template's font name and point size), one DLGITEMTEMPLATE per item in template order, positions
// and sizes in dialog units as they stand (the dialog manager converts them with the font's base units).
#pragma once

#include <cstdint>
#include <vector>

#include "dialogs/dialog_template.h"

namespace dialogs {

// The window styles of the dialog itself: a modal frame with caption and system menu, centred, shown.
std::uint32_t DialogWindowStyle();
// The window style of an item's control from its kind and ItemStyle flags.
std::uint32_t ItemWindowStyle(const DialogItem& item);

// The template as words, for DialogBoxIndirectParamW; every item starts on a 4-byte boundary of the
// buffer, whose storage is at least that aligned. Icon and Picture items name their resource by
// number, loaded from the module the dialog is created with.
std::vector<std::uint16_t> BuildDlgTemplate(const DialogTemplate& dialog);

}  // namespace dialogs
