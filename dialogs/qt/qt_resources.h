// A program's pictures by resource number, as the Win32 build has them in its resource script: the
// program's Qt resources hold each under /dialog_resources, decoded at build time (decoded_image.h,
// kv5300_qt_resources), "<number>.image" for the picture a template item shows and
// "<number>_<size>.image" for each size of an icon (IconSizes).
#pragma once

#include <QIcon>
#include <QPixmap>

namespace dialogs {

// Null when the program has no such picture.
QPixmap ResourceImage(int resource);
// Every size of the icon the program has. While a SharedResourceIcon of that number lives, its icon.
QIcon ResourceIcon(int resource);

// Reads one icon once for all who ask ResourceIcon for it while this object lives: the application's
// icon is the icon of its main window too, and each reading decodes every size. One at a time.
class SharedResourceIcon {
 public:
  explicit SharedResourceIcon(int resource);
  ~SharedResourceIcon();
  SharedResourceIcon(const SharedResourceIcon&) = delete;
  SharedResourceIcon& operator=(const SharedResourceIcon&) = delete;

  int Resource() const { return resource_; }
  const QIcon& Icon() const { return icon_; }

 private:
  int resource_;
  QIcon icon_;
};

}  // namespace dialogs
