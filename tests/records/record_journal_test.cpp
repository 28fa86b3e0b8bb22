// Records as journal lines: every field written and read back, ids and times, the journal appended
// and read with a torn line in it, and the fast scanner held to what a JSON parser accepts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "records/journal_reading.h"
#include "records/record.h"
#include "tests/support/portable_test_system.h"

namespace {

using namespace std::chrono_literals;

// A failed attempt with nearly every field set; the lot is left out so that a missing value is
// covered too. Each call returns the same id, so tests that need to tell records apart change the
// unit.
records::FlashRecord SampleRecord() {
  records::FlashRecord r;
  r.id = "6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b";
  r.run = "0a1b2c3d-4e5f-4a6b-9c8d-7e6f5a4b3c2d";
  r.unit = 7;
  r.start = std::chrono::system_clock::time_point(1798898400123ms);  // 2027-01-02T14:00:00.123Z
  r.end = r.start + 12345ms;
  r.station = "line3-a";
  // The name holds a letter outside ASCII and double quotes, so both UTF-8 and escaping are
  // exercised on the way out and back.
  r.operatorName = "Zoë \"Z\" Ng";
  r.port = "/dev/ttyUSB0";
  r.toolVersion = "1.0.0";
  r.jobPath = "/srv/jobs/line.json";
  r.jobSha256 = std::string(64, 'c');
  r.model = "KV5310";
  r.partId = 196387;
  r.bootloaderVersion = "2.11";
  r.files = {{"firmware", "/srv/fw.hex", 1234, std::string(64, 'd')}};
  r.baud = 115200;
  r.verify = "compare";
  r.result = records::Result::Failed;
  r.stage = "verify";
  r.status = -12;
  r.text = "Verify Failed";
  // A raw tab is not allowed inside a JSON string, so it has to be escaped in the line and
  // restored by the scanner.
  r.detail = "chunk at 0x1000\tdiffers";
  r.bytesSent = 4096;
  return r;
}

TEST(RecordLineTest, HoldsEveryFieldAsJson) {
  const std::string line = records::RecordLine(SampleRecord());
  // A journal holds one record per line, so a line feed inside a record would split it in two.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const nlohmann::json json = nlohmann::json::parse(line);
  EXPECT_EQ(json["kind"], "flash");
  EXPECT_EQ(json["start"], "2027-01-02T14:00:00.123Z");
  // 14:00:00.123 plus 12.345 seconds is 14:00:12.468.
  EXPECT_EQ(json["end"], "2027-01-02T14:00:12.468Z");
  EXPECT_DOUBLE_EQ(json["seconds"].get<double>(), 12.345);
  EXPECT_EQ(json["operator"], "Zoë \"Z\" Ng");
  EXPECT_TRUE(json["lot"].is_null());
  EXPECT_EQ(json["job"]["sha256"], std::string(64, 'c'));
  EXPECT_EQ(json["files"][0]["size"], 1234);
  EXPECT_EQ(json["part_id"], 196387);
  EXPECT_EQ(json["result"], "failed");
  EXPECT_EQ(json["stage"], "verify");
  EXPECT_EQ(json["status"], -12);

  // The scanner reads back what the list and summary use.
  records::RecordFields fields;
  ASSERT_TRUE(records::ScanRecord(line, fields));
  EXPECT_EQ(fields.kind, "flash");
  EXPECT_EQ(fields.id, SampleRecord().id);
  EXPECT_EQ(fields.unit, 7);
  EXPECT_EQ(fields.startMs, 1798898400123);
  EXPECT_DOUBLE_EQ(fields.seconds, 12.345);
  EXPECT_EQ(fields.operatorName, "Zoë \"Z\" Ng");
  // The lot is null in the line, and the scanner gives null back as empty text.
  EXPECT_EQ(fields.lot, "");
  EXPECT_EQ(fields.jobPath, "/srv/jobs/line.json");
  EXPECT_EQ(fields.jobSha256, std::string(64, 'c'));
  // A flag of its own tells a missing part id from one whose value is 0.
  EXPECT_TRUE(fields.hasPartId);
  EXPECT_EQ(fields.partId, 196387);
  EXPECT_EQ(fields.bootloaderVersion, "2.11");
  EXPECT_EQ(fields.stage, "verify");
  EXPECT_EQ(fields.status, -12);
  EXPECT_EQ(fields.detail, "chunk at 0x1000\tdiffers");
  EXPECT_EQ(fields.bytesSent, 4096);

  // A pass without a job: no job, no stage.
  records::FlashRecord pass = SampleRecord();
  pass.result = records::Result::Passed;
  pass.stage.clear();
  // Only the path is cleared and the digest stays set, yet the whole job must come out as null:
  // the path decides whether there is a job.
  pass.jobPath.clear();
  pass.partId.reset();
  const nlohmann::json passed = nlohmann::json::parse(records::RecordLine(pass));
  EXPECT_TRUE(passed["job"].is_null());
  EXPECT_TRUE(passed["stage"].is_null());
  EXPECT_TRUE(passed["part_id"].is_null());
}

TEST(RecordLineTest, BytesThatAreNotUtf8StillMakeARecord) {
  records::FlashRecord r = SampleRecord();
  r.port = "/dev/tty\xff";
  const std::string line = records::RecordLine(r);
  // The stray byte becomes U+FFFD, the bytes EF BF BD. The record is kept with a damaged port name
  // rather than lost.
  EXPECT_EQ(nlohmann::json::parse(line)["port"], "/dev/tty\xEF\xBF\xBD");
}

// xxxxxxxx-xxxx-4xxx-Vxxx-xxxxxxxxxxxx in lower-case hex, V one of 8, 9, a, b.
bool IsVersion4Uuid(const std::string& id) {
  // The length is tested first, which makes the fixed positions 14 and 19 valid to index.
  if (id.size() != 36 || id[14] != '4' || std::string("89ab").find(id[19]) == std::string::npos) return false;
  for (std::size_t at = 0; at < id.size(); ++at) {
    const bool dash = at == 8 || at == 13 || at == 18 || at == 23;
    const char c = id[at];
    // The first comparison catches both a missing dash and one in the wrong place; the second lets
    // through only digits and a to f, so upper-case hex fails.
    if (dash != (c == '-') || (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))) return false;
  }
  return true;
}

TEST(RecordIdTest, IsARandomVersion4Uuid) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string id, problem;
    ASSERT_TRUE(records::NewRecordId(id, problem)) << problem;
    EXPECT_TRUE(IsVersion4Uuid(id)) << id;
    seen.insert(id);
  }
  // A set drops duplicates, so a single repeated id would leave fewer than 100.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(RecordTimeTest, WritesAndReadsUtcTimes) {
  // The cases cover the epoch, the leap day of 2000, a time with milliseconds, the last
  // millisecond of a year and a time before 1970. For -1 the seconds must be rounded down, to -1
  // with 999 ms left over; rounding towards zero would give second 0 and a negative remainder.
  const struct {
    std::int64_t milliseconds;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {1798898400123, "2027-01-02T14:00:00.123Z"},
      {4102444799999, "2099-12-31T23:59:59.999Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(records::UtcTimestamp(std::chrono::system_clock::time_point(std::chrono::milliseconds(c.milliseconds))),
              c.text);
    std::int64_t parsed = 0;
    EXPECT_TRUE(records::ParseUtcTimestamp(c.text, parsed)) << c.text;
    EXPECT_EQ(parsed, c.milliseconds) << c.text;
  }
  std::int64_t parsed = 0;
  // The fraction may be left out when reading, and a short one counts as a decimal: .5 is 500 ms,
  // not 5.
  EXPECT_TRUE(records::ParseUtcTimestamp("2027-01-02T14:00:00Z", parsed));
  EXPECT_EQ(parsed, 1798898400000);
  EXPECT_TRUE(records::ParseUtcTimestamp("2027-01-02T14:00:00.5Z", parsed));
  EXPECT_EQ(parsed, 1798898400500);
  // Refused in turn are a date alone, a time without Z, a point with no digits after it, month 13,
  // a space in place of T, hour 24 and a letter in the year.
  for (const char* bad : {"2027-01-02", "2027-01-02T14:00:00", "2027-01-02T14:00:00.Z", "2027-13-02T14:00:00Z",
                          "2027-01-02 14:00:00Z", "2027-01-02T24:00:00Z", "x027-01-02T14:00:00Z"})
    EXPECT_FALSE(records::ParseUtcTimestamp(bad, parsed)) << bad;
}

TEST(DefaultJournalTest, LivesInTheUsersDataFolder) {
#ifdef _WIN32
  const char* variable = "LOCALAPPDATA";
  const std::string folder = "C:\\Users\\line\\AppData\\Local", expected = folder + "\\kv5300\\records.jsonl";
#else
  const char* variable = "XDG_DATA_HOME";
  const std::string folder = "/srv/data", expected = "/srv/data/kv5300/records.jsonl";
#endif
  const char* saved = std::getenv(variable);
  // The value is copied before the variable is set, because changing the environment may
  // invalidate what getenv returned. Afterwards the pointer is only tested for null.
  const std::string previous = saved ? saved : "";
  testing_support::SetEnvironment(variable, folder);
  EXPECT_EQ(records::DefaultJournalPath(), expected);
  // A variable that was not set before is removed again; setting it to an empty string would leave
  // a different environment for later tests.
  if (saved) {
    testing_support::SetEnvironment(variable, previous);
  } else {
    testing_support::UnsetEnvironment(variable);
  }
}

// Gives each test an empty folder for its journals and removes it afterwards.
class JournalTest : public ::testing::Test {
 protected:
  JournalTest() : folder_(testing_support::MakeTempFolder("kv5300-records")) {}
  ~JournalTest() override { std::filesystem::remove_all(folder_); }
  std::string folder_;
};

TEST_F(JournalTest, ATornLineIsSkippedWithAWarningAndTheNextRecordStandsAlone) {
  // The kv5300 subfolder does not exist yet, so the first append has to create it.
  const std::string path = folder_ + "/kv5300/records.jsonl";
  std::string problem;
  records::FlashRecord first = SampleRecord();
  ASSERT_TRUE(records::AppendRecord(path, first, problem)) << problem;
  // Power lost in the middle of the second record.
  const std::string second = records::RecordLine(SampleRecord());
  // Half a line with no line feed at its end is added directly, past AppendRecord. The stream
  // closes with the statement, so the bytes are there for the reader.
  std::ofstream(path, std::ios::binary | std::ios::app) << second.substr(0, second.size() / 2);

  // Reads the journal anew, clearing both lists so that results of an earlier read do not mix in.
  // Each record is noted as id and unit, because the sample records share one id.
  const auto readAll = [&](std::vector<std::string>& ids, std::vector<std::string>& warnings) {
    ids.clear();
    warnings.clear();
    return records::ReadJournal(
        path,
        [&](const records::RecordFields& record) { ids.push_back(record.id + " " + std::to_string(record.unit)); },
        warnings, problem);
  };
  std::vector<std::string> ids, warnings;
  // A damaged line does not make the read fail: it costs one warning, and the records around it
  // are still handed on.
  ASSERT_TRUE(readAll(ids, warnings)) << problem;
  EXPECT_EQ(ids, std::vector<std::string>{first.id + " 7"});
  ASSERT_EQ(warnings.size(), 1u);
  // The warning carries the path and the line number, counted from 1.
  EXPECT_NE(warnings[0].find(path + ":2:"), std::string::npos) << warnings[0];

  records::FlashRecord third = SampleRecord();
  third.unit = 8;
  ASSERT_TRUE(records::AppendRecord(path, third, problem)) << problem;
  ASSERT_TRUE(readAll(ids, warnings)) << problem;
  EXPECT_EQ(ids, (std::vector<std::string>{first.id + " 7", first.id + " 8"}));
  // Still one warning after another append: the torn half has been closed off as a line of its
  // own. Had the third record been joined to it, both would be one unreadable line and unit 8
  // would be lost.
  EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(JournalTest, ReadsLinesAcrossBlocksAndCrLfEnds) {
  const std::string path = folder_ + "/records.jsonl";
  // Enough records that lines straddle the reader's blocks; one line ends in CR LF, one is blank.
  std::ofstream out(path, std::ios::binary);
  records::FlashRecord r = SampleRecord();
  // The long detail makes every line more than 700 bytes, and the 3000 lines together more than 2
  // MB.
  r.detail = std::string(700, 'd');
  for (int unit = 1; unit <= 3000; ++unit) {
    r.unit = unit;
    // Unit 5 ends in CR LF and is followed by an empty line. Neither may cost a record or raise a
    // warning.
    out << records::RecordLine(r) << (unit == 5 ? "\r\n\n" : "\n");
  }
  // Closing flushes what is still buffered; without it the reader could miss the last lines.
  out.close();
  std::int64_t sum = 0, count = 0;
  std::vector<std::string> warnings;
  std::string problem;
  ASSERT_TRUE(records::ReadJournal(
      path, [&](const records::RecordFields& record) { sum += record.unit, ++count; }, warnings, problem))
      << problem;
  EXPECT_EQ(count, 3000);
  // The count finds lost or extra records. The sum, 4501500, also finds one read twice in place of
  // another, which the count alone would let pass.
  EXPECT_EQ(sum, 3000 * 3001 / 2);
  // The streamed message is evaluated only when the check fails, and then the list has a first
  // entry.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(JournalTest, AJournalThatCannotBeReadOrWrittenIsNamed) {
  std::vector<std::string> warnings;
  std::string problem;
  const std::string missing = folder_ + "/none.jsonl";
  EXPECT_FALSE(records::ReadJournal(
      missing, [](const records::RecordFields&) {}, warnings, problem));
  EXPECT_NE(problem.find("cannot read the record journal " + missing), std::string::npos) << problem;
  // The folder exists and may well be opened on some systems, so it has to be refused for not
  // being a regular file.
  EXPECT_FALSE(records::ReadJournal(
      folder_, [](const records::RecordFields&) {}, warnings, problem));
  EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;
  EXPECT_FALSE(records::AppendRecord(folder_, SampleRecord(), problem));
  EXPECT_NE(problem.find("the record journal cannot be written"), std::string::npos) << problem;
  EXPECT_NE(problem.find(folder_), std::string::npos) << problem;
}

// The scanner takes a line exactly when a JSON parser takes it as an object (with a start time), and
// decodes its texts as the parser does.
TEST(RecordScannerTest, AgreesWithAJsonParser) {
  // Every line of the table is built on this valid time, so a refusal comes from the JSON around
  // it and not from the start.
  const std::string start = "\"start\":\"2027-01-02T14:00:00.000Z\"";
  const std::string lines[] = {
      "{" + start + "}",
      " { " + start + " , \"port\" : \"COM3\" } ",
      "{" + start + ",\"text\":\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\\u00e9\\u20ac\\ud83d\\ude00\"}",
      "{" + start + ",\"files\":[{\"a\":[1,-2.5e3,true,false,null,{}]},[]],\"x\":{\"y\":{\"z\":[0.1]}}}",
      "{" + start + ",\"job\":{\"extra\":[1],\"path\":\"/j.json\",\"sha256\":\"ab\"},\"job\":null}",
      "{" + start + ",\"unit\":12,\"seconds\":1.5e1,\"part_id\":null,\"stage\":null}",
      "{" + start + ",\"text\":\"\\ud800\"}",         // a lone surrogate
      "{" + start + ",\"text\":\"\\udc00\\ud800\"}",  // surrogates the wrong way round
      "{" + start + ",\"text\":\"tab\there\"}",       // a raw control character
      "{" + start + ",\"text\":\"\\x41\"}",
      "{" + start + ",\"text\":\"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80\"}",  // UTF-8 as it should be
      "{" + start + ",\"text\":\"\xC3\"}",                                      // a sequence cut short
      "{" + start + ",\"text\":\"\xC0\xAF\"}",                                  // an overlong '/'
      "{" + start + ",\"text\":\"\xED\xA0\x80\"}",                              // a surrogate
      "{" + start + ",\"text\":\"\xF4\x90\x80\x80\"}",                          // past U+10FFFF
      "{" + start + ",\"text\":\"\xFF\"}",
      "\xEF\xBB\xBF{" + start + "}",  // a byte order mark
      "{" + start + ",\"unit\":012}",
      "{" + start + ",\"unit\":1.}",
      "{" + start + ",\"unit\":-}",
      "{" + start + ",\"unit\":+1}",
      "{" + start + ",\"seconds\":.5}",
      "{" + start + ",\"flag\":tru}",
      "{" + start + ",}",
      "{" + start + "} {}",
      "{" + start + ",\"a\":[1,]}",
      "{" + start + ",\"a\":[1 2]}",
      "{" + start + ",\"a\" 1}",
      "{" + start.substr(0, 20),
      "[" + start + "]",
      "\"text\"",
      "",
  };
  for (const std::string& line : lines) {
    // With exceptions turned off, the parser returns a discarded value for bad input, so good and
    // bad lines take the same path.
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    const bool parserTakes = !parsed.is_discarded() && parsed.is_object();
    records::RecordFields fields;
    // Comparing the two answers tests both directions: a line accepted wrongly fails just as one
    // refused wrongly does.
    EXPECT_EQ(records::ScanRecord(line, fields), parserTakes) << line;
    // After a refusal the fields are not looked at.
    if (!parserTakes) continue;
    // A missing member, or one that is not a string, counts as empty text here, matching how the
    // scanner reports it.
    const auto text = [&](const char* key) {
      return parsed.contains(key) && parsed[key].is_string() ? parsed[key].get<std::string>() : std::string();
    };
    EXPECT_EQ(fields.text, text("text")) << line;
    EXPECT_EQ(fields.port, text("port")) << line;
    if (parsed.contains("unit")) {
      EXPECT_EQ(fields.unit, parsed["unit"].get<std::int64_t>()) << line;
    }
    // The number 1.5e1 has to be read as 15, so the exponent is followed as well.
    if (parsed.contains("seconds")) {
      EXPECT_DOUBLE_EQ(fields.seconds, parsed["seconds"].get<double>()) << line;
    }
  }
  // The last member of a name wins, as in the parser.
  records::RecordFields fields;
  ASSERT_TRUE(records::ScanRecord("{" + start + ",\"stage\":\"erase\",\"stage\":null}", fields));
  // The later null clears the stage already read, rather than leaving "erase" standing.
  EXPECT_EQ(fields.stage, "");
  ASSERT_TRUE(records::ScanRecord(lines[4], fields));
  // Entry 4 gives a full job and then a null one, so the null has to clear the path taken from the
  // nested object.
  EXPECT_EQ(fields.jobPath, "");
  // This is valid JSON and still refused: a start that is not a time makes the line no record.
  EXPECT_FALSE(records::ScanRecord("{\"start\":\"yesterday\"}", fields));
  // Nesting far deeper than a record's is refused, not followed down the stack.
  EXPECT_FALSE(
      records::ScanRecord("{" + start + ",\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}", fields));
}

}  // namespace
