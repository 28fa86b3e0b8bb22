// kv5300 config apply with several ports: one `kv5300 config apply --progress json` process per port
// (the printer link is one per process), all at once, followed through their JSON lines.
#pragma once

#include <string>
#include <vector>

namespace config_cli {

struct ApplyFleetSettings {
  std::string file;  // a path the children open themselves
  std::vector<std::string> ports;
  bool unlock = false;
  bool dryRun = false;
  bool json = false;
};

// Exit status 0 only when every printer holds the file at the end. Ctrl-C (or SIGTERM) is passed on
// to every printer's process, and each is waited for.
int RunApplyFleet(const ApplyFleetSettings& settings);

}  // namespace config_cli
