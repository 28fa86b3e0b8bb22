// Widgets from template items: one kind of widget per item kind, styled from the item's flags.
#include "dialogs/qt/template_builder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace dialogs {
namespace {

QString FromText(const std::string& text) { return QString::fromStdString(text); }

// A static text shows "&&" as "&" and takes a single '&' as the mark of a mnemonic, not as a glyph.
QString WithoutPrefixMarks(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

Qt::Alignment TextAlignment(const DialogItem& item) {
  Qt::Alignment horizontal = Qt::AlignLeft;
  if (item.Has(ItemStyle::AlignRight)) horizontal = Qt::AlignRight;
  if (item.Has(ItemStyle::AlignCenter)) horizontal = Qt::AlignHCenter;
  return horizontal | (item.Has(ItemStyle::CenterVertically) ? Qt::AlignVCenter : Qt::AlignTop);
}

QWidget* MakeStaticText(const DialogItem& item, QWidget* parent) {
  const QString text = FromText(item.text);
  auto* label = new QLabel(item.Has(ItemStyle::NoPrefix) ? text : WithoutPrefixMarks(text), parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(TextAlignment(item));
  return label;
}

QWidget* MakeEdit(const DialogItem& item, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setFrame(item.Has(ItemStyle::Border));
  edit->setReadOnly(item.Has(ItemStyle::ReadOnly));
  if (item.Has(ItemStyle::AlignRight)) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return edit;
}

QWidget* MakeCombo(const DialogItem& item, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  if (item.kind == ItemKind::ComboDropDown) {
    combo->setEditable(true);
    // Typed text stays typed text: Enter never adds it to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
  }
  combo->setProperty("dialogSorted", item.Has(ItemStyle::Sorted));
  return combo;
}

QWidget* MakeImage(const DialogItem& item, QWidget* parent, const QRect& rect, const ImageLoader& images) {
  auto* label = new QLabel(parent);
  label->setAlignment(item.kind == ItemKind::Icon ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignCenter);
  QPixmap picture = images ? images(item.resource) : QPixmap();
  if (!picture.isNull()) {
    const QSize size = item.kind == ItemKind::Icon ? QSize(IconPixels, IconPixels) : rect.size();
    label->setPixmap(picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  return label;
}

QWidget* MakeItem(const DialogItem& item, QWidget* parent, const QRect& rect, const ImageLoader& images) {
  switch (item.kind) {
    case ItemKind::PushButton: {
      auto* button = new QPushButton(FromText(item.text), parent);
      // Enter is the dialog's to route (see QtDialog), never a button's own.
      button->setAutoDefault(false);
      button->setDefault(item.Has(ItemStyle::DefaultButton));
      return button;
    }
    case ItemKind::CheckBox: return new QCheckBox(FromText(item.text), parent);
    case ItemKind::RadioButton: {
      // Exclusive by its template group (a QButtonGroup overrides the parent's siblings); auto-exclusive
      // all the same, as that is what makes assistive technology present it as a radio button.
      return new QRadioButton(FromText(item.text), parent);
    }
    case ItemKind::GroupBox: {
      auto* group = new QGroupBox(FromText(item.text), parent);
      group->setAttribute(Qt::WA_TransparentForMouseEvents);
      // The title sits on the frame's top line, so the frame stays clear of the first row inside it.
      const int half = QFontMetrics(parent->font()).height() / 2;
      group->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 2px;"
                                          " margin-top: %1px; }"
                                          "QGroupBox::title { subcontrol-origin: margin; left: 6px;"
                                          " padding: 0 2px; background-color: palette(window); }")
                               .arg(half));
      return group;
    }
    case ItemKind::StaticText: return MakeStaticText(item, parent);
    case ItemKind::Edit: return MakeEdit(item, parent);
    case ItemKind::ComboDropDown:
    case ItemKind::ComboDropDownList: return MakeCombo(item, parent);
    case ItemKind::ProgressBar: {
      auto* bar = new QProgressBar(parent);
      bar->setTextVisible(false);
      bar->setRange(0, 100);
      bar->setValue(0);
      return bar;
    }
    case ItemKind::Icon:
    case ItemKind::Picture: return MakeImage(item, parent, rect, images);
  }
  return new QWidget(parent);
}

// The platform's font is wider than the one the templates were drawn for: a text that would be cut
// off in its item is set a little smaller, down to three quarters of the dialog font.
void FitText(const DialogItem& item, QWidget* widget) {
  QString text;
  int room = widget->width();
  bool wraps = false;
  if (auto* label = qobject_cast<QLabel*>(widget); label && item.kind == ItemKind::StaticText) {
    text = label->text();
    wraps = true;
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    text = button->text().remove('&');
    // Check and radio boxes draw their indicator before the text; push buttons need a margin.
    room -= item.kind == ItemKind::PushButton ? 6 : widget->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6;
  } else {
    return;
  }
  if (text.isEmpty()) return;
  QFont font = widget->font();
  const qreal smallest = font.pointSizeF() * 0.75;
  const auto fits = [&](const QFont& f) {
    const QFontMetrics metrics(f);
    if (!wraps) return metrics.horizontalAdvance(text) <= room;
    const QRect needed = metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, text);
    return needed.width() <= room && needed.height() <= widget->height();
  };
  bool changed = false;
  while (!fits(font) && font.pointSizeF() - 0.25 >= smallest) {
    font.setPointSizeF(font.pointSizeF() - 0.25);
    changed = true;
  }
  if (changed) widget->setFont(font);
}

bool TakesFocus(ItemKind kind) {
  switch (kind) {
    case ItemKind::PushButton:
    case ItemKind::CheckBox:
    case ItemKind::RadioButton:
    case ItemKind::Edit:
    case ItemKind::ComboDropDown:
    case ItemKind::ComboDropDownList: return true;
    default: return false;
  }
}

}  // namespace

QFont DialogFont(const DialogTemplate& dialog) {
  QFont font;
  if (dialog.fontName.empty() || dialog.fontName == "MS Sans Serif" || dialog.fontName == "MS Shell Dlg") {
    font.setFamily(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
  } else {
    font.setFamily(FromText(dialog.fontName));
  }
  font.setPointSize(dialog.fontPointSize > 0 ? dialog.fontPointSize : 8);
  return font;
}

DialogBaseUnits MeasureBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int alphabet = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {AverageCharWidth(alphabet), metrics.height()};
}

QRect PixelRect(const DialogRect& rect, DialogBaseUnits base) {
  const int left = HorizontalPixels(rect.x, base);
  const int top = VerticalPixels(rect.y, base);
  // Right and bottom edges convert on their own, as the dialog manager maps a rectangle.
  const int right = HorizontalPixels(rect.x + rect.width, base);
  const int bottom = VerticalPixels(rect.y + rect.height, base);
  return QRect(left, top, right - left, bottom - top);
}

std::vector<QWidget*> BuildTemplateItems(const DialogTemplate& dialog, QWidget* parent, DialogBaseUnits base,
                                         const ImageLoader& images) {
  std::vector<QWidget*> widgets;
  QButtonGroup* radioGroup = nullptr;
  QWidget* previousInTabOrder = nullptr;
  for (const DialogItem& item : dialog.items) {
    const QRect rect = PixelRect(item.rect, base);
    QWidget* widget = MakeItem(item, parent, rect, images);

    if (item.kind == ItemKind::ComboDropDown || item.kind == ItemKind::ComboDropDownList) {
      // The template's height is that of the dropped list; the closed box is as tall as its font needs.
      widget->setGeometry(rect.x(), rect.y(), rect.width(), widget->sizeHint().height());
    } else if ((item.kind == ItemKind::CheckBox || item.kind == ItemKind::RadioButton) &&
               rect.height() < widget->sizeHint().height()) {
      // A box lower than the platform's indicator grows evenly about its middle rather than cutting it.
      const int grow = widget->sizeHint().height() - rect.height();
      widget->setGeometry(rect.adjusted(0, -grow / 2, 0, grow - grow / 2));
    } else {
      widget->setGeometry(rect);
    }

    FitText(item, widget);

    if (item.kind == ItemKind::RadioButton) {
      if (radioGroup == nullptr || item.Has(ItemStyle::GroupStart)) {
        radioGroup = new QButtonGroup(parent);
        radioGroup->setExclusive(true);
      }
      radioGroup->addButton(static_cast<QRadioButton*>(widget));
    } else if (item.Has(ItemStyle::GroupStart)) {
      radioGroup = nullptr;
    }

    if (TakesFocus(item.kind)) {
      widget->setFocusPolicy(item.Has(ItemStyle::TabStop) ? Qt::StrongFocus : Qt::ClickFocus);
      if (previousInTabOrder != nullptr) QWidget::setTabOrder(previousInTabOrder, widget);
      previousInTabOrder = widget;
    } else {
      widget->setFocusPolicy(Qt::NoFocus);
    }
    widget->setEnabled(!item.Has(ItemStyle::Disabled));
    widget->setHidden(!item.Has(ItemStyle::Visible));
    widgets.push_back(widget);
  }
  for (size_t i = 0; i < widgets.size(); ++i) {
    if (dialog.items[i].kind == ItemKind::GroupBox) widgets[i]->lower();
  }
  return widgets;
}

}  // namespace dialogs
