// The progress bar of kv5300 flash, one form for a single port's line and the per-port lines of
// several: file, phase, the bar and the percent.
#pragma once

#include <cstdint>
#include <string>

// "firmware  programming  [#######        ]  45%": the file and the phase in fixed columns, `width`
// places of bar filled in proportion to `percent`, which is shown held to 0..100.
std::string ProgressBarLine(const std::string& file, const std::string& phase, int percent, int width);

// The phase a library progress code reports, as the bar and the JSON lines name it: "erasing",
// "programming", "verifying" ("working" for another code).
const char* PhaseName(std::int32_t code);
