// kv5300_target_sim: the printer controller's bootloader on a pseudo-terminal. Prints the path of the
// line on its first line, then serves until stopped by a signal or until it hangs up on request.
#include <QCoreApplication>
#include <QCommandLineParser>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "simulators/target/target_simulator.h"

namespace {

// Turns the command line into a TargetOptions, starts a TargetSimulator with it, then idles until
// a signal arrives or the simulator stops serving. Option values are checked before the start: a
// value rejected here exits with 2, a failed Start with 1, an orderly end with 0. The path is
// printed after Start has succeeded, so a parent process can wait for that line before opening it.
// The signal handler only sets this flag, and the shutdown itself runs in main.
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("kv5300_target_sim");
  QCommandLineParser parser;
  parser.setApplicationDescription("Simulated KV5300 controller bootloader on a pseudo-terminal.");
  parser.addHelpOption();
  parser.addOptions({
      {"model", "Controller model: KV5310 (or its code 1023, the default) or KV5320 (1024).", "MODEL", "KV5310"},
      {"flash", "Raw image of the whole flash: loaded at start, saved after every erase and copy.", "FILE"},
      {"baud", "Pace the line at this baud rate, each direction on its own as on a UART (0: unpaced).", "N", "0"},
      {"no-sync", "Never answer the synchronisation."},
      {"refuse", "Answer this command letter with INVALID_COMMAND (repeatable).", "CMD"},
      {"corrupt-readback", "Show one wrong bit in data read back beyond the first 64 bytes."},
      {"resend-once", "Ask for the first written block again once; spoil the first read block's checksum once."},
      {"hangup-after", "Hang up on the command after N commands.", "N"},
      {"silent-on", "Give no answer at all to this command letter (repeatable).", "CMD"},
      {"garbage-on", "Answer this command letter with line noise instead of a return code (repeatable).", "CMD"},
      {"delay-ms", "Send each answer to a command or data block N ms late.", "N", "0"},
      {"corrupt-copy", "The first copy to flash writes one wrong byte."},
  });
  // process() ends the program itself for --help and for unknown options.
  parser.process(app);

  simulators::TargetOptions options;
  bool ok = true;
  // Upper-casing lets kv5320 match as well as KV5320.
  const QString model = parser.value("model").toUpper();
  if (model == "KV5310" || model == "1023") {
    options.modelCode = 1023;
  } else if (model == "KV5320" || model == "1024") {
    options.modelCode = 1024;
  } else {
    std::fprintf(stderr, "kv5300_target_sim: --model must be KV5310, KV5320, 1023 or 1024\n");
    return 2;
  }
  // toUInt clears ok for text such as 96k or -1, which tells a bad value from a real 0.
  options.baud = parser.value("baud").toUInt(&ok);
  if (!ok) {
    std::fprintf(stderr, "kv5300_target_sim: --baud needs a number\n");
    return 2;
  }
  options.flashFile = parser.value("flash").toStdString();
  options.noSync = parser.isSet("no-sync");
  // Repeated options are joined into one string of letters: --refuse E --refuse C gives "EC".
  for (const QString& c : parser.values("refuse")) options.refuse += c.toStdString();
  options.corruptReadback = parser.isSet("corrupt-readback");
  for (const QString& c : parser.values("silent-on")) options.silentOn += c.toStdString();
  for (const QString& c : parser.values("garbage-on")) options.garbageOn += c.toStdString();
  options.answerDelayMs = parser.value("delay-ms").toInt(&ok);
  if (!ok || options.answerDelayMs < 0) {
    std::fprintf(stderr, "kv5300_target_sim: --delay-ms needs a number of milliseconds\n");
    return 2;
  }
  options.corruptCopy = parser.isSet("corrupt-copy");
  options.resendOnce = parser.isSet("resend-once");
  // Without the option hangupAfter keeps its default of -1, never; an explicit 0 hangs up on the
  // very first command.
  if (parser.isSet("hangup-after")) {
    options.hangupAfter = parser.value("hangup-after").toInt(&ok);
    if (!ok || options.hangupAfter < 0) {
      std::fprintf(stderr, "kv5300_target_sim: --hangup-after needs a count\n");
      return 2;
    }
  }

  // Installed before Start, so a signal during start-up is remembered and the serving loop below
  // does not run.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGHUP, OnSignal);
  // A write to a pipe whose reader has gone then fails instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);

  simulators::TargetSimulator simulator;
  std::string error;
  if (!simulator.Start(options, error)) {
    std::fprintf(stderr, "kv5300_target_sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", simulator.Path().c_str());
  // Into a pipe stdout is fully buffered; without the flush the path would not reach the reader
  // while the loop runs.
  std::fflush(stdout);
  while (!stopRequested && simulator.Serving()) ::usleep(50 * 1000);
  simulator.Stop();
  return 0;
}
