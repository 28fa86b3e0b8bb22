// Keeping an editable font list's selection on the entry its field shows.
#include "configurator/window/font_list_field.h"

#include <string>

namespace FontListField {

void FollowText(dialogs::Controls& controls, int list) {
  const std::string shown = controls.Text(list);
  int entry = -1;
  for (int index = 0; index < controls.ListCount(list) && entry < 0; ++index)
    if (controls.ListEntry(list, index) == shown) entry = index;
  if (entry == controls.ListSelection(list)) return;
  // Typing changes only the field: the list would keep the entry chosen before and send its code.
  if (entry >= 0)
    controls.SetListSelection(list, entry);  // the same text: the field and its caret stay as they are
  else
    controls.ClearSelectionKeepingText(list);
}

}  // namespace FontListField
