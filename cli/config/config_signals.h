// While a kv5300 config command runs, SIGINT, SIGTERM and SIGHUP end it the default way, but only after
// the printer's port has its exclusive mode back, so the next program can open it.
#pragma once

#include <csignal>

class ConfigSignalGuard {
 public:
  ConfigSignalGuard();
  ~ConfigSignalGuard();
  ConfigSignalGuard(const ConfigSignalGuard&) = delete;
  ConfigSignalGuard& operator=(const ConfigSignalGuard&) = delete;

 private:
  struct sigaction previous_[3];
};
