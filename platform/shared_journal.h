// Appending to a file that several programs share (a journal on a shared folder): each line goes in
// with one write under an exclusive lock on the file, on a line of its own, and is on the disk before
// the call returns. A reader never waits for the lock: it locks no byte that holds data.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Appends line and a line feed to the file at path, creating the file and its missing folders. When
// the file does not end with a line feed (a write cut short by a power loss), one is written first so
// that the line starts on a line of its own. Waits for the lock up to lockWaitMs. False with problem
// set, naming the file and why (no rights, disk full, locked by another program for too long); a
// write that failed part-way is taken back, so the file is left as it was.
bool AppendJournalLine(const std::string& path, std::string_view line, std::string& problem, int lockWaitMs = 10000);

}  // namespace platform
