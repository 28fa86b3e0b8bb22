// Builds a dialog template's items into widgets with absolute geometry: the dialog font, the
// conversion of dialog units into pixels, one widget per item in template order, and the tab order.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <functional>
#include <vector>

#include "dialogs/dialog_template.h"

class QWidget;

namespace dialogs {

// The picture of an icon or bitmap resource by its number; a null pixmap when there is none.
using ImageLoader = std::function<QPixmap(int resource)>;

// The template's font on this platform: "MS Sans Serif" becomes the platform's sans-serif.
QFont DialogFont(const DialogTemplate& dialog);
DialogBaseUnits MeasureBaseUnits(const QFont& font);
QRect PixelRect(const DialogRect& rect, DialogBaseUnits base);

// Icons are drawn at the size the platform gives window icons.
constexpr int IconPixels = 32;

// Creates one child of parent per item, in template order, and returns them in that order. Items
// without Visible are created hidden; group boxes sit below every other item so they never take a
// click meant for a control drawn inside them.
std::vector<QWidget*> BuildTemplateItems(const DialogTemplate& dialog, QWidget* parent, DialogBaseUnits base,
                                         const ImageLoader& images);

}  // namespace dialogs
