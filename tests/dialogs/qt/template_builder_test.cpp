// Template builder: dialog units to pixels, and the widgets it makes from items.
#include "dialogs/qt/template_builder.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "tests/support/qt_test_support.h"

namespace {

using namespace dialogs;

TEST(DialogUnits, ConvertWithQuarterWidthAndEighthHeightRounded) {
  struct Case {
    int units;
    DialogBaseUnits base;
    int x, y;
  } cases[] = {
      {504, {6, 13}, 756, 819}, {394, {6, 13}, 591, 640},  // 640.25 rounds down
      {2, {6, 13}, 3, 3},                                  // 3.0 and 3.25
      {1, {6, 12}, 2, 2},                                  // 1.5 and 1.5 round away from zero
      {0, {7, 15}, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HorizontalPixels(c.units, c.base), c.x) << c.units;
    EXPECT_EQ(VerticalPixels(c.units, c.base), c.y) << c.units;
  }
  EXPECT_EQ(AverageCharWidth(333), 6);  // 333 / 26 = 12, halved rounding up
  EXPECT_EQ(AverageCharWidth(350), 7);  // 13 -> 7
}

TEST(DialogUnits, RectangleEdgesConvertSeparately) {
  // Two items that touch in dialog units touch in pixels too.
  const DialogBaseUnits base{7, 15};
  const QRect left = PixelRect({11, 3, 13, 5}, base);
  const QRect right = PixelRect({24, 3, 13, 5}, base);
  EXPECT_EQ(left.x() + left.width(), right.x());
  EXPECT_EQ(left, QRect(19, 6, 23, 9));
}

TEST(DialogFont, SansSerifAtThePointSizeOfTheTemplate) {
  testing_support::TestApplication();
  DialogTemplate t;
  t.fontName = "MS Sans Serif";
  t.fontPointSize = 8;
  const QFont font = DialogFont(t);
  EXPECT_EQ(font.pointSize(), 8);
  EXPECT_EQ(font.styleHint(), QFont::SansSerif);
  const DialogBaseUnits base = MeasureBaseUnits(font);
  EXPECT_GT(base.x, 2);
  EXPECT_GT(base.y, base.x);
}

DialogTemplate KindsFixture() {
  using namespace ItemStyle;
  DialogTemplate t;
  t.caption = "kinds";
  t.width = 200;
  t.height = 120;
  t.fontName = "MS Sans Serif";
  t.items = {
      {10, ItemKind::CheckBox, "Inside", {10, 10, 80, 10}, Visible | TabStop},
      {UnaddressedId, ItemKind::StaticText, "A && B &c", {10, 24, 60, 8}, Visible | AlignRight},
      {UnaddressedId, ItemKind::StaticText, "100% & more", {10, 34, 60, 8}, Visible | NoPrefix},
      {11, ItemKind::Edit, "", {10, 44, 40, 12}, Visible | Border | ReadOnly},
      {12, ItemKind::ComboDropDown, "", {10, 60, 60, 80}, Visible | TabStop},
      {13, ItemKind::ComboDropDownList, "", {80, 60, 60, 80}, Visible | TabStop},
      {14, ItemKind::StaticText, "[hidden]", {150, 10, 30, 8}, Disabled},
      // Last in the template, so it would lie above the check box if the builder left it there.
      {UnaddressedId, ItemKind::GroupBox, "GROUP", {5, 2, 120, 20}, Visible},
  };
  return t;
}

TEST(TemplateBuilder, MakesOneWidgetPerItemStyledFromItsFlags) {
  testing_support::TestApplication();
  QDialog parent;
  const DialogTemplate t = KindsFixture();
  parent.setFont(DialogFont(t));
  const DialogBaseUnits base = MeasureBaseUnits(parent.font());
  const auto widgets = BuildTemplateItems(t, &parent, base, {});
  ASSERT_EQ(widgets.size(), t.items.size());

  EXPECT_EQ(widgets[3]->geometry(), PixelRect(t.items[3].rect, base));
  // A check box lower than its indicator grows about its middle, never shrinks.
  const QRect box = PixelRect(t.items[0].rect, base);
  EXPECT_EQ(widgets[0]->x(), box.x());
  EXPECT_EQ(widgets[0]->width(), box.width());
  EXPECT_GE(widgets[0]->height(), std::max(box.height(), widgets[0]->sizeHint().height()));
  EXPECT_LE(std::abs(widgets[0]->geometry().center().y() - box.center().y()), 1);
  auto* ampersands = qobject_cast<QLabel*>(widgets[1]);
  ASSERT_NE(ampersands, nullptr);
  EXPECT_EQ(ampersands->text(), "A & B c");
  EXPECT_TRUE(ampersands->alignment() & Qt::AlignRight);
  EXPECT_EQ(qobject_cast<QLabel*>(widgets[2])->text(), "100% & more");
  auto* edit = qobject_cast<QLineEdit*>(widgets[3]);
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_TRUE(edit->hasFrame());
  EXPECT_TRUE(qobject_cast<QComboBox*>(widgets[4])->isEditable());
  EXPECT_EQ(qobject_cast<QComboBox*>(widgets[4])->insertPolicy(), QComboBox::NoInsert);
  EXPECT_FALSE(qobject_cast<QComboBox*>(widgets[5])->isEditable());
  EXPECT_TRUE(widgets[6]->isHidden());
  EXPECT_FALSE(widgets[6]->isEnabled());
  EXPECT_EQ(widgets[4]->y(), PixelRect(t.items[4].rect, base).y());
  EXPECT_LT(widgets[4]->height(), PixelRect(t.items[4].rect, base).height());  // closed, not dropped

  // Tab order: the controls with a tab stop, in template order.
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  widgets[0]->setFocus();
  std::vector<QWidget*> order{widgets[0]};
  for (QWidget* w = widgets[0]->nextInFocusChain(); w != widgets[0] && order.size() < 10; w = w->nextInFocusChain()) {
    if (w->focusPolicy() & Qt::TabFocus && std::find(widgets.begin(), widgets.end(), w) != widgets.end())
      order.push_back(w);
  }
  EXPECT_EQ(order, (std::vector<QWidget*>{widgets[0], widgets[4], widgets[5]}));

  // A click inside the group box reaches the check box drawn in it (the window system asks childAt).
  EXPECT_EQ(parent.childAt(widgets[0]->geometry().center()), widgets[0]);
  EXPECT_EQ(parent.childAt(widgets[7]->geometry().topLeft() + QPoint(2, 2)), nullptr);
}

}  // namespace
