// Ids of the configuration window's controls that the settings operations read and change.
#pragma once

namespace ControlIds {

// Gives names to the numeric ids by which the settings code addresses edits, lists, check boxes
// and commands. The register table in feature_map.cpp ties the register fields and check boxes to
// their registers. No id is 0, because that table uses 0 for a register without a field.
constexpr int ClampDelayEdit = 1000;
constexpr int CustomerSpecialVersionEdit = 1001;
constexpr int SetupVersionEdit = 1002;
constexpr int SetupRevisionEdit = 1003;
constexpr int JournalFontList = 1011;
constexpr int ValidationFontList = 1015;
constexpr int LinesToSkipEdit = 1028;
// This edit and ValueEdit belong to no entry of the register table, so Decode and Encode do not
// touch them.
constexpr int FeatureIdEdit = 1070;
constexpr int ValueEdit = 1071;
constexpr int ProgressBar = 1079;

// Check boxes, one per register bit.
constexpr int DisableJournalPrintingCheck = 1054;
// Ids do not follow bit order: mask 0x01 of PrinterOptions is 1054 and 0x02 is 1053. Go through
// the bit tables, never by arithmetic on ids.
constexpr int DisableValidationPrintingCheck = 1053;
constexpr int DisableAlignmentBeforeValidationCheck = 1052;
constexpr int EnableReprintCheck = 1051;
constexpr int EnableJournalCopyOfValidationCheck = 1050;
constexpr int EnableKickoutAfterValidationCheck = 1049;
constexpr int DoubleStrikeLargeBoldCheck = 1043;
constexpr int OlderStyleLargeFontsCheck = 1044;
constexpr int OpenFourNumeralsCheck = 1045;
constexpr int DoubleStrikeOcrCheck = 1046;
constexpr int Dipsw2StandardBoldDefaultCheck = 1047;
constexpr int FontsDefaultedAtLineEndCheck = 1048;
constexpr int Kv1150CompatibilityCheck = 1055;
constexpr int LinefeedAfterCrCheck = 1056;
constexpr int NoReceiveBuffersCheck = 1057;
constexpr int StrictKv3090EmulationCheck = 1058;
constexpr int ReducedSpacing8LpiCheck = 1081;
constexpr int AutoValidationModeCheck = 1042;
constexpr int SkipBlankLeadingLinesCheck = 1041;
constexpr int SelfTestModeCheck = 1039;
constexpr int DemoModeCheck = 1038;
constexpr int HexDumpModeCheck = 1037;
constexpr int BlackmarkSensorCheck = 1040;
constexpr int AutoHeaderCheck = 1077;
constexpr int AutoFooterCheck = 1078;
constexpr int TextCommandsCheck = 1084;

// Command ids of the seven operations.
constexpr int StatusTestPrintCommand = 1036;
// Command numbers lie among the control ids (1072 to 1076 fall between ValueEdit and
// AutoHeaderCheck), so look through both groups before adding one.
constexpr int UnlockCommand = 1059;
constexpr int LockCommand = 1060;
constexpr int SetValueCommand = 1072;
constexpr int GetValueCommand = 1073;
constexpr int ReadAllCommand = 1075;
constexpr int WriteAllCommand = 1076;

}  // namespace ControlIds
