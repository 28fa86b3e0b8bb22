// Template 102, the flash tool window, as data: items in template order (= tab order), dialog units.
#pragma once

#include "dialogs/dialog_template.h"

// Resource numbers of the window's pictures.
constexpr int IspIconResource = 133;
constexpr int IspBannerResource = 129;

const dialogs::DialogTemplate& IspDialogTemplate();
