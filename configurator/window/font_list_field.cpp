// Keeping an editable font list's selection on the entry its field shows.
#include "configurator/window/font_list_field.h"

#include <QComboBox>
#include <QLineEdit>

namespace FontListField {

void SelectionFollowsText(QComboBox& list) {
  if (!list.isEditable()) return;
  QComboBox* combo = &list;
  // Typing changes only the field: the list would keep the entry chosen before and send its code.
  QObject::connect(combo, &QComboBox::editTextChanged, combo, [combo](const QString& text) {
    const int entry = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (entry == combo->currentIndex()) return;
    if (entry >= 0) {
      combo->setCurrentIndex(entry);  // the same text: the field and its caret stay as they are
      return;
    }
    // Taking the selection empties the field; the user's text and caret come back.
    QLineEdit* field = combo->lineEdit();
    const int caret = field->cursorPosition();
    combo->setCurrentIndex(-1);
    field->setText(text);
    field->setCursorPosition(caret);
  });
}

}  // namespace FontListField
