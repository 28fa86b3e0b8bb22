// The simulators' command lines: long options read by getopt_long, and the numbers they take.
#pragma once

#include <getopt.h>

#include <functional>
#include <string>

namespace simulators {

// Sets what one option means from its value (null for an option without one); false with errorText set
// for a value it refuses.
using OptionHandler = std::function<bool(int code, const char* value, std::string& errorText)>;

// Reads argv against longOptions (a getopt_long table ending in a null entry), calling handle for each
// option; -h or --help (code 'h') sets helpWanted and ends the reading. False with errorText set for an
// unknown option, a missing value, a value handle refuses, or an argument that is not an option.
bool ParseLongOptions(int argc, char** argv, const option* longOptions, const OptionHandler& handle,
                      std::string& errorText, bool& helpWanted);

// Reads the whole of text as a number in base, within low..high; false for anything else.
bool ReadOptionNumber(const char* text, int base, long low, long high, long& value);

}  // namespace simulators
