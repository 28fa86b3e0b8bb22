// The yardstick of bench_startup: the least a Qt program with a window does, one dialog with one button.
#include <QApplication>
#include <QDialog>
#include <QPushButton>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Bare dialog"));
  auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
  button->move(10, 10);
  QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
  return dialog.exec();
}
