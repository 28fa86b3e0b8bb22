// One port of kv5300 flash with several ports: its child process, what the child has reported so
// far, and its result.
#pragma once

#include <chrono>
#include <string>

#include "platform/child_process.h"

struct PortRun {
  using Clock = std::chrono::steady_clock;

  std::string port;
  // Its stdout carries the JSON lines; its stderr explains an end without a final JSON object.
  platform::ChildProcess child;
  std::string outBuffer, errBuffer;
  std::string lastErrLine, lastOwnErrLine;  // any line, and the latest of its own "kv5300 flash: " lines
  Clock::time_point started, ended;
  bool spawned = false;  // its process started (it may have ended since)
  bool running = false;
  bool startSeen = false;  // the child's "start" object has gone out
  // What the per-port line shows.
  std::string file, phase;
  int percent = 0;
  long long address = -1;
  // The result, from the child's last JSON object or made by the gang when it has none.
  bool final = false;
  bool ok = false;
  std::string result, detail;
};
