// The flash tool's texts for a programming run: progress lines, the failure text for each stage and
// status, and the fixed status texts. The window and the kv5300 command show the same words.
#pragma once

#include <cstdint>
#include <string>

#include "flash_tool/isp_box_caption.h"

inline constexpr const char* TextProgrammingComplete = "Programming Complete";
inline constexpr const char* TextConnecting = "Connecting to printer ... please wait";
inline constexpr const char* TextRunFailed = "Failed - check pwr, switches, cables, entries?";
inline constexpr const char* TextSpecifyFiles = "Specify one or more files";

// "erasing block 12", "programming address:     8000", "verifying address:     8000"; empty for
// another code.
std::string ProgressText(std::uintptr_t code, std::intptr_t value);

// The failure text for a stage (0 connecting … 3 verifying) and a library status; empty for a stage
// outside 0..3, which has no text.
std::string FailureText(std::uintptr_t stage, std::intptr_t status);
