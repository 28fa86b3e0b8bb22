// The seven printer commands of the configuration window: Read All, Write All, Get, Set,
// Status / Test Print, Unlock and Lock. Each opens the link, makes its exchanges, moves the controls
// through the feature map and closes the link on every path that opened it. The window binds them to
// its command ids; the command-line program runs them on an in-memory panel.
//
// Threads: the window's thread only (the CLI's main thread), as for the link they drive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "configurator/settings/feature_map.h"
#include "dialogs/controls.h"

namespace SettingsOperations {

constexpr char WindowCaption[] = "Caption";
constexpr char StatusCaption[] = "Printer Status Byte";
constexpr char RangeMessage[] = "Enter a value between 30H and 6FH";

constexpr int ProgressLow = 0;
constexpr int ProgressHigh = 120;
constexpr int ProgressStep = 10;

// Results: the window ignores them; the command-line program turns them into its exit status.
constexpr int Done = 0;
constexpr int Failed = -1;    // the link, a frame or a reply failed (already shown)
constexpr int Rejected = -2;  // the Feature ID was refused (already shown)

// Told of every register Read All queried: the query's result and its reply text.
using RegisterReport = std::function<void(const FeatureMap::FeatureRegister& reg, int result, const std::string& text)>;
// Chooses the registers Write All may send; empty means all of them.
using RegisterFilter = std::function<bool(const FeatureMap::FeatureRegister& reg)>;
// Told of every set frame Write All sent: the byte and the frame's result.
using WriteReport = std::function<void(const FeatureMap::FeatureRegister& reg, std::uint8_t value, int result)>;

// Failed when the link or the first query failed, or when any later query failed (Read All still
// reads the rest, leaving a failed register's controls as they were).
int ReadAll(dialogs::Controls& controls, const RegisterReport& report = {});
int WriteAll(dialogs::Controls& controls, const RegisterFilter& filter = {}, const WriteReport& report = {});
int GetValue(dialogs::Controls& controls);
int SetValue(dialogs::Controls& controls);
// statusText, when given, receives the text of the status box.
int StatusTestPrint(std::string* statusText = nullptr);
int Unlock();
int Lock();

}  // namespace SettingsOperations
