// The dialog window: building from the template, routing of clicks, keys, the close box, typed list
// text, posted messages and the context menu into the command table; its file dialogs, icon and
// device changes.
#include "dialogs/qt/qt_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStringList>

#include "dialogs/qt/qt_resources.h"
#include "platform/device_monitor.h"

namespace dialogs {
namespace {

QString NameFilters(const std::vector<FileFilter>& filters) {
  QStringList list;
  for (const FileFilter& filter : filters)
    list << QStringLiteral("%1 (%2)").arg(QString::fromStdString(filter.label), CaseBlindPattern(filter.pattern));
  return list.join(QStringLiteral(";;"));
}

// Paths inside the program are UTF-8; the file system's own bytes are what QFile::encodeName gives.
std::string ChosenPath(const QString& path) {
  return path.isEmpty() ? std::string() : QFile::encodeName(path).toStdString();
}

}  // namespace

QString CaseBlindPattern(const std::string& pattern) {
  QString widened;
  for (const QChar c : QString::fromStdString(pattern)) {
    if (c == ';')
      widened += ' ';
    else if (c.isLetter() && c.toLower() != c.toUpper())
      widened += QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper());
    else
      widened += c;
  }
  return widened;
}

QtDialog::QtDialog(DialogTemplate dialog, const ImageLoader& images, QWidget* parent)
    : QDialog(parent), Dialog(std::move(dialog)), images_(images ? images : ImageLoader(ResourceImage)), handle_(this) {
  const DialogTemplate& shape = Template();
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromStdString(shape.caption));
  setFont(DialogFont(shape));

  systemMenu_ = new QMenu(this);
  systemMenu_->addAction(tr("Close"), this, [this] { Send(WmSysCommand, ScClose, 0); });
}

QtDialog::~QtDialog() { StopWatchingDeviceChanges(); }

void QtDialog::Measure() {
  if (measured_) return;
  measured_ = true;
  // Measuring loads the dialog font, the first text of the window's own to need it.
  base_ = MeasureBaseUnits(font());
  const DialogTemplate& shape = Template();
  setFixedSize(HorizontalPixels(shape.width, base_), VerticalPixels(shape.height, base_));
}

DialogBaseUnits QtDialog::BaseUnits() {
  Measure();
  return base_;
}

void QtDialog::BuildItems() {
  if (built_) return;
  built_ = true;
  Measure();
  const DialogTemplate& shape = Template();
  items_ = BuildTemplateItems(shape, this, base_, images_);
  for (size_t i = 0; i < items_.size(); ++i) {
    const DialogItem& item = shape.items[i];
    if (item.id == UnaddressedId) continue;
    controls_.Add(item.id, items_[i]);
    if (auto* button = qobject_cast<QAbstractButton*>(items_[i])) {
      const int id = item.id;
      connect(button, &QAbstractButton::clicked, this, [this, id] { SendCommand(id); });
    }
    if (auto* combo = qobject_cast<QComboBox*>(items_[i]); combo != nullptr && combo->isEditable()) {
      // Only what the user types, as Windows sends it; text set by the program sends nothing.
      const int id = item.id;
      connect(combo->lineEdit(), &QLineEdit::textEdited, this,
              [this, id] { Send(WmCommand, CommandParam(id, CbnEditChange), 0); });
    }
  }
}

const std::vector<QWidget*>& QtDialog::Items() {
  BuildItems();
  return items_;
}

QtControls& QtDialog::ControlsById() {
  BuildItems();
  return controls_;
}

void QtDialog::AddSystemMenuItem(WParam command, const std::string& text, bool newGroup) {
  if (newGroup) systemMenu_->addSeparator();
  systemMenu_->addAction(QString::fromStdString(text), this, [this, command] { Send(WmSysCommand, command, 0); });
}

std::string QtDialog::ChooseOpenFile(const std::string& caption, const std::vector<FileFilter>& filters) {
  // The labels alone are shown, as the filters' names; the patterns do the matching.
  return ChosenPath(QFileDialog::getOpenFileName(this, QString::fromStdString(caption), QString(), NameFilters(filters),
                                                 nullptr, QFileDialog::HideNameFilterDetails));
}

std::string QtDialog::ChooseSaveFile(const std::string& caption, const std::vector<FileFilter>& filters) {
  return ChosenPath(QFileDialog::getSaveFileName(this, QString::fromStdString(caption), QString(), NameFilters(filters),
                                                 nullptr, QFileDialog::HideNameFilterDetails));
}

void QtDialog::PumpPostedMessages() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void QtDialog::SetIcon(int resource) { setWindowIcon(ResourceIcon(resource)); }

bool QtDialog::WatchDeviceChanges() {
  if (deviceNotifier_ != nullptr) return true;
  auto monitor = std::make_unique<platform::DeviceMonitor>();
  if (!monitor->Start()) return false;
  monitor_ = std::move(monitor);
  deviceNotifier_ = new QSocketNotifier(monitor_->Fd(), QSocketNotifier::Read, this);
  connect(deviceNotifier_, &QSocketNotifier::activated, this, [this] {
    for (int events = monitor_->TakeEvents(); events > 0; --events) Send(WmDeviceChange, 0, 0);
  });
  return true;
}

void QtDialog::StopWatchingDeviceChanges() {
  // The notifier must let go of the monitor's fd before the monitor closes it.
  delete deviceNotifier_;
  deviceNotifier_ = nullptr;
  monitor_.reset();
}

void QtDialog::NativeWindowDestroyed() {
  MarkWindowDestroyed();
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

void QtDialog::FocusFirstControl() {
  for (QWidget* item : Items()) {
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

void QtDialog::setVisible(bool visible) {
  // Children made once the window is shown would stay hidden.
  if (visible) BuildItems();
  QDialog::setVisible(visible);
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
  for (size_t i = 0; i < Items().size(); ++i) {
    const DialogItem& item = Template().items[i];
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
