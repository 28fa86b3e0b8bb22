// The toolkit this build shows windows with, under names the window code uses alike on both systems:
// ToolkitDialog (a concrete dialogs::Dialog), ToolkitMessageBoxes (the boxes, owned by a dialog) and
// ToolkitApplication (what a program sets up before its first window). Qt Widgets on Linux,
// dialogs/win32/ on Windows. Only a target that links a toolkit layer sees this header: the toolkit
// layers own it (kv5300_headers(<toolkit target> dialogs toolkit_dialog.h)); the windows link
// kv5300_dialogs_qt or kv5300_dialogs_win32, and name their pictures by number with kv5300_qt_resources
// or kv5300_win32_resources (the same arguments).
//
// What a toolkit's form provides, with the same constructors:
//   ToolkitDialog(DialogTemplate)       derives from dialogs::Dialog and implements its pure virtuals;
//                                       DoModal returns -1 when no window could be made (no display);
//                                       DefaultProcessing gives other system commands the system's
//                                       own processing (moving, minimising) after Dialog's; the
//                                       template's pictures (Icon, Picture items) and SetIcon's icon
//                                       come from the program's resources by number; an editable list
//                                       sends WM_COMMAND with CbnEditChange when the user changes its
//                                       text, and opening and closing its list without a choice
//                                       leaves its entry and text as they were; the window's handle
//                                       takes posts from OnInitDialog on; a window made while another
//                                       is modal is owned by it; a window whose session ends under it
//                                       calls MarkWindowDestroyed, then OnWindowDestroyed.
//   ToolkitMessageBoxes(ToolkitDialog*) a dialogs::MessageBoxes whose boxes the dialog owns.
//   ToolkitApplication(int& argc, char** argv, const ApplicationInfo&)
//                                       the toolkit's set-up for the program's lifetime; sets
//                                       ApplicationTitle (info.name) and the program's icon.
// dialogs::FileFilter (dialogs/dialog.h) is the file dialogs' filter on both.
#pragma once

#include "dialogs/application_info.h"

#if defined(_WIN32)
#include "dialogs/win32/win32_application.h"
#include "dialogs/win32/win32_dialog.h"
#include "dialogs/win32/win32_message_boxes.h"

namespace dialogs {
using ToolkitDialog = Win32Dialog;
using ToolkitMessageBoxes = Win32MessageBoxes;
using ToolkitApplication = Win32Application;
}  // namespace dialogs
#else
#include "dialogs/qt/qt_application.h"
#include "dialogs/qt/qt_dialog.h"
#include "dialogs/qt/qt_message_boxes.h"

namespace dialogs {
using ToolkitDialog = QtDialog;
using ToolkitMessageBoxes = QtMessageBoxes;
using ToolkitApplication = QtApplication;
}  // namespace dialogs
#endif
