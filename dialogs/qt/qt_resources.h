// A program's pictures by resource number, as the Win32 build has them in its resource script: the
// program's Qt resources hold each under /dialog_resources, "<number>.png" for the picture a template
// item shows and "<number>_<size>.png" for each size of an icon (IconSizes).
#pragma once

#include <QIcon>
#include <QPixmap>

namespace dialogs {

// Null when the program has no such picture.
QPixmap ResourceImage(int resource);
// Every size of the icon the program has.
QIcon ResourceIcon(int resource);

}  // namespace dialogs
