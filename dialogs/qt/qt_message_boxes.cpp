// One modal QMessageBox per box, with one OK button.
#include "dialogs/qt/qt_message_boxes.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace dialogs {
namespace {

// A box centred on its owner; over an owner not shown yet (the configuration window's start-up box),
// whose place is not known, it is centred on the screen, where a window is placed when first shown.
class OwnedBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // sized, and centred on the owner's geometry
    const QWidget* owner = parentWidget();
    if (event->spontaneous() || owner == nullptr || owner->isVisible() || screen() == nullptr) return;
    QRect placed = frameGeometry();
    placed.moveCenter(screen()->availableGeometry().center());
    move(placed.topLeft());
  }
};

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
  OwnedBox box(ToQtIcon(icon), QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok,
               owner_.data());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.setObjectName(kind == BoxKind::Application ? QStringLiteral("applicationBox") : QStringLiteral("windowBox"));
  box.exec();
}

int QtMessageBoxes::Ask(const std::string& text, const std::string& caption, BoxIcon icon,
                        const std::vector<std::string>& answers) {
  OwnedBox box(ToQtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::NoButton,
               owner_.data());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.setObjectName(QStringLiteral("questionBox"));
  std::vector<QPushButton*> buttons;
  buttons.reserve(answers.size() + 1);
  for (const std::string& answer : answers) {
    // Every answer is an action of its own: no platform order puts "stop" where "keep" was expected.
    buttons.push_back(box.addButton(QString::fromStdString(answer), QMessageBox::ActionRole));
  }
  if (buttons.empty()) buttons.push_back(box.addButton(QMessageBox::Ok));
  box.setDefaultButton(buttons.front());
  box.setEscapeButton(buttons.front());
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace dialogs
