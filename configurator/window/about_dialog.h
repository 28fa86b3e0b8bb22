// The About box: template 100, no behaviour of its own; OK (id 1) closes it.
#pragma once

#include "dialogs/toolkit_dialog.h"

class AboutDialog : public dialogs::ToolkitDialog {
 public:
  AboutDialog();
};
