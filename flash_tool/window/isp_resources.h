// Icon 133 and banner 129, our own pictures, from the program's Qt resources.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace IspResources {

// Every size of the icon, for the window and the desktop.
QIcon ProgramIcon();
// The pictures the template names by resource number; null for an unknown number.
QPixmap TemplateImage(int resource);

}  // namespace IspResources
