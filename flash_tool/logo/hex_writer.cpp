// The Intel HEX writer's process-wide state and its four operations.
#include "flash_tool/logo/hex_writer.h"

namespace HexWriter {
namespace {

constexpr char Digits[] = "0123456789ABCDEF";
constexpr char LineEnd[] = "\r\n";
constexpr char EndOfFileRecord[] = ":00000001FF\r\n";
constexpr char ExtAddressStart[] = ":02000004";
// ":" + count + address + type: where the data digits start in a line.
constexpr int DataStart = 9;
constexpr int FullRecordDigits = 64;

struct WriterState {
  std::int32_t openRecord = -1;
  std::int32_t address = FirstAddress;
  std::int32_t digitCount = 0;
  std::int32_t runningSum = 0;
  // 9 + 64 + 2 characters and the line end fit with room to spare.
  char line[96] = {};
};

WriterState state;

void PutHexByte(char* at, std::uint32_t b) {
  at[0] = Digits[(b >> 4) & 0xF];
  at[1] = Digits[b & 0xF];
}

void Write(std::FILE* stream, const char* text, std::size_t length) { std::fwrite(text, 1, length, stream); }

void OpenDataRecord() {
  // The count starts at 0x20 and a flush corrects it when the record ends shorter.
  state.line[0] = ':';
  PutHexByte(state.line + 1, 0x20);
  PutHexByte(state.line + 3, (state.address >> 8) & 0xFF);
  PutHexByte(state.line + 5, state.address & 0xFF);
  PutHexByte(state.line + 7, 0x00);
  state.runningSum = 0x20 + ((state.address >> 8) & 0xFF) + (state.address & 0xFF);
}

// Appends the checksum and the line end to the data record of `bytes` bytes and writes it.
void WriteDataRecord(std::FILE* stream, int bytes) {
  const std::int32_t checksum = (0x100 - (state.runningSum & 0xFF)) & 0xFF;
  const std::size_t length = DataStart + 2 * static_cast<std::size_t>(bytes);  // where the checksum goes
  PutHexByte(state.line + length, static_cast<std::uint32_t>(checksum));
  state.line[length + 2] = LineEnd[0];
  state.line[length + 3] = LineEnd[1];
  Write(stream, state.line, length + 2 + 2);
}

void Data(std::FILE* stream, std::uint32_t b) {
  if (state.address >= AddressLimit) return;
  state.openRecord = 0;
  if (state.digitCount == 0) OpenDataRecord();
  PutHexByte(state.line + DataStart + state.digitCount, b);
  state.runningSum += static_cast<std::int32_t>(b);
  state.digitCount += 2;
  state.address += 1;
  if (state.digitCount == FullRecordDigits) {
    state.runningSum &= 0xFF;
    WriteDataRecord(stream, FullRecordDigits / 2);
    state.digitCount = 0;
    state.openRecord = -1;
  }
}

void ExtAddress(std::FILE* stream, std::uint32_t b) {
  if (state.openRecord == -1) Write(stream, ExtAddressStart, sizeof ExtAddressStart - 1);
  char digits[2];
  PutHexByte(digits, b);
  Write(stream, digits, 2);
  state.openRecord = 4;
}

void Flush(std::FILE* stream) {
  if (state.openRecord == 4) Write(stream, LineEnd, 2);
  if (state.openRecord == 0 && state.digitCount > 0) {
    const int bytes = state.digitCount / 2;
    PutHexByte(state.line + 1, static_cast<std::uint32_t>(bytes));
    state.runningSum = (state.runningSum - 0x20 + bytes) & 0xFF;
    WriteDataRecord(stream, bytes);
  }
  // The address and the running sum stay: the next byte opens a new record at the next address.
  state.openRecord = -1;
  state.digitCount = 0;
}

void End(std::FILE* stream) {
  Write(stream, EndOfFileRecord, sizeof EndOfFileRecord - 1);
  state = WriterState{};
}

}  // namespace

std::int32_t Emit(std::FILE* stream, std::int32_t code, std::uint32_t value) {
  switch (code) {
    case HexData: Data(stream, value & 0xFF); break;
    case HexEnd: End(stream); break;
    case HexExtAddress: ExtAddress(stream, value & 0xFF); break;
    case HexFlush: Flush(stream); break;
    default: break;
  }
  return 0;
}

StateView State() { return {state.openRecord, state.address, state.digitCount, state.runningSum}; }

}  // namespace HexWriter
