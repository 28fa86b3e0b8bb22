// The dialog window: building from the template, routing of clicks, keys, the close box, posted
// messages and the context menu into the command table.
#include "dialogs/qt/qt_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPushButton>

namespace dialogs {

QtDialog::QtDialog(DialogTemplate dialog, const ImageLoader& images, QWidget* parent)
    : QDialog(parent), template_(std::move(dialog)), handle_(this) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromStdString(template_.caption));
  setFont(DialogFont(template_));
  base_ = MeasureBaseUnits(font());
  setFixedSize(HorizontalPixels(template_.width, base_), VerticalPixels(template_.height, base_));

  items_ = BuildTemplateItems(template_, this, base_, images);
  for (size_t i = 0; i < items_.size(); ++i) {
    const DialogItem& item = template_.items[i];
    if (item.id == UnaddressedId) continue;
    controls_.Add(item.id, items_[i]);
    if (auto* button = qobject_cast<QAbstractButton*>(items_[i])) {
      const int id = item.id;
      connect(button, &QAbstractButton::clicked, this, [this, id] { SendCommand(id); });
    }
  }

  systemMenu_ = new QMenu(this);
  systemMenu_->addAction(tr("Close"), this, [this] { Send(WmSysCommand, ScClose, 0); });
}

void QtDialog::AddSystemMenuItem(WParam command, const QString& text) {
  systemMenu_->addSeparator();
  systemMenu_->addAction(text, this, [this, command] { Send(WmSysCommand, command, 0); });
}

void QtDialog::Send(std::uint32_t message, WParam wParam, LParam lParam) {
  if (message != WmCommand) {
    if (!commands_.Dispatch(message, wParam, lParam)) DefaultProcessing(message, wParam, lParam);
    return;
  }
  if (inCommand_) return;
  inCommand_ = true;
  const bool taken = commands_.Dispatch(message, wParam, lParam);
  inCommand_ = false;
  if (!taken) DefaultProcessing(message, wParam, lParam);
}

void QtDialog::DefaultProcessing(std::uint32_t message, WParam wParam, LParam) {
  if (message == WmCommand && ((wParam >> 16) & 0xFFFF) == BnClicked) {
    const int id = static_cast<int>(wParam & 0xFFFF);
    if (id == IdOk || id == IdCancel) EndDialog(id);
  } else if (message == WmSysCommand && (wParam & 0xFFF0) == ScClose) {
    SendCommand(IdCancel);
  }
}

void QtDialog::NativeWindowDestroyed() {
  destroyed_ = true;
  // A box still open would keep the program alive with nothing behind it; each goes as Esc would
  // take it, and whoever opened it learns from WindowDestroyed why.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog != nullptr && dialog != this && dialog->isVisible()) dialog->reject();
  }
  // Out of the platform's event dispatch before the window acts.
  QMetaObject::invokeMethod(
      this, [this] { OnWindowDestroyed(); }, Qt::QueuedConnection);
}

void QtDialog::EndDialog(int result) {
  ending_ = true;
  done(result);
}

void QtDialog::InitDialog() {
  if (!OnInitDialog()) return;
  for (QWidget* item : items_) {
    if (item->focusPolicy() & Qt::TabFocus && item->isEnabled() && !item->isHidden()) {
      item->setFocus(Qt::TabFocusReason);
      break;
    }
  }
}

int QtDialog::DoModal() {
  ending_ = false;
  InitDialog();
  if (ending_) return result();  // OnInitDialog may already have ended the dialog
  return exec();
}

void QtDialog::showEvent(QShowEvent* event) {
  ending_ = false;  // shown again after an EndDialog: the close box asks the table once more
  QDialog::showEvent(event);
}

bool QtDialog::event(QEvent* event) {
  if (event->type() == PostedMessageEvent::EventType()) {
    auto* posted = static_cast<PostedMessageEvent*>(event);
    Send(posted->message, posted->wParam, posted->lParam);
    return true;
  }
  return QDialog::event(event);
}

void QtDialog::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
    QDialog::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Escape: SendCommand(IdCancel); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: RouteEnter(); return;
    default: QDialog::keyPressEvent(event);
  }
}

void QtDialog::RouteEnter() {
  // A focused push button takes Enter for itself; otherwise the template's default button, else id 1.
  if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget()); focused && focused->window() == this) {
    focused->click();
    return;
  }
  for (size_t i = 0; i < items_.size(); ++i) {
    const DialogItem& item = template_.items[i];
    if (item.kind == ItemKind::PushButton && item.Has(ItemStyle::DefaultButton)) {
      if (items_[i]->isEnabled()) SendCommand(item.id);
      return;
    }
  }
  SendCommand(IdOk);
}

void QtDialog::closeEvent(QCloseEvent* event) {
  if (ending_) {
    event->accept();
    return;
  }
  event->ignore();
  Send(WmSysCommand, ScClose, 0);
}

void QtDialog::contextMenuEvent(QContextMenuEvent* event) {
  systemMenu_->popup(event->globalPos());
  event->accept();
}

}  // namespace dialogs
