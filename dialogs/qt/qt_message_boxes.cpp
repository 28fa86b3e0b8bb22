// One modal QMessageBox per box, with one OK button.
#include "dialogs/qt/qt_message_boxes.h"

#include <QMessageBox>

namespace dialogs {
namespace {

QMessageBox::Icon ToQtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Exclamation: return QMessageBox::Warning;
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void QtMessageBoxes::Show(BoxKind kind, const std::string& text, const std::string& caption, BoxIcon icon) {
  // The application box takes the program's title whatever its caller passed.
  const std::string& title = kind == BoxKind::Application ? ApplicationTitle() : caption;
  QMessageBox box(ToQtIcon(icon), QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok,
                  owner_.data());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.setObjectName(kind == BoxKind::Application ? QStringLiteral("applicationBox") : QStringLiteral("windowBox"));
  box.exec();
}

}  // namespace dialogs
