// The printer simulator program's options.
#include <functional>
#include <tuple>

#include "simulators/command_line.h"
#include "simulators/printer/printer_simulator.h"

namespace simulators {

// Turns the program's command line into PrinterSimOptions and holds the help text that describes
// it. ParsePrinterSimArguments gives ParseLongOptions a table of names and a handler; for each
// option found, the handler gets the table's code, checks the value and stores it. A refused value
// sets errorText and ends the parsing, with the options before it already stored. An option needs
// its enumerator, table row, case and line in this text kept in step; the ranges here repeat those
// of the checks below.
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
  OptionTable table;
  std::string unlock, lock, status, baud, delay, delayOnly, hangup;
  table.add_option("--state", options.stateFile);
  table.add_option("--paper", options.paperFile);
  table.add_option("--unlock-code", unlock);
  table.add_option("--lock-code", lock);
  table.add_flag("--locked", options.startLocked);
  table.add_option("--status", status);
  table.add_option("--baud", baud);
  table.add_flag("--silent", options.silent);
  table.add_option("--delay-ms", delay);
  table.add_option("--delay-only", delayOnly);
  table.add_flag("--split", options.split);
  table.add_flag("--garbage", options.garbage);
  table.add_option("--hangup-after", hangup);
  if (!ParseOptions(table, argc, argv, errorText, helpWanted)) return false;
  if (helpWanted) return true;

  for (const auto& [name, text, code] : {std::tuple{"--unlock-code", &unlock, &options.unlockCode},
                                         std::tuple{"--lock-code", &lock, &options.lockCode}}) {
    if (table.count(name) == 0) continue;
    if (text->size() != 8) {
      errorText = std::string(name) + " needs exactly 8 characters";
      return false;
    }
    *code = *text;
  }
  // Each number: its option, its text, its base and range, where it goes, and what to say of a bad one.
  struct Number {
    const char* name;
    const std::string& text;
    int base;
    long low, high;
    std::function<void(long)> set;
    const char* problem;
  };
  const Number numbers[] = {
      {"--status", status, 16, 0, 0xFF, [&](long v) { options.status = static_cast<std::uint8_t>(v); },
       "--status needs a byte in hexadecimal, for example 5A"},
      {"--baud", baud, 10, 1, 4000000, [&](long v) { options.baud = static_cast<std::uint32_t>(v); },
       "--baud needs a line rate, for example 9600"},
      {"--delay-ms", delay, 10, 0, 60000, [&](long v) { options.delayMs = static_cast<int>(v); },
       "--delay-ms needs milliseconds 0..60000"},
      {"--delay-only", delayOnly, 16, 0x30, 0x6F, [&](long v) { options.delayedId = static_cast<int>(v); },
       "--delay-only needs a register in hexadecimal, 30..6F"},
      {"--hangup-after", hangup, 10, 0, 1000000, [&](long v) { options.hangupAfter = static_cast<int>(v); },
       "--hangup-after needs a frame count"},
  };
  for (const Number& n : numbers) {
    if (table.count(n.name) == 0) continue;
    long value = 0;
    if (!ReadOptionNumber(n.text, n.base, n.low, n.high, value)) {
      errorText = n.problem;
      return false;
    }
    n.set(value);
  }
  return true;
}

}  // namespace simulators
