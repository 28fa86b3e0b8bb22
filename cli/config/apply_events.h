// kv5300 config apply's events: with --progress json each is one JSON object on a line of stdout,
// otherwise a line of text. Every object names its "event" and the "port"; a printer's run prints
// "start", then "unlock", "read", "write" (or "would write" for a dry run), "left" and "lock" objects as
// they happen, and ends with exactly one "done" (the printer now holds the file) or "failure".
#pragma once

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "configurator/settings/feature_map.h"

namespace config_cli {

// A register's value as read shows it: decimal for a number register, 0x-hexadecimal otherwise.
std::string ValueText(const FeatureMap::FeatureRegister& reg, unsigned value);

// {"name","id","from","to"} of a register the run changes or would change.
nlohmann::json RegisterChange(const FeatureMap::FeatureRegister& reg, unsigned from, unsigned to);

// What a person reads of an event; empty for one that shows nothing.
std::string ApplyEventText(const nlohmann::json& event);

// Prints the events of one printer's run as they come, as JSON lines or as text. A station's unit
// (unit above 0) has its "unit" in every object, and its port before every line of text.
class ApplyEvents {
 public:
  ApplyEvents(std::string port, bool json, std::int64_t unit = 0) : port_(std::move(port)), json_(json), unit_(unit) {}
  void Emit(nlohmann::json event);

 private:
  std::string port_;
  bool json_;
  std::int64_t unit_;
};

}  // namespace config_cli
