// The logo image: a 128-byte header, then one entry per present logo with its printer commands at the
// head and tail neutralised. Built in memory from the logo files before anything is written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "flash_tool/logo/logo_job.h"

constexpr std::size_t LogoHeaderSize = 128;
// "Logo0", the slot digit and the 16-bit length.
constexpr std::size_t LogoEntryHeadSize = 8;
// The head filter covers 16 bytes and the tail filter 8: a logo needs at least 24.
constexpr std::int32_t LogoMinLength = 24;
constexpr std::int32_t LogoMaxLength = 65535;
// One extended linear address reaches 0x8000 to 0xFFFF: 32768 bytes of image.
constexpr std::size_t LogoImageMaxLength = 32768;

// The maker's notice at header offset 48, blank-filled to 39 characters.
constexpr std::size_t MakersNoticeLength = 39;
extern const char MakersNotice[];

// Appends the 128 header bytes.
void AppendLogoHeader(std::vector<std::uint8_t>& image);

// Appends the entry of slot `slot` (1 to 8) for a logo of `length` bytes (LogoMinLength to
// LogoMaxLength): the entry head, then the bytes with ESC @, ESC J, ESC T cleared among the first 16
// and ESC j, ESC @ among the last 8 (only the command letter becomes 0x00).
void AppendLogoEntry(std::vector<std::uint8_t>& image, int slot, const unsigned char* bytes, std::int32_t length);

// Reads the present logos of `logoPaths` and builds the whole image into `image`. On failure returns
// false with `error` naming the file and the reason; nothing is written anywhere.
bool BuildLogoImage(const std::array<std::string, LogoSlotCount>& logoPaths, std::vector<std::uint8_t>& image,
                    std::string& error);
