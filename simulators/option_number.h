// Numbers in the simulators' command-line options.
#pragma once

namespace simulators {

// Reads the whole of text as a number in base, within low..high; false for anything else.
bool ReadOptionNumber(const char* text, int base, long low, long high, long& value);

}  // namespace simulators
