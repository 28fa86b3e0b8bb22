// The built window, checked for what matters: order, ids, geometry, states and the font lists.
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <set>

#include "configurator/window/config_templates.h"
#include "tests/configurator/window/window_fixture.h"

namespace {

using dialogs::ItemKind;
using testing_support::ConfigWindowTest;

// Compares two lists: the tab stops in template order, and the widgets that really get the focus
// as Tab is pressed. Items() runs parallel to Template().items, so index i names the same control
// in both.
TEST_F(ConfigWindowTest, TabOrderIsTemplateOrderOverTheTabStops) {
  OpenWindow();
  const auto& items = window->Template().items;
  std::vector<QWidget*> expected;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].Has(dialogs::ItemStyle::TabStop)) expected.push_back(window->Items()[i]);
  }
  ASSERT_EQ(expected.size(), 38u);  // EXIT, four setup edits, two lists, 1028, four buttons, 26 check boxes
  // The walk relies on this start, since it records the focus before it presses Tab.
  EXPECT_EQ(QApplication::focusWidget(), expected.front());  // "EXIT", the first control in tab order

  std::vector<QWidget*> walked;
  // The loop only counts steps: each pass records the focused control and then moves on, so where
  // the last Tab leads is not recorded.
  for (QWidget* w : expected) {
    (void)w;
    QWidget* focused = QApplication::focusWidget();
    // An editable list has its line edit focused; the list is the item.
    if (focused && qobject_cast<QComboBox*>(focused->parentWidget())) focused = focused->parentWidget();
    walked.push_back(focused);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(walked, expected);
}

TEST_F(ConfigWindowTest, IdsAreUniqueAndEveryItemLiesInsideTheWindow) {
  OpenWindow();
  std::set<int> ids;
  const QRect client = window->rect();
  for (size_t i = 0; i < window->Items().size(); ++i) {
    const auto& item = window->Template().items[i];
    // Items with UnaddressedId may share it, so they are left out of the uniqueness check but
    // still have to lie inside the window.
    if (item.id != dialogs::UnaddressedId) {
      EXPECT_TRUE(ids.insert(item.id).second) << "id " << item.id;
    }
    // geometry() is relative to the parent, which makes it comparable with the window's own
    // rect(). Hidden items are checked as well.
    EXPECT_TRUE(client.contains(window->Items()[i]->geometry())) << "item " << i + 1;
  }
  EXPECT_EQ(window->Items().size(), 79u);
}

TEST_F(ConfigWindowTest, ItemsSitWhereTheirDialogUnitsPutThem) {
  OpenWindow();
  const dialogs::DialogBaseUnits base = window->BaseUnits();
  // Converts the edges and subtracts, instead of converting the width and height. EXIT runs from
  // 419 to 478 units, so its width is pixels(478) - pixels(419), which rounding can make differ
  // from pixels(59).
  const auto px = [&](int x, int y, int w, int h) {
    return QRect(dialogs::HorizontalPixels(x, base), dialogs::VerticalPixels(y, base),
                 dialogs::HorizontalPixels(x + w, base) - dialogs::HorizontalPixels(x, base),
                 dialogs::VerticalPixels(y + h, base) - dialogs::VerticalPixels(y, base));
  };
  EXPECT_EQ(window->size(), QSize(dialogs::HorizontalPixels(504, base), dialogs::VerticalPixels(394, base)));
  EXPECT_EQ(Control(2)->geometry(), px(419, 366, 59, 18));         // EXIT
  EXPECT_EQ(Control(1079)->geometry(), px(304, 306, 171, 20));     // progress bar
  EXPECT_EQ(Control(1000)->geometry(), px(420, 205, 44, 12));      // CLAMP DELAY field
  EXPECT_EQ(Control(1015)->pos(), px(387, 35, 88, 99).topLeft());  // a list: only its closed height differs
}

TEST_F(ConfigWindowTest, StatesOfTheBuiltWindow) {
  OpenWindow();
  const auto& items = window->Template().items;
  int hidden = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    // A caption of more than one character that starts with '[' marks an item that has to be
    // hidden; the size test also keeps front() off empty texts.
    if (items[i].text.size() > 1 && items[i].text.front() == '[') {
      // isHidden() tells that the item itself was hidden, while isVisible() would also be false
      // because of a hidden parent.
      EXPECT_TRUE(window->Items()[i]->isHidden()) << items[i].text;
      EXPECT_FALSE(window->Items()[i]->isVisible()) << items[i].text;
      ++hidden;
    } else {
      EXPECT_TRUE(window->Items()[i]->isVisible()) << "item " << i + 1;
    }
  }
  // Pins the number, so an item that loses its bracket and becomes visible does not pass
  // unnoticed.
  EXPECT_EQ(hidden, 11);

  EXPECT_FALSE(Control(1071)->isEnabled());
  EXPECT_TRUE(Control(1070)->isEnabled());
  EXPECT_FALSE(Control(1083)->isEnabled());
  EXPECT_EQ(Controls().Text(1083), "1.0.0.2");
  EXPECT_EQ(window->windowTitle(), "kv5300_config_app");

  auto* journal = qobject_cast<QComboBox*>(Control(1011));
  auto* validation = qobject_cast<QComboBox*>(Control(1015));
  ASSERT_TRUE(journal && validation);
  EXPECT_TRUE(journal->isEditable());
  EXPECT_FALSE(validation->isEditable());
  const char* const fonts[] = {"Standard - Default", "Standard", "Standard Bold",   "Large",       "Large Bold", "Tiny",
                               "Times Roman",        "OCR",      "Standard Italic", "Large Italic"};
  for (auto* list : {journal, validation}) {
    ASSERT_EQ(list->count(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(list->itemText(i), fonts[i]);
    // Qt normally makes the first entry current when an empty list is filled, so the selection has
    // to be cleared after filling for this to hold.
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(list->currentText(), "");
  }

  // Nothing else is filled: check boxes clear, fields empty, progress at its start.
  for (const auto& item : items) {
    if (item.kind == ItemKind::CheckBox) {
      EXPECT_EQ(Controls().CheckState(item.id), 0);
    }
    // 1083 is the exception because it shows the version checked above.
    if (item.kind == ItemKind::Edit && item.id != 1083) {
      EXPECT_EQ(Controls().Text(item.id), "");
    }
  }
  EXPECT_EQ(Controls().ProgressPosition(1079), 0);

  // The journal list takes typed text, which stays typed text.
  journal->setFocus();
  QTest::keyClicks(journal, "Mine");
  QTest::keyClick(journal, Qt::Key_Return);
  EXPECT_EQ(Controls().Text(1011), "Mine");
  // By default Qt adds the typed text of an editable list as a new entry on Return, so a count
  // still at 10 shows that this is switched off.
  EXPECT_EQ(journal->count(), 10);
}

}  // namespace
