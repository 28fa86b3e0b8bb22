// Writes a logo image as LOGO.HEX: through a temporary file in the same folder that replaces the old
// file only when it is complete, so a failed conversion leaves an existing LOGO.HEX as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flash_tool/logo/logo_job.h"

// The upper 16 address bits of the image: 0x0005 for the KV5320, 0x0002 for every other model code.
std::uint32_t LogoUpperAddress(ModelCode modelCode);

// Writes `image` (at most LogoImageMaxLength bytes) to `outputPath` as Intel HEX under the extended
// linear address of `modelCode`. On failure returns false with `error` saying what failed; no
// temporary file is left behind.
bool WriteLogoHex(const std::string& outputPath, ModelCode modelCode, const std::vector<std::uint8_t>& image,
                  std::string& error);
