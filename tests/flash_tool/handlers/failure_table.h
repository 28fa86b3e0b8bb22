// The failure texts of a programming run by library status and stage: the one copy that the tests
// compare the window's boxes, the texts of the programming layer and the command line's lines with.
#pragma once

#include <cstdint>
#include <string>

namespace failure_table {

// The failure table as the window's documentation writes it: per status, the texts of stages 0 to 3;
// null where the stage's text for any other status applies.
struct FailureRow {
  std::intptr_t status;
  const char* texts[4];
};
inline constexpr FailureRow FailureTable[] = {
    {-2, {"COM port error (connecting)", nullptr, nullptr, "Failed to connect to comm port (verifyinging)"}},
    {-3, {"Could not connect at baudrate (connecting)", nullptr, nullptr, nullptr}},
    {-5, {"Invalid parameters (connecting)", "Invalid parameters (erasing)", nullptr, nullptr}},
    {-7, {nullptr, "Not connected (erasing)", "Not connected (programming)", "Not connected (verifying)"}},
    {-10, {nullptr, nullptr, "Error programming (programming)", nullptr}},
    {-11, {nullptr, nullptr, "Incorrect checksum in hex file (programming)", nullptr}},
    {-12, {nullptr, nullptr, "Error programming checksums (programming)", nullptr}},
    {-13, {nullptr, nullptr, "Error generating checksums (programming)", nullptr}},
    {-14, {nullptr, nullptr, "Error filling memory (programming)", nullptr}},
    {-15,
     {nullptr, "Unable to open hex file (erasing)", "Unable to open hex file (programming)",
      "Unable to open hex file (verifying)"}},
    {-16,
     {nullptr, "Erase not supported (erasing)", "Programming not supported (programming)",
      "Verifying not supported (verifying)"}},
    {-17, {nullptr, nullptr, nullptr, "Failed to verify programming (verifying)"}},
    {-18,
     {"Invalid command sent (connecting)", "Invalid command sent (erasing)", "Invalid command sent (programming)",
      "Invalid command sent (verifying)"}},
    {-19, {nullptr, nullptr, "Failed to allocate memory (programming)", nullptr}},
    {-20, {"Cancelled (connecting)", "Cancelled (erasing)", "Cancelled (programming)", "Cancelled (verifying)"}},
    {-23, {nullptr, nullptr, "Error executing JIT module (programming)", nullptr}},
    // Statuses the table does not name, a positive one among them.
    {-1, {nullptr, nullptr, nullptr, nullptr}},
    {-4, {nullptr, nullptr, nullptr, nullptr}},
    {2, {nullptr, nullptr, nullptr, nullptr}},
};
inline constexpr const char* OtherStatusText[4] = {"Unknown error occurred (connecting)",
                                                   "Unknown error occurred (erasing)",
                                                   "Unknown error occurred (programming)",
                                                   "Unknown error occurred (verifying)"};

// The table's text for the stage (0 connecting ... 3 verifying) and status.
inline std::string Text(std::uintptr_t stage, std::intptr_t status) {
  if (stage > 3) return {};
  for (const FailureRow& row : FailureTable) {
    if (row.status == status) return row.texts[stage] ? row.texts[stage] : OtherStatusText[stage];
  }
  return OtherStatusText[stage];
}

}  // namespace failure_table
