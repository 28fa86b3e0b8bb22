// kv5300 config apply FILE --station: each printer as it is connected, on the USB printer class (a
// new device, as the system's notifications tell it) and on every --port, which is polled gently
// (one query about every half second). A unit is there when it answers and gone once its device
// disappears or it leaves three polls in a row unanswered. Each unit that comes is brought
// to the file as apply does it, recorded in the journal (kind "config", with the registers before
// and after), shown as a full-width PASS or FAIL line with its port and number, and then waited
// for until it is gone. The units of several ports are served in turn, in this one process: the
// printer link is one per process, and a unit takes a second or two.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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

// The name of the USB printer as a station's port: in its events, its lines and its records.
constexpr char UsbPort[] = "USB";

struct ConfigStationSettings {
  std::string file;                // the settings file, as an absolute path
  std::vector<std::string> ports;  // serial ports
  bool usb = true;                 // the USB printer class too
  bool json = false;
  bool dryRun = false;
  std::string records;                           // the journal
  std::optional<std::string> operatorName, lot;  // in each record
};

// What a poll of a port saw.
enum class Presence { Answering, Silent, Absent };

// What the station asks of the system: the tests give their own.
class StationDevices {
 public:
  virtual ~StationDevices() = default;
  // Whether a printer answers on the serial port, or (usb) on the USB printer class. Absent with
  // problem set when the port is there but cannot be opened (another program holds it, no rights).
  virtual Presence Poll(const std::string& port, bool usb, std::string& problem) = 0;
  // The USB printers that arrived or went since the last call; -1 when the system gives no
  // notifications (the USB printer class is then looked at in every round).
  virtual int TakeUsbChanges() = 0;
};

// The system's: a Printer opened on the port for one query of the first register, and the USB
// printer arrivals of platform/usb_arrivals.h.
std::unique_ptr<StationDevices> SystemStationDevices();

// Ctrl-C (or SIGTERM) ends the station after the unit in hand, a second one stops that unit's
// writes (it is recorded as cancelled); then the summary. Exit status 0 when it ended so, 1 when a
// record could not be written (the station stops there) or the file cannot be pinned.
int RunConfigStation(const ConfigStationSettings& settings, const ApplyToUnit& apply, StationDevices& devices);

// Set by the station's second Ctrl-C: the writes of the unit in hand stop.
const std::atomic<bool>& StationCancel();

}  // namespace config_cli
