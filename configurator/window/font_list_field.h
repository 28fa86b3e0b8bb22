// A font list with an edit field (the journal list) whose selection follows the text the field shows:
// text that is no entry of the list leaves it without selection, so Write All and Save take nothing
// from it; text equal to an entry selects that entry.
#pragma once

#include "dialogs/controls.h"

namespace FontListField {

// Takes the list's CBN_EDITCHANGE: the user changed the field's text.
void FollowText(dialogs::Controls& controls, int list);

}  // namespace FontListField
