// The printer simulator program's options.
#include <getopt.h>

#include "simulators/option_number.h"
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
    "  -h, --help          show this help\n";

bool ParsePrinterSimArguments(int argc, char** argv, PrinterSimOptions& options, std::string& errorText,
                              bool& helpWanted) {
  enum { State = 1000, Paper, Unlock, Lock, Locked, Status, Baud, Silent, Delay, DelayOnly, Split, Garbage,
         Hangup };
  static const option longOptions[] = {
      {"state", required_argument, nullptr, State},    {"paper", required_argument, nullptr, Paper},
      {"unlock-code", required_argument, nullptr, Unlock}, {"lock-code", required_argument, nullptr, Lock},
      {"locked", no_argument, nullptr, Locked},        {"status", required_argument, nullptr, Status},
      {"baud", required_argument, nullptr, Baud},      {"silent", no_argument, nullptr, Silent},
      {"delay-ms", required_argument, nullptr, Delay}, {"delay-only", required_argument, nullptr, DelayOnly},
      {"split", no_argument, nullptr, Split},
      {"garbage", no_argument, nullptr, Garbage},      {"hangup-after", required_argument, nullptr, Hangup},
      {"help", no_argument, nullptr, 'h'},             {nullptr, 0, nullptr, 0}};
  helpWanted = false;
  optind = 1;
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, "h", longOptions, nullptr);
    if (c == -1) break;
    long value = 0;
    switch (c) {
      case State: options.stateFile = optarg; break;
      case Paper: options.paperFile = optarg; break;
      case Unlock:
      case Lock:
        if (std::string(optarg).size() != 8) {
          errorText = std::string(c == Unlock ? "--unlock-code" : "--lock-code") + " needs exactly 8 characters";
          return false;
        }
        (c == Unlock ? options.unlockCode : options.lockCode) = optarg;
        break;
      case Locked: options.startLocked = true; break;
      case Status:
        if (!ReadOptionNumber(optarg, 16, 0, 0xFF, value)) {
          errorText = "--status needs a byte in hexadecimal, for example 5A";
          return false;
        }
        options.status = static_cast<std::uint8_t>(value);
        break;
      case Baud:
        if (!ReadOptionNumber(optarg, 10, 1, 4000000, value)) {
          errorText = "--baud needs a line rate, for example 9600";
          return false;
        }
        options.baud = static_cast<std::uint32_t>(value);
        break;
      case Silent: options.silent = true; break;
      case Delay:
        if (!ReadOptionNumber(optarg, 10, 0, 60000, value)) {
          errorText = "--delay-ms needs milliseconds 0..60000";
          return false;
        }
        options.delayMs = static_cast<int>(value);
        break;
      case DelayOnly:
        if (!ReadOptionNumber(optarg, 16, 0x30, 0x6F, value)) {
          errorText = "--delay-only needs a register in hexadecimal, 30..6F";
          return false;
        }
        options.delayedId = static_cast<int>(value);
        break;
      case Split: options.split = true; break;
      case Garbage: options.garbage = true; break;
      case Hangup:
        if (!ReadOptionNumber(optarg, 10, 0, 1000000, value)) {
          errorText = "--hangup-after needs a frame count";
          return false;
        }
        options.hangupAfter = static_cast<int>(value);
        break;
      case 'h': helpWanted = true; return true;
      default:
        errorText = std::string("unknown or incomplete option ") + (optind > 0 ? argv[optind - 1] : "");
        return false;
    }
  }
  if (optind < argc) {
    errorText = std::string("unexpected argument ") + argv[optind];
    return false;
  }
  return true;
}

}  // namespace simulators
