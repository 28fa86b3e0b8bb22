// A window's icon from PNG renderings of one picture, one per size the desktop asks for.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace dialogs {

// The sizes each window keeps its icon at in its resources, in pixels.
inline constexpr int IconSizes[] = {16, 32, 48, 256};

// pathPattern names the rendering of each size with %1 for the size, e.g. ":/prog/prog_%1.png".
QIcon IconFromSizes(const QString& pathPattern);

// The PNG at path, read as PNG whatever its name says (null when there is none): the image
// plugins are neither asked nor loaded, as they would be to guess the format.
QImage ReadPng(const QString& path);

}  // namespace dialogs
