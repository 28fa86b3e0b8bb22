// Each operation of the controls interface on the widget kinds the template builder makes.
#include "dialogs/qt/qt_controls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>

namespace dialogs {
namespace {

// Carries out each operation by looking up the id's widget and casting it to a kind that supports
// the request. The lookup gives null for an unknown id and the cast keeps it null, so unknown ids
// and unsuitable kinds take the same path: reads give an empty or neutral value, changes do
// nothing. Steps of progress bars are kept in a map beside the widgets, since QProgressBar has
// none; this constant serves until one is set.
constexpr int DefaultProgressStep = 10;

// QProgressBar ignores a value outside its range, so the position is clamped first: with a range
// of 0 to 100, 130 shows as 100. Calling repaint draws at once instead of waiting for the event
// loop.
void SetPosition(QProgressBar* bar, int position) {
  bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
  bar->repaint();
}

// Without a selection a combo box shows no entry, also after entries are added.
void KeepNoSelection(QComboBox* combo, int selectionBefore, const QString& typedBefore) {
  // With an entry selected there is nothing to undo, as Qt keeps the selection on that entry when
  // others are inserted.
  if (selectionBefore != -1) return;
  // Removing the selection also empties an editable field, so the typed text must be put back
  // after this call, not before.
  combo->setCurrentIndex(-1);
  if (combo->isEditable()) combo->setEditText(typedBefore);
}

}  // namespace

// Stores the pointer without owning it; the widget must outlive every later use of its id.
void QtControls::Add(int id, QWidget* widget) { widgets_.emplace(id, widget); }

QWidget* QtControls::Widget(int id) const {
  auto it = widgets_.find(id);
  return it == widgets_.end() ? nullptr : it->second;
}

std::string QtControls::Text(int id) const {
  QWidget* w = Widget(id);
  QString text;
  if (auto* edit = qobject_cast<QLineEdit*>(w))
    text = edit->text();
  else if (auto* combo = qobject_cast<QComboBox*>(w))
    text = combo->currentText();
  else if (auto* button = qobject_cast<QAbstractButton*>(w))
    text = button->text();
  else if (auto* label = qobject_cast<QLabel*>(w))
    text = label->text();
  else if (auto* group = qobject_cast<QGroupBox*>(w))
    text = group->title();
  return text.toStdString();
}

void QtControls::SetText(int id, const std::string& text) {
  QWidget* w = Widget(id);
  const QString value = QString::fromStdString(text);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(value);
    // An edit given a text shows its beginning; a read-only one, where nobody can scroll by typing,
    // offers the whole text as its tooltip.
    edit->setCursorPosition(0);
    if (edit->isReadOnly()) edit->setToolTip(value);
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    // A list without an edit field ignores the text; its selection changes by index only.
    if (combo->isEditable()) combo->setEditText(value);
  } else if (auto* button = qobject_cast<QAbstractButton*>(w))
    button->setText(value);
  else if (auto* label = qobject_cast<QLabel*>(w))
    label->setText(value);
  else if (auto* group = qobject_cast<QGroupBox*>(w))
    group->setTitle(value);
}

int QtControls::CheckState(int id) const {
  auto* button = qobject_cast<QAbstractButton*>(Widget(id));
  return button != nullptr && button->isCheckable() && button->isChecked() ? 1 : 0;
}

void QtControls::SetCheckState(int id, int state) {
  auto* button = qobject_cast<QAbstractButton*>(Widget(id));
  if (button == nullptr || !button->isCheckable()) return;
  // An exclusive group refuses to clear its checked button; the interface may clear it all the same.
  QButtonGroup* group = button->group();
  const bool exclusive = group != nullptr && group->exclusive();
  if (exclusive && state == 0) group->setExclusive(false);
  // Any state other than 0 checks the button, so 2 reads back as 1 from CheckState.
  button->setChecked(state != 0);
  if (exclusive && state == 0) group->setExclusive(true);
}

bool QtControls::IsEnabled(int id) const {
  QWidget* w = Widget(id);
  return w != nullptr && w->isEnabled();
}

void QtControls::SetEnabled(int id, bool enabled) {
  if (QWidget* w = Widget(id)) w->setEnabled(enabled);
}

bool QtControls::IsVisible(int id) const {
  QWidget* w = Widget(id);
  // Asks for the control's own hidden flag, because isVisible would also be false while the window
  // itself is not yet shown.
  return w != nullptr && !w->isHidden();
}

void QtControls::SetVisible(int id, bool visible) {
  if (QWidget* w = Widget(id)) w->setVisible(visible);
}

int QtControls::ListCount(int id) const {
  auto* combo = qobject_cast<QComboBox*>(Widget(id));
  return combo ? combo->count() : 0;
}

std::string QtControls::ListEntry(int id, int index) const {
  auto* combo = qobject_cast<QComboBox*>(Widget(id));
  return combo && index >= 0 && index < combo->count() ? combo->itemText(index).toStdString() : std::string();
}

void QtControls::AddListEntry(int id, const std::string& text) {
  auto* combo = qobject_cast<QComboBox*>(Widget(id));
  if (combo == nullptr) return;
  const QString entry = QString::fromStdString(text);
  // Selection and text are read before the insertion, since Qt may select the first entry added to
  // an empty list and overwrite the field.
  const int selection = combo->currentIndex();
  const QString typed = combo->currentText();
  int at = combo->count();
  if (combo->property("dialogSorted").toBool()) {
    // The search passes entries that compare equal, ignoring case, so duplicates keep their order
    // of arrival: "beta" added to "alpha", "Beta" goes in at 2. This relies on the list being
    // sorted already.
    at = 0;
    while (at < combo->count() && QString::compare(combo->itemText(at), entry, Qt::CaseInsensitive) <= 0) ++at;
  }
  combo->insertItem(at, entry);
  KeepNoSelection(combo, selection, typed);
}

void QtControls::ClearList(int id) {
  auto* combo = qobject_cast<QComboBox*>(Widget(id));
  if (combo == nullptr) return;
  combo->clear();
  if (combo->isEditable()) combo->setEditText(QString());
}

int QtControls::ListSelection(int id) const {
  auto* combo = qobject_cast<QComboBox*>(Widget(id));
  return combo ? combo->currentIndex() : -1;
}

void QtControls::SetListSelection(int id, int index) {
  auto* combo = qobject_cast<QComboBox*>(Widget(id));
  if (combo == nullptr) return;
  // An index out of range removes the selection: with three entries, both 3 and -2 become -1.
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
  if (combo->currentIndex() == -1 && combo->isEditable()) combo->setEditText(QString());
}

void QtControls::ClearSelectionKeepingText(int id) {
  auto* combo = qobject_cast<QComboBox*>(Widget(id));
  if (combo == nullptr || !combo->isEditable()) {
    // Covers a fixed list, which has no typed text to keep, and also an unknown id, which
    // SetListSelection ignores.
    SetListSelection(id, -1);
    return;
  }
  // Taking the selection empties the field; the text and its caret come back.
  QLineEdit* field = combo->lineEdit();
  const QString shown = field->text();
  const int caret = field->cursorPosition();
  combo->setCurrentIndex(-1);
  field->setText(shown);
  // Must follow setText, which moves the caret to the end of the text.
  field->setCursorPosition(caret);
}

void QtControls::SetProgressRange(int id, int low, int high) {
  auto* bar = qobject_cast<QProgressBar*>(Widget(id));
  if (bar == nullptr) return;
  // Read before the range changes, as setRange may discard it. A position of 80 under a new range
  // of 0 to 50 ends up at 50.
  const int position = bar->value();
  bar->setRange(low, high);  // may reset the bar below its range; the position is set again
  SetPosition(bar, position);
}

void QtControls::SetProgressStep(int id, int step) {
  if (qobject_cast<QProgressBar*>(Widget(id))) progressSteps_[id] = step;
}

void QtControls::SetProgressPosition(int id, int position) {
  if (auto* bar = qobject_cast<QProgressBar*>(Widget(id))) SetPosition(bar, position);
}

int QtControls::ProgressPosition(int id) const {
  auto* bar = qobject_cast<QProgressBar*>(Widget(id));
  return bar ? bar->value() : 0;
}

void QtControls::StepProgress(int id) {
  auto* bar = qobject_cast<QProgressBar*>(Widget(id));
  if (bar == nullptr) return;
  // Uses find because operator[] would record a step of 0 for a bar that was never given one.
  auto step = progressSteps_.find(id);
  SetPosition(bar, SteppedPosition(bar->minimum(), bar->maximum(),
                                   step == progressSteps_.end() ? DefaultProgressStep : step->second, bar->value()));
}

void QtControls::MoveCaretToEnd(int id) {
  QWidget* w = Widget(id);
  // A list that is not editable has no line edit, so w becomes null and the next cast skips it.
  if (auto* combo = qobject_cast<QComboBox*>(w)) w = combo->lineEdit();
  // Passing false drops any selected text instead of extending the selection to the end.
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->end(false);
}

}  // namespace dialogs
