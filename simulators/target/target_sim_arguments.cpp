// The flash-target simulator program's options.
#include <strings.h>

#include <functional>
#include <vector>

#include "simulators/command_line.h"
#include "simulators/target/target_simulator.h"

namespace simulators {

// Turns the command line into a TargetOptions in two passes. The first lets the option table write
// flags and plain text straight into the options, while the model, the command letters and the
// numbers land in local strings. The second checks and converts those locals, so a bad model or
// number gets a message of its own. The usage text is kept by hand beside the table: an option
// added, renamed or given another range has to be changed in both. The program prints this text to
// stderr after an error and to stdout when help is asked for.
const char TargetSimUsage[] =
    "Usage: kv5300_target_sim [options]\n"
    "\n"
    "Opens a pseudo-terminal, prints its path on the first line and answers on it as the bootloader of a\n"
    "KV5300 printer controller, until stopped (Ctrl-C or SIGTERM) or until it hangs up on request.\n"
    "\n"
    "Options:\n"
    "  --model MODEL        KV5310 (the default) or KV5320, or their codes 1023 and 1024\n"
    "  --flash FILE         raw image of the whole flash: loaded at start, saved after every erase and copy\n"
    "  --baud N             pace the line at N baud, each direction on its own as on a UART (0: unpaced)\n"
    "  --no-sync            never answer the synchronisation\n"
    "  --refuse CMD         answer this command letter with INVALID_COMMAND (repeatable)\n"
    "  --corrupt-readback   show one wrong bit in data read back beyond the first 64 bytes\n"
    "  --resend-once        ask for the first written block again once; spoil the first read block's\n"
    "                       checksum once\n"
    "  --hangup-after N     hang up on the command after N commands\n"
    "  --silent-on CMD      give no answer at all to this command letter (repeatable)\n"
    "  --garbage-on CMD     answer this command letter with line noise instead of a return code (repeatable)\n"
    "  --delay-ms N         send each answer to a command or data block N ms late\n"
    "  --corrupt-copy       the first copy to flash writes one wrong byte\n"
    "  --garbage-sync       answer '?' with line noise, as a controller at another baud rate would\n"
    "\n"
    "A controller stays synchronised until it is reset; a pseudo-terminal carries no reset, so by\n"
    "default a '?' that starts a line synchronises again:\n"
    "  --stay-synchronised  keep command mode across connections: a '?' there is part of a command line\n"
    "  --start-in-command-mode\n"
    "                       start as a session that ended without a reset left the controller: in\n"
    "                       command mode with echo on (implies --stay-synchronised)\n"
    "  --start-echo-off     ... with echo off, as 'A 0' left it\n"
    "  --start-pending TEXT ... with TEXT waiting in its line buffer, a line cut short\n"
    "\n"
    "Units one after another, as at a production line:\n"
    "  --units N            N units: each goes silent, as when unplugged, a while after the last line\n"
    "                       of the run it served (a part id read, J, does not count), then after the\n"
    "                       gap a new blank unit (flash erased) answers; the last one leaves silence\n"
    "  --gap-ms N           milliseconds between one unit going and the next answering (default 1000)\n"
    "  --unplug-after-ms N  milliseconds from a unit's last served line to its going (default 1000)\n"
    "  --faulty-unit K      the faults asked for above on unit K only (1 is the first)\n"
    "  -h, --help           show this help\n";

// False means errorText says what was wrong; true means either usable options or, with helpWanted
// set, a request for help that the caller must test before using them. Pass a fresh TargetOptions:
// command letters are appended to what it holds, and a failure can leave it partly filled.
bool ParseTargetSimArguments(int argc, char** argv, TargetOptions& options, std::string& errorText, bool& helpWanted) {
  // The program starts as a KV5310 unless told otherwise.
  options.modelCode = 1023;
  OptionTable table;
  std::string model, baud, hangup, delay, units, gap, unplug, faulty;
  std::vector<std::string> refuse, silentOn, garbageOn;
  table.add_option("--model", model);
  table.add_option("--flash", options.flashFile);
  table.add_option("--baud", baud);
  table.add_flag("--no-sync", options.noSync);
  // Each occurrence takes a single value, so "--refuse W --refuse R" collects two entries and a
  // word after the first value is not swallowed as another one.
  table.add_option("--refuse", refuse)->allow_extra_args(false);
  table.add_flag("--corrupt-readback", options.corruptReadback);
  table.add_flag("--resend-once", options.resendOnce);
  table.add_option("--hangup-after", hangup);
  table.add_option("--silent-on", silentOn)->allow_extra_args(false);
  table.add_option("--garbage-on", garbageOn)->allow_extra_args(false);
  table.add_option("--delay-ms", delay);
  table.add_flag("--corrupt-copy", options.corruptCopy);
  table.add_flag("--garbage-sync", options.garbageSync);
  table.add_flag("--stay-synchronised", options.staySynchronised);
  table.add_flag("--start-in-command-mode", options.startInCommandMode);
  table.add_flag("--start-echo-off", options.startEchoOff);
  table.add_option("--start-pending", options.startPendingLine);
  table.add_option("--units", units);
  table.add_option("--gap-ms", gap);
  table.add_option("--unplug-after-ms", unplug);
  table.add_option("--faulty-unit", faulty);
  if (!ParseOptions(table, argc, argv, errorText, helpWanted)) return false;
  // Help leaves before the second pass, so a wrong model or number beside it is not reported.
  if (helpWanted) return true;

  // Repeated options and grouped letters end up the same: "--refuse W --refuse R" and "--refuse
  // WR" both give "WR".
  for (const std::string& letters : refuse) options.refuse += letters;
  for (const std::string& letters : silentOn) options.silentOn += letters;
  for (const std::string& letters : garbageOn) options.garbageOn += letters;
  // An empty model keeps the 1023 set at the top, which replaces the 1024 that TargetOptions
  // itself defaults to. Names match in either case, codes only exactly.
  if (!model.empty()) {
    if (strcasecmp(model.c_str(), "KV5310") == 0 || model == "1023") {
      options.modelCode = 1023;
    } else if (strcasecmp(model.c_str(), "KV5320") == 0 || model == "1024") {
      options.modelCode = 1024;
    } else {
      errorText = "--model must be KV5310, KV5320, 1023 or 1024";
      return false;
    }
  }
  // Each number: its option, its text, its range, where it goes, and what to say of a bad one.
  struct Number {
    const char* name;
    // A reference to one of the local strings above, so a row is usable only inside this function.
    const std::string& text;
    long low, high;
    // Narrows the value to the field's type; the row's upper limit has to fit that type, as
    // 4000000 does for baud.
    std::function<void(long)> set;
    const char* problem;
  };
  // Where the low limit is 1, as for --units and --faulty-unit, the field's 0 is reached only by
  // leaving the option out. The same goes for the -1 of hangupAfter, whose row starts at 0.
  const Number numbers[] = {
      {"--baud", baud, 0, 4000000, [&](long v) { options.baud = static_cast<std::uint32_t>(v); },
       "--baud needs a line rate, for example 38400, or 0"},
      {"--hangup-after", hangup, 0, 1000000, [&](long v) { options.hangupAfter = static_cast<int>(v); },
       "--hangup-after needs a command count"},
      {"--delay-ms", delay, 0, 60000, [&](long v) { options.answerDelayMs = static_cast<int>(v); },
       "--delay-ms needs milliseconds 0..60000"},
      {"--units", units, 1, 1000000, [&](long v) { options.units = static_cast<int>(v); },
       "--units needs a number of units, 1 or more"},
      {"--gap-ms", gap, 0, 3600000, [&](long v) { options.gapMs = static_cast<int>(v); },
       "--gap-ms needs milliseconds 0..3600000"},
      {"--unplug-after-ms", unplug, 0, 3600000, [&](long v) { options.unplugAfterMs = static_cast<int>(v); },
       "--unplug-after-ms needs milliseconds 0..3600000"},
      {"--faulty-unit", faulty, 1, 1000000, [&](long v) { options.faultyUnit = static_cast<int>(v); },
       "--faulty-unit needs a unit's number, 1 or more"},
  };
  for (const Number& n : numbers) {
    // Tests whether the option was given, not whether its text is empty, so an omitted one keeps
    // its default, such as 1000 for gapMs, and an empty value still goes through the number check.
    if (table.count(n.name) == 0) continue;
    long value = 0;
    if (!ReadOptionNumber(n.text, 10, n.low, n.high, value)) {
      // The first bad row in table order is the one reported, whatever the order on the command
      // line.
      errorText = n.problem;
      return false;
    }
    // Rows before a bad one are already stored: "--baud 38400 --units 0" sets baud to 38400 and
    // then returns false.
    n.set(value);
  }
  return true;
}

}  // namespace simulators
