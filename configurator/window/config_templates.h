// The configuration window's resources as data: dialog templates 102 (the window) and 100 (About),
// string 101, the icon's resource number and the texts the window shows.
#pragma once

#include "dialogs/dialog_template.h"

namespace ConfigResources {

constexpr int MainDialogId = 102;
constexpr int AboutDialogId = 100;
constexpr int IconId = 128;
constexpr int AboutMenuStringId = 101;

constexpr char AboutMenuText[] = "&About kv5300_config_app...";
constexpr char StartupCaption[] = "KORVELINE";
// The version the window shows; the program's own version is ProgramVersion (app_version.h).
constexpr char ShownVersion[] = "1.0.0.2";
constexpr int VersionField = 1083;

// Our own wording of the two notice lines.
constexpr char MakerNotice[] = "KV5300 printer setup by Korveline";
constexpr char LegalNotice[] = "Copyright (C) 2010 Korveline";

const dialogs::DialogTemplate& MainDialogTemplate();
const dialogs::DialogTemplate& AboutDialogTemplate();

}  // namespace ConfigResources
