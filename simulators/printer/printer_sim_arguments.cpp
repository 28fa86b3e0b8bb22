// The printer simulator program's options.
#include "simulators/command_line.h"
#include "simulators/printer/printer_simulator.h"

namespace simulators {

const char PrinterSimUsage[] =
    "Usage: kv5300_printer_sim [options]\n"
    "\n"
    "Opens a pseudo-terminal, prints its path on the first line and answers on it as a KV5300 printer\n"
    "until stopped (Ctrl-C or SIGTERM).\n"
    "\n"
    "Options:\n"
    "  --state FILE        load the registers from FILE and save them there after every change\n"
    "  --paper FILE        append the text the printer receives to FILE\n"
    "  --unlock-code CODE  the 8-character code that unlocks the printer\n"
    "  --lock-code CODE    the 8-character code that locks it; while locked, register writes are ignored\n"
    "  --locked            start locked\n"
    "  --status HEX        the status byte answered to ENQ (default 00)\n"
    "  --baud N            pace every reply byte at N baud\n"
    "  --silent            never answer\n"
    "  --delay-ms N        wait N ms before each reply\n"
    "  --delay-only ID     wait only before replies to queries of register ID (hexadecimal, 30..6F)\n"
    "  --split             send replies in chunks of at most two bytes\n"
    "  --garbage           send a stray byte before each reply\n"
    "  --hangup-after N    answer N frames, then hang up when anything more arrives\n"
    "  --silent-after N    answer N frames, then neither answer nor take register writes\n"
    "  -h, --help          show this help\n";

bool ParsePrinterSimArguments(int argc, char** argv, PrinterSimOptions& options, std::string& errorText,
                              bool& helpWanted) {
  enum {
    State = 1000,
    Paper,
    Unlock,
    Lock,
    Locked,
    Status,
    Baud,
    Silent,
    Delay,
    DelayOnly,
    Split,
    Garbage,
    Hangup,
    SilentAfter
  };
  static const option longOptions[] = {{"state", required_argument, nullptr, State},
                                       {"paper", required_argument, nullptr, Paper},
                                       {"unlock-code", required_argument, nullptr, Unlock},
                                       {"lock-code", required_argument, nullptr, Lock},
                                       {"locked", no_argument, nullptr, Locked},
                                       {"status", required_argument, nullptr, Status},
                                       {"baud", required_argument, nullptr, Baud},
                                       {"silent", no_argument, nullptr, Silent},
                                       {"delay-ms", required_argument, nullptr, Delay},
                                       {"delay-only", required_argument, nullptr, DelayOnly},
                                       {"split", no_argument, nullptr, Split},
                                       {"garbage", no_argument, nullptr, Garbage},
                                       {"hangup-after", required_argument, nullptr, Hangup},
                                       {"silent-after", required_argument, nullptr, SilentAfter},
                                       {"help", no_argument, nullptr, 'h'},
                                       {nullptr, 0, nullptr, 0}};
  const OptionHandler handle = [&options](int code, const char* value, std::string& errorText) {
    long number = 0;
    switch (code) {
      case State: options.stateFile = value; break;
      case Paper: options.paperFile = value; break;
      case Unlock:
      case Lock:
        if (std::string(value).size() != 8) {
          errorText = std::string(code == Unlock ? "--unlock-code" : "--lock-code") + " needs exactly 8 characters";
          return false;
        }
        (code == Unlock ? options.unlockCode : options.lockCode) = value;
        break;
      case Locked: options.startLocked = true; break;
      case Status:
        if (!ReadOptionNumber(value, 16, 0, 0xFF, number)) {
          errorText = "--status needs a byte in hexadecimal, for example 5A";
          return false;
        }
        options.status = static_cast<std::uint8_t>(number);
        break;
      case Baud:
        if (!ReadOptionNumber(value, 10, 1, 4000000, number)) {
          errorText = "--baud needs a line rate, for example 9600";
          return false;
        }
        options.baud = static_cast<std::uint32_t>(number);
        break;
      case Silent: options.silent = true; break;
      case Delay:
        if (!ReadOptionNumber(value, 10, 0, 60000, number)) {
          errorText = "--delay-ms needs milliseconds 0..60000";
          return false;
        }
        options.delayMs = static_cast<int>(number);
        break;
      case DelayOnly:
        if (!ReadOptionNumber(value, 16, 0x30, 0x6F, number)) {
          errorText = "--delay-only needs a register in hexadecimal, 30..6F";
          return false;
        }
        options.delayedId = static_cast<int>(number);
        break;
      case Split: options.split = true; break;
      case Garbage: options.garbage = true; break;
      case Hangup:
        if (!ReadOptionNumber(value, 10, 0, 1000000, number)) {
          errorText = "--hangup-after needs a frame count";
          return false;
        }
        options.hangupAfter = static_cast<int>(number);
        break;
      case SilentAfter:
        if (!ReadOptionNumber(value, 10, 0, 1000000, number)) {
          errorText = "--silent-after needs a frame count";
          return false;
        }
        options.silentAfter = static_cast<int>(number);
        break;
    }
    return true;
  };
  return ParseLongOptions(argc, argv, longOptions, handle, errorText, helpWanted);
}

}  // namespace simulators
