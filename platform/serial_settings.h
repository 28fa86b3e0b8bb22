// A serial port's settings and time-outs as the tools set them: the members of the Windows DCB
// and COMMTIMEOUTS records that matter here.
#pragma once

#include <cstdint>

namespace platform {

enum class DtrControl : std::uint8_t { Disable = 0, Enable = 1, Handshake = 2 };
enum class RtsControl : std::uint8_t { Disable = 0, Enable = 1, Handshake = 2, Toggle = 3 };

constexpr std::uint8_t NoParity = 0, OddParity = 1, EvenParity = 2, MarkParity = 3, SpaceParity = 4;
constexpr std::uint8_t OneStopBit = 0, OneAndHalfStopBits = 1, TwoStopBits = 2;

struct SerialSettings {
  std::uint32_t baudRate = 9600;
  bool binary = true;
  bool parityCheck = false;
  bool outxCtsFlow = false;
  bool outxDsrFlow = false;
  DtrControl dtrControl = DtrControl::Enable;
  bool dsrSensitivity = false;
  bool txContinueOnXoff = false;
  bool outX = false;
  bool inX = false;
  bool errorCharReplace = false;
  bool nullStrip = false;
  RtsControl rtsControl = RtsControl::Enable;
  bool abortOnError = false;
  std::uint32_t otherFlags = 0;  // the 17 flag bits above abortOnError, kept as read
  std::uint16_t reserved = 0;
  std::uint16_t xonLim = 2048;
  std::uint16_t xoffLim = 512;
  std::uint8_t byteSize = 8;
  std::uint8_t parity = NoParity;
  std::uint8_t stopBits = OneStopBit;
  char xonChar = 0x11;
  char xoffChar = 0x13;
  char errorChar = 0;
  char eofChar = 0;
  char evtChar = 0;
  std::uint16_t reserved1 = 0;

  bool operator==(const SerialSettings&) const = default;
};

// The output lines that a program may drive itself (EscapeCommFunction's SETDTR/CLRDTR, SETRTS/CLRRTS).
enum class ModemLine { Dtr, Rts };

constexpr std::uint32_t MaxDword = 0xFFFFFFFFu;

// Read time-outs as the Windows COMMTIMEOUTS: {MaxDword, 0, 0} completes a read at once with what is
// buffered, possibly nothing.
struct SerialTimeouts {
  std::uint32_t readIntervalTimeout = 0;
  std::uint32_t readTotalTimeoutMultiplier = 0;
  std::uint32_t readTotalTimeoutConstant = 0;
  std::uint32_t writeTotalTimeoutMultiplier = 0;
  std::uint32_t writeTotalTimeoutConstant = 0;

  bool operator==(const SerialTimeouts&) const = default;
};

}  // namespace platform
