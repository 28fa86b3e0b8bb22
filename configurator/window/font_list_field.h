// A font list with an edit field (the journal list) whose selection follows the text the field shows:
// text that is no entry of the list leaves it without selection, so Write All and Save take nothing
// from it; text equal to an entry selects that entry.
#pragma once

class QComboBox;

namespace FontListField {

// Does nothing for a list without an edit field: it can only show one of its entries.
void SelectionFollowsText(QComboBox& list);

}  // namespace FontListField
