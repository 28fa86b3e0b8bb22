// Icon 128, our own picture, from the program's Qt resources.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace ConfigResources {

// Every size of the icon, for the window and the desktop.
QIcon ProgramIcon();
// The pictures the dialog templates name by resource number; null for an unknown number.
QPixmap TemplateImage(int resource);

}  // namespace ConfigResources
