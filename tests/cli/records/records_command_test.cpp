// kv5300 job and kv5300 records, run as programs: a job made and checked, a changed file named, a
// journal (with a torn line) listed as a table, JSON and CSV, chosen by time, port and result, and
// summed up; the usage errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "records/record.h"
#include "tests/cli/flash/kv5300_process.h"
#include "tests/support/portable_test_system.h"

namespace {

using cli_test::Kv5300;
using namespace std::chrono_literals;

// gtest builds a new fixture for each test, so every test has its own folder and journal, and the
// destructor removes them even after a failed assertion.
class RecordsCommandTest : public ::testing::Test {
 protected:
  RecordsCommandTest() : folder_(testing_support::MakeTempFolder("kv5300-records-cli")) {}
  ~RecordsCommandTest() override { std::filesystem::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = folder_ + "/" + name;
    // Binary mode keeps "\n" a single byte on Windows too, which the byte count and hash of a job
    // file depend on. The temporary stream closes at the end of this statement, so the bytes are
    // on file before a child program reads them.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Four attempts of one run on two ports; then a line cut short.
  std::string MakeJournal() {
    std::string path = folder_ + "/records.jsonl";
    // The start text serves as both id and time, so ids stay distinct as long as the starts
    // differ. The end is the start plus the given duration, which later appears as seconds: 2000
    // gives 2.000.
    const auto add = [&](const char* start, const char* port, int unit, records::Result result, const char* stage,
                         int milliseconds) {
      records::FlashRecord r;
      r.id = std::string("id-") + start;
      r.run = "run-1";
      r.unit = unit;
      std::int64_t at = 0;
      EXPECT_TRUE(records::ParseUtcTimestamp(start, at));
      r.start = std::chrono::system_clock::time_point(std::chrono::milliseconds(at));
      r.end = r.start + std::chrono::milliseconds(milliseconds);
      r.station = "line3";
      r.lot = "L7";
      r.port = port;
      r.toolVersion = "1.0.0";
      r.jobPath = "/srv/jobs/line.json";
      r.jobSha256 = std::string(64, 'e');
      r.model = "KV5310";
      r.baud = 115200;
      r.verify = "compare";
      r.result = result;
      r.stage = stage;
      // The failure text holds a comma and quotes on purpose, so that the CSV test has a field
      // that needs quoting.
      r.text = result == records::Result::Passed ? "Programming Complete" : "Erase Failed, \"sector 3\"";
      std::string problem;
      EXPECT_TRUE(records::AppendRecord(path, r, problem)) << problem;
    };
    // Unit 1 occurs on both ports and counts as two units in the summary. On COM4 it fails once
    // and then passes, which separates first-pass yield from the final result.
    add("2027-01-02T08:00:00.000Z", "COM3", 1, records::Result::Passed, "", 10000);
    add("2027-01-02T08:01:00.000Z", "COM4", 1, records::Result::Failed, "erase", 2000);
    add("2027-01-02T08:02:00.000Z", "COM4", 1, records::Result::Passed, "", 12000);
    add("2027-01-03T09:00:00.000Z", "COM3", 2, records::Result::Passed, "", 11000);
    std::ofstream(path, std::ios::binary | std::ios::app) << "{\"kind\":\"flash\",\"id\":\"cut";
    return path;
  }

  std::string folder_;
};

TEST_F(RecordsCommandTest, AJobIsMadeCheckedAndRefusedOnceAFileChanges) {
  Write("fw.hex", ":00000001FF\n");
  const cli_test::ProgramRun made = Kv5300({"job", "create", "--model", "KV5320", "--baud", "115200", "--verify",
                                            "compare", "--firmware", folder_ + "/fw.hex"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("\"model\": \"KV5320\""), std::string::npos) << made.out;
  // The job is whatever the program printed, saved unchanged, so create and check are tested
  // against each other.
  const std::string job = Write("line.json", made.out);

  const cli_test::ProgramRun checked = Kv5300({"job", "check", job});
  EXPECT_EQ(checked.status, 0) << checked.err;
  // The end-of-file record has 11 characters and its newline makes 12.
  EXPECT_NE(checked.out.find("firmware " + folder_ + "/fw.hex (12 bytes) matches"), std::string::npos) << checked.out;

  // One digit differs and the length stays 12 bytes, so a size comparison would miss the change
  // and the SHA-256 has to catch it.
  Write("fw.hex", ":00000001FE\n");
  const cli_test::ProgramRun refused = Kv5300({"job", "check", job});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "kv5300 job: the firmware file " + folder_ +
                             "/fw.hex has changed since the job was made (its SHA-256 differs); make the job again "
                             "or restore the file\n");
}

TEST_F(RecordsCommandTest, UsageErrorsSayWhatIsWrong) {
  // The last argument labels a failing case, so no argument list may be empty. Note that --result
  // is valid for list but unknown to summary, and that a date needs two-digit months and days.
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"job"}, "missing command"},
      {{"job", "make"}, "unknown command 'make'"},
      {{"job", "create", "--baud", "12345", "--firmware", "x"}, "--baud must be"},
      {{"job", "create", "--model", "KV1"}, "--model must be"},
      {{"job", "create", "--verify", "fast"}, "--verify must be"},
      {{"job", "create"}, "at least one of --firmware"},
      {{"job", "check"}, "check needs the job file"},
      {{"records", "list", "--since", "yesterday"}, "--since must be"},
      {{"records", "list", "--until", "2027-1-2"}, "--until must be"},
      {{"records", "list", "--result", "ok"}, "--result must be"},
      {{"records", "list", "--json", "--csv"}, "cannot be given together"},
      {{"records", "summary", "--result", "passed"}, "Unknown option"},
      {{"records", "tally"}, "unknown command 'tally'"},
  };
  for (const auto& c : cases) {
    const cli_test::ProgramRun run = Kv5300(c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments.back();
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

TEST_F(RecordsCommandTest, ListsRecordsInEachFormAndSkipsATornLine) {
  const std::string journal = MakeJournal();
  const cli_test::ProgramRun table = Kv5300({"records", "list", "--records", journal});
  ASSERT_EQ(table.status, 0) << table.err;
  // The torn line costs a warning on stderr, not the exit status, so stdout stays usable by
  // itself.
  EXPECT_EQ(table.err, "kv5300 records: warning: " + journal +
                           ":5: not a whole record (a write cut short, or an edit?); skipped\n");
  // One heading line and four records; the torn line adds no row.
  EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 5);
  EXPECT_NE(table.out.find(
                "2027-01-02T08:01:00.000Z  flash   line3         COM4                1  failed     erase        2.000  "
                "line.json"),
            std::string::npos)
      << table.out;

  const cli_test::ProgramRun json = Kv5300({"records", "list", "--records", journal, "--json", "--result", "failed"});
  ASSERT_EQ(json.status, 0) << json.err;
  std::ifstream in(journal);
  std::string line;
  // The failed attempt is the journal's second line. JSON output must repeat that line byte for
  // byte; getline drops the newline, so it is added back for the comparison.
  for (int i = 0; i < 2; ++i) std::getline(in, line);
  EXPECT_EQ(json.out, line + "\n");

  const cli_test::ProgramRun csv = Kv5300({"records", "list", "--records", journal, "--csv", "--port", "COM4"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')),
            "kind,id,run,unit,start,end,seconds,station,operator,lot,port,tool_version,job_path,job_sha256,model,"
            "part_id,bootloader_version,baud,verify,result,stage,status,text,detail,bytes_sent");
  // Inner quotes are doubled and the whole field is quoted. Unset texts such as the operator stay
  // empty, while unset numbers such as the status print as 0.
  EXPECT_NE(csv.out.find(
                "\nflash,id-2027-01-02T08:01:00.000Z,run-1,1,2027-01-02T08:01:00.000Z,2027-01-02T08:01:02.000Z,"
                "2.000,line3,,L7,COM4,1.0.0,/srv/jobs/line.json," +
                std::string(64, 'e') +
                ",KV5310,,,115200,compare,failed,erase,0,\"Erase Failed, \"\"sector 3\"\"\",,0\n"),
            std::string::npos)
      << csv.out;
  // The header and the two COM4 attempts. Counting newlines works as a row count here because no
  // field contains one.
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 3);

  // A bare date covers its whole day at both ends: if --until meant midnight at the start of the
  // day, the 09:00 record would be lost.
  const cli_test::ProgramRun since = Kv5300(
      {"records", "list", "--records", journal, "--json", "--since", "2027-01-03", "--until", "2027-01-03"});
  EXPECT_EQ(std::count(since.out.begin(), since.out.end(), '\n'), 1) << since.out;
  EXPECT_NE(since.out.find("2027-01-03T09:00:00.000Z"), std::string::npos);

  const cli_test::ProgramRun missing = Kv5300({"records", "list", "--records", folder_ + "/none.jsonl", "--csv"});
  EXPECT_EQ(missing.status, 1);
  // Not even the CSV header is printed when the journal can't be read.
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("cannot read the record journal " + folder_ + "/none.jsonl"), std::string::npos);
}

TEST_F(RecordsCommandTest, SumsUpPerDayAndJob) {
  const std::string journal = MakeJournal();
  const cli_test::ProgramRun run = Kv5300({"records", "summary", "--records", journal});
  ASSERT_EQ(run.status, 0) << run.err;
  // The job is shown by its file name and the first eight digits of its SHA-256, not by its full
  // path.
  const std::string job = "line.json (eeeeeeee)";
  // Pads the columns as the program does; counts must come already spaced, because it is inserted
  // as given.
  const auto row = [&](const char* day, const char* counts, const std::string& jobName, const char* failures) {
    char text[256];
    std::snprintf(text, sizeof text, "%-10s  %s  %-28s  %s\n", day, counts, jobName.c_str(), failures);
    return std::string(text);
  };
  // On the first day both units end up passed, so FAILED is 0, but one needed a second try: 50.0%.
  // The median takes passed attempts, 10 s and 12 s, giving 11.0; with the failed 2 s it would be
  // 10.0. The failure still counts under its stage. Overall, two of three units passed first time:
  // 66.7%.
  EXPECT_EQ(run.out,
            "DAY          UNITS  PASSED  FAILED  FIRST-PASS  MEDIAN s  CANCELLED  JOB                           "
            "FAILURES BY STAGE\n" +
                row("2027-01-02", "     2       2       0       50.0%      11.0          0", job, "erase 1") +
                row("2027-01-03", "     1       1       0      100.0%      11.0          0", job, "-") +
                row("all", "     3       3       0       66.7%      11.0          0", "", "erase 1"));

  // By the default journal's place.
  const cli_test::ProgramRun none = cli_test::Kv5300Process({"records", "summary"}, cli_test::Kv5300Program(),
                                                            {"XDG_DATA_HOME=" + folder_ + "/data"})
                                        .Wait();
  // Nothing was written under this data folder, so the run fails, and the path in its message
  // reveals where the program looked without --records.
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find(folder_ + "/data/kv5300/records.jsonl"), std::string::npos) << none.err;
}

}  // namespace
