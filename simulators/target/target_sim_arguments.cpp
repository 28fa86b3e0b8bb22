// The flash-target simulator program's options.
#include <strings.h>

#include <cstring>

#include "simulators/command_line.h"
#include "simulators/target/target_simulator.h"

namespace simulators {

// Turns the simulator's command line into a TargetOptions and holds the help text that goes with
// it. A table gives each long option a code, and a handler passed to ParseLongOptions receives
// that code with the option's value and stores the result in the caller's options. Bad values come
// back as false with a message in errorText, which main prints above this text before exiting with
// 2. An option added to the table needs a case in the handler and a line here too.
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
    "  -h, --help           show this help\n";

// Sets the model code first and then lets the handler overwrite fields, so a failed parse can
// leave options partly changed. The caller has to drop them when this returns false.
bool ParseTargetSimArguments(int argc, char** argv, TargetOptions& options, std::string& errorText, bool& helpWanted) {
  // Codes start at 1000 to stay clear of character codes such as the 'h' that the table gives to
  // --help.
  enum {
    Model = 1000,
    Flash,
    Baud,
    NoSync,
    Refuse,
    CorruptReadback,
    ResendOnce,
    Hangup,
    SilentOn,
    GarbageOn,
    Delay,
    CorruptCopy
  };
  // The all-zero last row ends the table for getopt_long, so new rows go above it.
  static const option longOptions[] = {{"model", required_argument, nullptr, Model},
                                       {"flash", required_argument, nullptr, Flash},
                                       {"baud", required_argument, nullptr, Baud},
                                       {"no-sync", no_argument, nullptr, NoSync},
                                       {"refuse", required_argument, nullptr, Refuse},
                                       {"corrupt-readback", no_argument, nullptr, CorruptReadback},
                                       {"resend-once", no_argument, nullptr, ResendOnce},
                                       {"hangup-after", required_argument, nullptr, Hangup},
                                       {"silent-on", required_argument, nullptr, SilentOn},
                                       {"garbage-on", required_argument, nullptr, GarbageOn},
                                       {"delay-ms", required_argument, nullptr, Delay},
                                       {"corrupt-copy", no_argument, nullptr, CorruptCopy},
                                       {"help", no_argument, nullptr, 'h'},
                                       {nullptr, 0, nullptr, 0}};
  // The program starts as a KV5310 unless told otherwise.
  options.modelCode = 1023;
  // A code without a case, such as 'h', changes nothing and counts as success.
  const OptionHandler handle = [&options](int code, const char* value, std::string& errorText) {
    long number = 0;
    switch (code) {
      case Model:
        // Model names match in either case, but the codes are compared as text: "kv5310" is
        // accepted and "01023" is refused.
        if (strcasecmp(value, "KV5310") == 0 || std::strcmp(value, "1023") == 0) {
          options.modelCode = 1023;
        } else if (strcasecmp(value, "KV5320") == 0 || std::strcmp(value, "1024") == 0) {
          options.modelCode = 1024;
        } else {
          errorText = "--model must be KV5310, KV5320, 1023 or 1024";
          return false;
        }
        break;
      case Flash: options.flashFile = value; break;
      case Baud:
        if (!ReadOptionNumber(value, 10, 0, 4000000, number)) {
          errorText = "--baud needs a line rate, for example 38400, or 0";
          return false;
        }
        // The upper bound of 4000000 fits 32 bits. Start turns the rate into a time per byte of
        // ten bits: 38400 baud gives 260416 ns, and 0 means no pacing.
        options.baud = static_cast<std::uint32_t>(number);
        break;
      case NoSync: options.noSync = true; break;
      // Appending is what makes the option repeatable: two uses with one letter each leave a
      // string of two letters.
      case Refuse: options.refuse += value; break;
      case CorruptReadback: options.corruptReadback = true; break;
      case ResendOnce: options.resendOnce = true; break;
      case Hangup:
        if (!ReadOptionNumber(value, 10, 0, 1000000, number)) {
          errorText = "--hangup-after needs a command count";
          return false;
        }
        options.hangupAfter = static_cast<int>(number);
        break;
      case SilentOn: options.silentOn += value; break;
      case GarbageOn: options.garbageOn += value; break;
      case Delay:
        if (!ReadOptionNumber(value, 10, 0, 60000, number)) {
          errorText = "--delay-ms needs milliseconds 0..60000";
          return false;
        }
        // Start widens this to 64 bits before turning it into nanoseconds; 60000 ms is 60000000000
        // ns, too much for 32 bits.
        options.answerDelayMs = static_cast<int>(number);
        break;
      case CorruptCopy: options.corruptCopy = true; break;
    }
    return true;
  };
  return ParseLongOptions(argc, argv, longOptions, handle, errorText, helpWanted);
}

}  // namespace simulators
