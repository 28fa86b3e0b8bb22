// The seven printer commands of the configuration window: Read All, Write All, Get, Set,
// Status / Test Print, Unlock and Lock. Each is an adapter over the typed operations of
// printer_config.h: it opens the printer, moves values between the operations and the controls
// through the feature map, shows the boxes of the layers below as they come and its own where the
// window shows them, and closes the printer on every path that opened it. The window binds them to
// its command ids.
//
// Threads: the window's thread only (the CLI's main thread), as for the link they drive.
#pragma once

#include <array>
#include <string>

#include "configurator/settings/feature_map.h"
#include "dialogs/controls.h"

namespace SettingsOperations {

constexpr char WindowCaption[] = "Caption";
constexpr char StatusCaption[] = "Printer Status Byte";
constexpr char RangeMessage[] = "Enter a value between 30H and 6FH";
// The operations' own failure texts.
constexpr char OpenFailedMessage[] = "error opening printer";
constexpr char FatalWriteMessage[] = "fatal write error";
constexpr char FatalMessage[] = "fatal error";

// Write All sends SetupRevision last, after everything it describes.
constexpr std::array<FeatureId, 12> WriteOrder{0x4C, 0x55, 0x56, 0x58, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x57};

constexpr int ProgressLow = 0;
constexpr int ProgressHigh = 120;
constexpr int ProgressStep = 10;

// Results: the window ignores them; tests read them.
constexpr int Done = 0;
constexpr int Failed = -1;    // the link, a frame or a reply failed (already shown)
constexpr int Rejected = -2;  // the Feature ID was refused (already shown)

// Failed when the link or the first query failed, or when any later query failed (Read All still
// reads the rest, leaving a failed register's controls as they were).
int ReadAll(dialogs::Controls& controls);
int WriteAll(dialogs::Controls& controls);
int GetValue(dialogs::Controls& controls);
int SetValue(dialogs::Controls& controls);
// statusText, when given, receives the text of the status box.
int StatusTestPrint(std::string* statusText = nullptr);
int Unlock();
int Lock();

}  // namespace SettingsOperations
