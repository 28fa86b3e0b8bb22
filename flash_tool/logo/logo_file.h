// ReadLogoFile: reads one logo print file into the worker's read buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The read buffer holds 65536 bytes; a logo file that fits has at most 65535.
constexpr std::size_t LogoReadBufferSize = 65536;

// Reads `stream` (opened for reading as raw bytes) into `buffer` (LogoReadBufferSize bytes) until the
// end of the file or until the buffer is full. Returns the file's length (0 to 65535) when the end of
// the file was met, else 0. The caller tells an empty file from one that did not fit by feof(stream),
// and a read failure by ferror(stream).
std::int32_t ReadLogoFile(std::FILE* stream, unsigned char* buffer);
