// Ids of the configuration window's controls that the settings operations read and change.
#pragma once

namespace ControlIds {

constexpr int ClampDelayEdit = 1000;
constexpr int CustomerSpecialVersionEdit = 1001;
constexpr int SetupVersionEdit = 1002;
constexpr int SetupRevisionEdit = 1003;
constexpr int JournalFontList = 1011;
constexpr int ValidationFontList = 1015;
constexpr int LinesToSkipEdit = 1028;
constexpr int FeatureIdEdit = 1070;
constexpr int ValueEdit = 1071;
constexpr int ProgressBar = 1079;

// Command ids of the seven operations.
constexpr int StatusTestPrintCommand = 1036;
constexpr int UnlockCommand = 1059;
constexpr int LockCommand = 1060;
constexpr int SetValueCommand = 1072;
constexpr int GetValueCommand = 1073;
constexpr int ReadAllCommand = 1075;
constexpr int WriteAllCommand = 1076;

}  // namespace ControlIds
