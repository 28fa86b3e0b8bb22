// A second yardstick of bench_startup: a bare Qt message box with the information icon over a hidden
// window, as the configuration window's start-up box is shown before the window itself.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QDialog owner;
  owner.setFixedSize(640, 480);
  QMessageBox box(QMessageBox::Information, QStringLiteral("Bare box"), QStringLiteral("Bare box"), QMessageBox::Ok,
                  &owner);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  return box.exec();
}
