// A template's font as the dialog manager makes it (the face at the point size on the screen's
// resolution), measured before any window exists: its base units, and the room a text needs, for
// windows that size themselves to a text.
#pragma once

#include <string>

#include "dialogs/dialog_template.h"

namespace dialogs {

// The dialog manager's base units for the template's font: the average width of the letters A..Z a..z
// and the font's height. Zeros when no font could be made.
DialogBaseUnits MeasureBaseUnits(const DialogTemplate& dialog);

// Width and height, in dialog units rounded up, of text in the template's font, wrapped at words to
// at most maxWidth dialog units.
DialogRect MeasureTextUnits(const DialogTemplate& dialog, const std::string& text, int maxWidth);

}  // namespace dialogs
