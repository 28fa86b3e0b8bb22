// kv5300 config apply FILE --station: each printer as it is connected. Every --port is polled
// gently (one query about every half second); a unit is there when it answers and gone once its
// device disappears or it leaves three polls in a row unanswered. Each unit that comes is brought
// to the file as apply does it, recorded in the journal (kind "config", with the registers before
// and after), shown as a full-width PASS or FAIL line with its port and number, and then waited
// for until it is gone. The units of several ports are served in turn, in this one process: the
// printer link is one per process, and a unit takes a second or two.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace config_cli {

// How one unit's apply ended.
struct UnitApply {
  bool matches = false;  // the printer holds the file now
  std::string stage, text, detail;
  std::vector<records::RegisterRecord> before, after;
};

// Applies the file to the printer on port as unit `unit`; its events go to stdout (with "unit").
// A set cancel stops the writes after the one in hand.
using ApplyToUnit = std::function<UnitApply(const std::string& port, std::int64_t unit)>;

struct ConfigStationSettings {
  std::string file;  // the settings file, as an absolute path
  std::vector<std::string> ports;
  bool json = false;
  bool dryRun = false;
  std::string records;                           // the journal
  std::optional<std::string> operatorName, lot;  // in each record
};

// Ctrl-C (or SIGTERM) ends the station after the unit in hand, a second one stops that unit's
// writes (it is recorded as cancelled); then the summary. Exit status 0 when it ended so, 1 when a
// record could not be written (the station stops there) or the file cannot be pinned.
int RunConfigStation(const ConfigStationSettings& settings, const ApplyToUnit& apply);

// Set by the station's second Ctrl-C: the writes of the unit in hand stop.
const std::atomic<bool>& StationCancel();

}  // namespace config_cli
