// The flash tool window's control ids (template 102), used by its handlers, the window and the
// kv5300 command's in-memory panel alike.
#pragma once

#include <cstddef>

namespace IspControlId {

constexpr int Ok = 1;
constexpr int Cancel = 2;

constexpr int Firmware = 1002;
constexpr int Fonts = 1000;
constexpr int Headers = 1035;
constexpr int FirmwareBrowse = 1016;
constexpr int FontsBrowse = 1017;
constexpr int HeadersBrowse = 1037;
// Hidden and disabled for the window's whole life.
constexpr int LoadFirmware = 1003;
constexpr int LoadFonts = 1004;
constexpr int LoadHeaders = 1036;
constexpr int LoadAll = 1039;

constexpr int Logo1 = 1001;
constexpr int Logo2 = 1009;
constexpr int Logo3 = 1010;
constexpr int LogoHiddenFirst = 1011;  // edits of logos 4 to 8: 1011 to 1015, hidden
constexpr int LogoHiddenLast = 1015;
constexpr int Logo1Browse = 1018;
constexpr int Logo2Browse = 1019;
constexpr int Logo3Browse = 1020;
constexpr int LogoBrowseFirst = 1018;  // Browse buttons of logos 1 to 8: 1018 to 1025, 1021 on hidden
constexpr int LogoBrowseLast = 1025;
constexpr int ConvertLogos = 1005;

constexpr int HeaderFileMode = 1040;  // radio buttons
constexpr int LogoMode = 1041;

constexpr int BaudRate = 1026;  // lists
constexpr int ComPort = 1028;
constexpr int Model = 1031;
constexpr int ModelLabel = 1029;

constexpr int DllVersion = 1006;
constexpr int Status = 1038;

}  // namespace IspControlId

// Paths travel to the jobs in 1000-byte NUL-terminated buffers: an edit gives at most this many
// characters.
constexpr std::size_t PathTextLimit = 999;
