// The record journal's own scanner against nlohmann-json on any line: it takes a line exactly when
// the parser takes it as an object with a start time as records write it, and then reads the same
// texts and numbers.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "records/journal_reading.h"
#include "records/record.h"

namespace {

std::string TextOf(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  // Lines are split at line feeds before they reach the scanner; the parser takes a NUL byte for the
  // end of its input, where the scanner refuses the line.
  if (line.find_first_of(std::string_view("\n\0", 2)) != std::string_view::npos) return 0;
  records::RecordFields fields;
  const bool scanned = records::ScanRecord(line, fields);
  const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
  std::int64_t start = 0;
  const bool parsedRecord = !parsed.is_discarded() && parsed.is_object() &&
                            records::ParseUtcTimestamp(TextOf(parsed, "start"), start);
  if (scanned != parsedRecord) {
    // The scanner refuses nesting past 64 levels, which the parser follows.
    std::size_t opened = 0;
    for (const char c : line) opened += c == '[' || c == '{';
    if (!(parsedRecord && opened > 64)) std::abort();
    return 0;
  }
  if (!scanned) return 0;
  if (fields.startMs != start) std::abort();
  for (const auto& [key, value] : {std::pair<const char*, const std::string*>{"id", &fields.id},
                                   {"port", &fields.port},
                                   {"result", &fields.result},
                                   {"stage", &fields.stage},
                                   {"text", &fields.text},
                                   {"detail", &fields.detail}}) {
    if (TextOf(parsed, key) != *value) std::abort();
  }
  // An integer that fits in 64 bits, as a record's numbers do; the scanner reads others as 0.
  const auto unit = parsed.find("unit");
  const bool fits = unit != parsed.end() && unit->is_number_integer() &&
                    !(unit->is_number_unsigned() && unit->get<std::uint64_t>() > std::uint64_t{INT64_MAX});
  if (fits && unit->get<std::int64_t>() != fields.unit) std::abort();
  return 0;
}
