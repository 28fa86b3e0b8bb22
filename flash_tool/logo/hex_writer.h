// HexWriter: turns a stream of single bytes into Intel HEX records (data, extended linear address,
// end of file). One writer state exists per process; it lasts from call to call and HexEnd returns it
// to its initial values, so every image starts its data at 0x8000.
#pragma once

#include <cstdint>
#include <cstdio>

namespace HexWriter {

// The codes of Emit. 0, 1 and 4 are the Intel HEX record types they produce.
enum Code : std::int32_t {
  HexData = 0,        // one data byte into the open data record
  HexEnd = 1,         // the end-of-file record; the state returns to its initial values
  HexExtAddress = 4,  // one byte of an extended linear address record
  HexFlush = 100,     // ends the open record
};

// Load address of the first data byte after start-up and after every HexEnd.
constexpr std::int32_t FirstAddress = 0x8000;
// Data records carry 16-bit addresses: bytes at 0x10000 or beyond are dropped, never written.
constexpr std::int32_t AddressLimit = 0x10000;

// Writes to `stream` as `code` asks, with the byte in the low 8 bits of `value`; returns 0 in every
// case. Lines end in CR LF, written as bytes. The caller's order of calls: three HexExtAddress bytes
// (the last one being the record's checksum) and a HexFlush, then HexData bytes, HexFlush, HexEnd.
std::int32_t Emit(std::FILE* stream, std::int32_t code, std::uint32_t value);

// A copy of the writer's state, for callers that check it.
struct StateView {
  std::int32_t openRecord;  // -1 none, 0 a data record, 4 an extended linear address record
  std::int32_t address;     // load address of the next data byte
  std::int32_t digitCount;  // hex digits of data in the open data record
  std::int32_t runningSum;  // sum for the open data record's checksum
};
StateView State();

}  // namespace HexWriter
