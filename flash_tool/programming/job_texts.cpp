// Progress and failure texts of a programming run.
#include "flash_tool/programming/job_texts.h"

#include <cstdio>

#include "flash_tool/job_messages.h"

namespace {

// One library status with its text for each stage. The position in texts is the stage number
// itself, so the columns must stay in the order 0 connecting, 1 erasing, 2 programming, 3
// verifying.
struct FailureRow {
  int status;
  const char* texts[4];  // connecting, erasing, programming, verifying; null: the stage's general text
};

// FailureText searches these rows by status, so their order does not matter as long as a status
// has a single row. A status without a row, such as -4, gets the stage's text from OtherFailure.
constexpr FailureRow FailureRows[] = {
    // "verifyinging" stays as it is: users and their scripts know the text in this form.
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
};

// Indexed by stage like FailureRow::texts, and without nulls, because FailureText builds a string
// from whichever entry it picks.
constexpr const char* OtherFailure[4] = {"Unknown error occurred (connecting)", "Unknown error occurred (erasing)",
                                         "Unknown error occurred (programming)", "Unknown error occurred (verifying)"};

}  // namespace

// The code decides how the value is read: as a block number in decimal or as an address in
// hexadecimal.
std::string ProgressText(std::uintptr_t code, std::intptr_t value) {
  char text[256];
  switch (code) {
    case ProgressErasingSector:
      // The cast matches %ld, since std::intptr_t is not long on every platform.
      std::snprintf(text, sizeof text, "%s %ld", "erasing block", static_cast<long>(value));
      break;
    case ProgressProgrammingAddress:
      // The width of 8 pads with spaces, so the line keeps its length while the address grows. The
      // cast keeps the low 32 bits: an address of 0x80000000 that arrives as a negative 32-bit
      // value still shows as 80000000.
      std::snprintf(text, sizeof text, "%s %8x", "programming address:", static_cast<unsigned>(value));
      break;
    case ProgressVerifyingAddress:
      std::snprintf(text, sizeof text, "%s %8x", "verifying address:", static_cast<unsigned>(value));
      break;
    default: return {};
  }
  return text;
}

// Tries the exact status and stage first, then the stage's general text. Stage 2 with -7 gives
// "Not connected (programming)"; stage 0 with -7 meets a null and gives "Unknown error occurred
// (connecting)".
std::string FailureText(std::uintptr_t stage, std::intptr_t status) {
  // Must come before the lookups, as both tables hold four entries per stage index. The stage is
  // unsigned, so a negative number converted to it is refused here too.
  if (stage > 3) return {};
  for (const FailureRow& row : FailureRows) {
    // The null test keeps a std::string from being built from a null pointer.
    if (row.status == status && row.texts[stage]) return row.texts[stage];
  }
  return OtherFailure[stage];
}
