// Records as JSON lines (nlohmann-json, keys in a fixed order), their ids and their times.
#include "records/record.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/file_paths.h"
#include "platform/shared_journal.h"
#include "platform/system_identity.h"

namespace records {
namespace {

using Json = nlohmann::ordered_json;

// An absent text is written as JSON null, so it stays distinct from one that is present but empty,
// which is written as "".
Json Optional(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Reads text[at] and text[at + 1] unchecked, so the caller must have made sure that both exist.
// value is left alone on failure.
bool TwoDigits(std::string_view text, std::size_t at, int& value) {
  if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') return false;
  value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return true;
}

// The fields every kind of record opens with, from "kind" to "tool_version", in this order.
template <typename Record>
Json Opening(const char* kind, const Record& record) {
  // Whole milliseconds of the difference, so 1234 gives 1.234 seconds. As start and end are each
  // cut to the millisecond separately when written, their texts can differ by 1 ms more: 0.9 ms to
  // 1.0 ms reads as .000 to .001, but as 0 seconds here.
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(record.end - record.start).count();
  // A braced list of pairs that each begin with a string becomes a JSON object, and ordered_json
  // keeps the pairs in the order given here.
  return {
      {"kind", kind},
      {"id", record.id},
      {"run", record.run},
      {"unit", record.unit},
      {"start", UtcTimestamp(record.start)},
      {"end", UtcTimestamp(record.end)},
      {"seconds", static_cast<double>(milliseconds) / 1000.0},
      {"station", record.station},
      {"operator", Optional(record.operatorName)},
      {"lot", Optional(record.lot)},
      {"port", record.port},
      {"tool_version", record.toolVersion},
  };
}

// How the attempt ended, from "result" to "detail", which every kind has after its own fields.
template <typename Record>
void AddOutcome(Json& line, const Record& record) {
  // ordered_json puts a new key at the end, so the order of these assignments, and the place of
  // the call in RecordLine, set the order of the keys in the line.
  line["result"] = ResultName(record.result);
  line["stage"] = record.stage.empty() ? Json(nullptr) : Json(record.stage);
  line["status"] = record.status;
  line["text"] = record.text;
  line["detail"] = record.detail;
}

// Bytes that are not UTF-8 are replaced, so that the record is kept.
std::string Text(const Json& line) { return line.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool AppendLine(const std::string& journalPath, const std::string& line, std::string& problem) {
  if (platform::AppendJournalLine(journalPath, line, problem)) return true;
  // problem already holds the reason from the platform call; the prefix goes in front of it.
  problem = "the record journal cannot be written: " + problem;
  return false;
}

}  // namespace

const char* ResultName(Result result) {
  switch (result) {
    case Result::Passed: return "passed";
    case Result::Failed: return "failed";
    case Result::Cancelled: return "cancelled";
  }
  // Reached only by a value outside the enumerators, which thus never reads as a pass.
  return "failed";
}

std::optional<Result> ResultFromName(std::string_view name) {
  // Comparing with ResultName keeps both directions in step; the match is exact, so "Passed" gives
  // nothing. A new Result needs an entry in this list as well as a case in the switch.
  for (const Result result : {Result::Passed, Result::Failed, Result::Cancelled}) {
    if (name == ResultName(result)) return result;
  }
  return std::nullopt;
}

std::string RecordLine(const FlashRecord& record) {
  // Starts as an array, since a default Json is null: a record without files then holds [] and not
  // null.
  Json files = Json::array();
  for (const PinnedFile& file : record.files) {
    files.push_back({{"label", file.label}, {"path", file.path}, {"size", file.size}, {"sha256", file.sha256}});
  }
  Json line = Opening("flash", record);
  // An empty path alone decides for null; the hash is not looked at.
  line["job"] = record.jobPath.empty() ? Json(nullptr) : Json{{"path", record.jobPath}, {"sha256", record.jobSha256}};
  line["model"] = record.model;
  line["part_id"] = record.partId ? Json(*record.partId) : Json(nullptr);
  line["bootloader_version"] = Optional(record.bootloaderVersion);
  line["files"] = files;
  line["baud"] = record.baud;
  line["verify"] = record.verify;
  AddOutcome(line, record);
  line["bytes_sent"] = record.bytesSent;
  return Text(line);
}

std::string RecordLine(const ConfigRecord& record) {
  const auto registers = [](const std::vector<RegisterRecord>& values) {
    // Starts as an object so that an empty list is written as {}. A name that occurs twice keeps
    // its last value.
    Json object = Json::object();
    for (const RegisterRecord& r : values) object[r.name] = r.value ? Json(*r.value) : Json(nullptr);
    return object;
  };
  Json line = Opening("config", record);
  line["file"] = {{"path", record.file.path}, {"size", record.file.size}, {"sha256", record.file.sha256}};
  line["dry_run"] = record.dryRun;
  AddOutcome(line, record);
  line["registers"] = {{"before", registers(record.before)}, {"after", registers(record.after)}};
  return Text(line);
}

bool AppendRecord(const std::string& journalPath, const ConfigRecord& record, std::string& problem) {
  return AppendLine(journalPath, RecordLine(record), problem);
}

bool AppendRecord(const std::string& journalPath, const FlashRecord& record, std::string& problem) {
  return AppendLine(journalPath, RecordLine(record), problem);
}

std::string DefaultJournalPath() {
  return platform::UserDataFolder() + platform::PreferredPathSeparator + "kv5300" + platform::PreferredPathSeparator +
         "records.jsonl";
}

bool NewRecordId(std::string& id, std::string& problem) {
  unsigned char bytes[16];
  // id is written only after the random bytes have arrived, so a failure leaves the caller's id as
  // it was.
  if (!platform::RandomBytes(bytes, sizeof bytes)) {
    problem = "the system gives no random bytes for a record id";
    return false;
  }
  // Keeps the low four bits and forces the high ones to 4: 0xC7 becomes 0x47.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  // Forces the top two bits to 10, so this byte's first hex digit is 8, 9, a or b.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  constexpr char Digits[] = "0123456789abcdef";
  id.clear();
  for (int i = 0; i < 16; ++i) {
    // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += Digits[bytes[i] >> 4];
    id += Digits[bytes[i] & 15];
  }
  return true;
}

std::int64_t DaysFromCivil(int year, unsigned month, unsigned day) {
  // Howard Hinnant's days_from_civil: years start in March, so the leap day ends one.
  year -= month <= 2;
  // Division rounds toward zero, so negative years are shifted first to round down: year -1 gives
  // era -1 and year 399 of that era.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  // Months count from March as 0, and (153 * m + 2) / 5 is the number of days before month m: 0,
  // 31, 61 and so on. The -3 wraps in unsigned arithmetic and comes out right.
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970-01-01 the shifted year is 1969: era 4, year 369, day 306, day of era 135080. 4 *
  // 146097 + 135080 - 719468 is 0.
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

std::string CivilDate(std::int64_t days) {
  // Undoes DaysFromCivil step by step, from the same March-based day count.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  // The leap days are taken out before dividing by 365. On an era's last day, 146096, this gives
  // 145999 / 365 = 399, where a plain division would give 400.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  // January and February belong to the March-based year before, so they get the one back that
  // DaysFromCivil took.
  const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(year), month, day);
  return text;
}

std::string UtcTimestamp(std::chrono::system_clock::time_point time) {
  const std::int64_t milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  const std::int64_t perDay = 86400000;
  std::int64_t days = milliseconds / perDay;
  std::int64_t rest = milliseconds % perDay;
  // Times before 1970 leave a negative remainder. -1 ms becomes day -1 with 86399999 ms, written
  // as 1969-12-31T23:59:59.999Z.
  if (rest < 0) {
    rest += perDay;
    --days;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%sT%02d:%02d:%02d.%03dZ", CivilDate(days).c_str(), static_cast<int>(rest / 3600000),
                static_cast<int>(rest / 60000 % 60), static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
  return text;
}

bool ParseUtcTimestamp(std::string_view text, std::int64_t& milliseconds) {
  // YYYY-MM-DDTHH:MM:SS, then an optional fraction, then Z.
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text.back() != 'Z')
    return false;
  int century = 0, yearInCentury = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length check above keeps the highest index read here, 18, inside the text.
  if (!TwoDigits(text, 0, century) || !TwoDigits(text, 2, yearInCentury) || !TwoDigits(text, 5, month) ||
      !TwoDigits(text, 8, day) || !TwoDigits(text, 11, hour) || !TwoDigits(text, 14, minute) ||
      !TwoDigits(text, 17, second))
    return false;
  // Second 60 is let through for leap seconds and counts as the first second of the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
  int fraction = 0;
  if (text.size() > 20) {
    // A point needs at least one digit: ".Z" at the end is refused.
    if (text[19] != '.' || text.size() == 21) return false;
    int scale = 100;
    for (std::size_t at = 20; at + 1 < text.size(); ++at) {
      if (text[at] < '0' || text[at] > '9') return false;
      fraction += (text[at] - '0') * scale;
      // scale runs 100, 10, 1, then 0, so ".5" gives 500 and digits past the third are checked but
      // add nothing: ".1239" gives 123.
      scale /= 10;
    }
  }
  const std::int64_t days = DaysFromCivil(century * 100 + yearInCentury, static_cast<unsigned>(month),
                                          static_cast<unsigned>(day));
  // 1970-01-02T01:02:03.5Z is 1 day, 1502 minutes in all, so 90120000 + 3000 + 500 = 90123500.
  // milliseconds is set only here, once the whole text has passed.
  milliseconds = ((days * 24 + hour) * 60 + minute) * 60000 + std::int64_t{second} * 1000 + fraction;
  return true;
}

}  // namespace records
