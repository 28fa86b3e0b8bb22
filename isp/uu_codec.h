// The data lines of the bootloader's W and R commands: UU-encoded lines and block checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace isp {

constexpr std::size_t UuLineBytes = 45;   // at most this many bytes on one line
constexpr std::size_t UuBlockLines = 20;  // a checksum follows every 20 lines and the last line

// One line without its line end: length character, then four characters per three bytes (a short
// last group padded with zeros); 6-bit zero is sent as the back-quote.
std::string UuEncodeLine(const std::uint8_t* data, std::size_t count);

// Appends the line's bytes; false when the line is not a well-formed UU line.
bool UuDecodeLine(std::string_view line, std::vector<std::uint8_t>& out);

// Sum of the block's raw bytes.
std::uint32_t BlockChecksum(const std::uint8_t* data, std::size_t count);

// The lines of one data block as they travel, each with CR LF, then the checksum line.
std::string EncodeBlock(const std::uint8_t* data, std::size_t count);

// Bytes of data that fit in one block.
constexpr std::size_t UuBlockBytes = UuLineBytes * UuBlockLines;

}  // namespace isp
