// The simulators' command lines: long options read by CLI11, and the numbers they take.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace simulators {

// An option table whose -h and --help ask for the simulator's own usage text.
class OptionTable : public CLI::App {
 public:
  OptionTable() { set_help_flag("-h,--help"); }
};

// Reads argv against the table's options; -h or --help sets helpWanted. False with errorText set for
// an unknown option, a missing value, or an argument that is not an option. CLI11 reports these by
// throwing: this is the one place that catches it.
bool ParseOptions(OptionTable& table, int argc, char** argv, std::string& errorText, bool& helpWanted);

// Reads the whole of text as a number in base, within low..high; false for anything else.
bool ReadOptionNumber(const std::string& text, int base, long low, long high, long& value);

}  // namespace simulators
