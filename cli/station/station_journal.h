// The record journal as a station checks it before its first unit.
#pragma once

#include <string>

// Whether the journal at path can take a record now, checked before the first unit: a file that
// cannot be opened for appending (no rights, a folder, a path through a file) is refused, naming it.
// A journal whose folder does not exist yet passes: the first record makes it. A full disk shows
// only when a record is written.
bool JournalWritable(const std::string& path, std::string& problem);
