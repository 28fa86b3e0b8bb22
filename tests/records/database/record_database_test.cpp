// The records database on a real PostgreSQL server: tables set up twice, delivery that sends only
// what is new and never doubles a record, a refused record, the server gone mid-delivery, the sender
// across a server restart, and the passwords kept out of every message.
#include "records/database/record_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "records/database/odbc.h"
#include "records/database/record_sender.h"
#include "records/record.h"
#include "tests/records/database/postgres_server.h"
#include "tests/records/database/record_fixture.h"
#include "tests/support/wait_until.h"

namespace {

using records::database::Connection;
using records::database::Failure;
using records::database::PushReport;
using records_db_test::PostgresServer;

// Start and end of a record one second long, on the fixture's day.
bool WriteTimes(records::ConfigRecord& record) {
  // The parsed value counts milliseconds, so it passes through std::chrono::milliseconds to be
  // converted to the clock's own unit. Here the record runs from 08:00:00 to 08:00:01 UTC; if
  // parsing fails, the record is left untouched.
  std::int64_t start = 0;
  if (!records::ParseUtcTimestamp("2027-01-03T08:00:00.000Z", start)) return false;
  record.start = std::chrono::system_clock::time_point(std::chrono::milliseconds(start));
  record.end = record.start + std::chrono::seconds(1);
  return true;
}

// Two rules of connection strings are pinned here. A value in braces may hold ';' and writes '}'
// doubled, so {a;b}}c} reads as a;b}c. A password is recognised by its whole key, whatever its
// case: pwd as the value of UID, the longer key PWDX, and PWD= inside the value of Database are
// left alone.
TEST(ConnectionStringTest, PasswordsAreMaskedAndKeptWhole) {
  const struct {
    const char* connection;
    const char* masked;
    const char* password;  // nullptr: none
  } cases[] = {
      {"DSN=line;UID=u;PWD=hunter2", "DSN=line;UID=u;PWD=***", "hunter2"},
      {"pwd={a;b}}c};Server=h", "pwd=***;Server=h", "a;b}c"},
      {"Server=h; Password =x;", "Server=h; Password =***;", "x"},
      {"DSN=line;UID=pwd", "DSN=line;UID=pwd", nullptr},
      {"PWDX=1;Database=PWD=2", "PWDX=1;Database=PWD=2", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(records::database::MaskPassword(c.connection), c.masked) << c.connection;
    const std::optional<std::string> password = records::database::PasswordOf(c.connection);
    EXPECT_EQ(password.has_value(), c.password != nullptr) << c.connection;
    // The line above has already reported a mismatch; this guard keeps a missing password from
    // being dereferenced.
    if (password && c.password) {
      EXPECT_EQ(*password, c.password) << c.connection;
    }
  }
  // Round trip through quoting: a separator, closing braces that are already doubled, and an empty
  // password. The "?" stands in for "no password found", so an empty password has to come back as
  // present and empty.
  for (const char* password : {"plain", "se;mi", "br}}ace{", ""}) {
    const std::string connection = records::database::WithPassword("DSN=line", password);
    EXPECT_EQ(records::database::PasswordOf(connection).value_or("?"), password) << connection;
    EXPECT_EQ(records::database::MaskPassword(connection), "DSN=line;PWD=***;") << connection;
  }
}

// Gives each test a server, an open connection with the tables set up, and the path of a journal
// that does not exist until the test appends to it.
class RecordDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns from SetUp at once, yet TearDown still runs; that is why it checks folder_
    // before removing anything.
    if (PostgresServer::Binaries().empty()) GTEST_SKIP() << "PostgreSQL is not installed (/usr/lib/postgresql/*/bin)";
    std::string problem;
    ASSERT_TRUE(server_.Start(problem)) << problem;
    folder_ = testing_support::MakeTempFolder("kv5300-records-db");
    journal_ = folder_ + "/records.jsonl";
    // Connection() leaves the password out. The test password holds both ';' and '}', so opening
    // db_ below already depends on correct quoting.
    connection_ = records::database::WithPassword(server_.Connection("postgres"), PostgresServer::Password);
    Failure failure;
    ASSERT_TRUE(db_.Open(connection_, failure)) << failure.text;
    ASSERT_TRUE(records::database::InitDatabase(db_, problem)) << problem;
  }
  void TearDown() override {
    db_.Close();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // Joins the values of the result with spaces, row after row, with NULL spelled out. The default
  // query gives rows and distinct ids: "3 3" means three records and no doubles, while "4 3" would
  // mean one stored twice.
  std::string Count(const std::string& sql = "SELECT count(*), count(DISTINCT id) FROM kv5300_records") {
    std::string text;
    Failure failure;
    EXPECT_TRUE(db_.Execute(sql, {}, failure, [&](const records::database::Row& row) {
      for (const auto& value : row) text += (text.empty() ? "" : " ") + value.value_or("NULL");
    })) << failure.text;
    return text;
  }

  // Pass false where the push is expected to stop early. A mismatch is reported without ending the
  // test, and the report comes back either way.
  PushReport Push(bool complete = true) {
    PushReport report;
    EXPECT_EQ(records::database::PushJournal(db_, journal_, report), complete) << report.problem;
    return report;
  }

  // Declared before db_ so that it is destroyed after it: members go in reverse order, and the
  // connection is gone before the server is stopped and its folder removed.
  PostgresServer server_;
  Connection db_;
  std::string folder_, journal_, connection_;
};

TEST_F(RecordDatabaseTest, SettingUpTwiceKeepsTheRowsAndANewerSchemaIsRefused) {
  records_db_test::AppendAttempts(journal_, "line1", "COM3", 3);
  EXPECT_EQ(Push().delivered, 3);
  std::string problem;
  EXPECT_TRUE(records::database::InitDatabase(db_, problem)) << problem;
  EXPECT_EQ(Count(), "3 3");
  EXPECT_EQ(Count("SELECT version FROM kv5300_schema WHERE name = 'records'"), "1");

  Failure failure;
  // Raises the stored version from 1 to 2, as a later schema would have it; the refusal must name
  // the version it found.
  ASSERT_TRUE(db_.Execute("UPDATE kv5300_schema SET version = 2", {}, failure)) << failure.text;
  EXPECT_FALSE(records::database::InitDatabase(db_, problem));
  EXPECT_NE(problem.find("version 2"), std::string::npos) << problem;
}

TEST_F(RecordDatabaseTest, APushSendsOnlyTheRestAndARecordStaysOneRow) {
  records_db_test::AppendAttempts(journal_, "line1", "COM3", 2);
  PushReport report = Push();
  EXPECT_EQ(report.delivered, 2);
  records::database::DeliveryState state;
  std::vector<std::string> warnings;
  std::string problem;
  ASSERT_TRUE(records::database::LoadDeliveryState(journal_, state, warnings, problem)) << problem;
  // An offset equal to the file size means the whole journal was consumed, last newline included.
  EXPECT_EQ(state.offset, std::filesystem::file_size(journal_));
  EXPECT_EQ(state.line, 2);
  EXPECT_TRUE(warnings.empty());

  // Two more, one of them a copy of a delivered record, and a line cut short at the end (not whole
  // yet: left for later).
  records_db_test::AppendAttempts(journal_, "line1", "COM4", 1);
  {
    std::ifstream in(journal_);
    std::string first;
    std::getline(in, first);
    std::ofstream(journal_, std::ios::app) << first << "\n{\"kind\":\"flash\",\"id\":\"cu";
  }
  report = Push();
  EXPECT_EQ(report.delivered, 1);
  EXPECT_EQ(report.alreadyThere, 1);
  EXPECT_EQ(Count(), "3 3");
  ASSERT_TRUE(records::database::LoadDeliveryState(journal_, state, warnings, problem)) << problem;
  EXPECT_EQ(state.line, 4);
  EXPECT_EQ(records::database::CountWaiting(journal_), 0);

  // Without its state the journal goes again, and nothing doubles.
  std::filesystem::remove(records::database::DeliveryStatePath(journal_));
  report = Push();
  EXPECT_EQ(report.delivered, 0);
  EXPECT_EQ(report.alreadyThere, 4);

  // A journal replaced by a shorter one is delivered from its start, with a warning.
  std::filesystem::remove(journal_);
  // The saved state still points past four lines, beyond the end of this one-line file. The new
  // record has its own id, so the table grows from three rows to four.
  records_db_test::AppendAttempts(journal_, "line1", "COM5", 1);
  report = Push();
  EXPECT_EQ(report.delivered, 1);
  ASSERT_FALSE(report.messages.empty());
  EXPECT_NE(report.messages.front().find("delivering it again from its start"), std::string::npos)
      << report.messages.front();
  EXPECT_EQ(Count(), "4 4");
}

TEST_F(RecordDatabaseTest, ConfigRecordsAreStoredWithTheirRegistersAndSummedUpApart) {
  records_db_test::AppendAttempts(journal_, "line1", "COM3", 2);
  records::ConfigRecord config;
  std::string problem;
  ASSERT_TRUE(records::NewRecordId(config.id, problem) && records::NewRecordId(config.run, problem)) << problem;
  config.unit = 1;
  ASSERT_TRUE(WriteTimes(config));
  config.station = "line1";
  config.port = "/dev/ttyUSB0";
  config.toolVersion = "1.0.0";
  config.file = {"settings", "/srv/settings.json", 2166, std::string(64, 'c')};
  config.result = records::Result::Failed;
  config.stage = "write";
  config.status = 1;
  config.before = {{"ClampDelay", 5}, {"JournalFont", std::nullopt}};
  config.after = {{"ClampDelay", 5}, {"JournalFont", std::nullopt}};
  ASSERT_TRUE(records::AppendRecord(journal_, config, problem)) << problem;

  // Two flash records and one config record travel in the same push.
  EXPECT_EQ(Push().delivered, 3);
  EXPECT_EQ(Count("SELECT kind, port, result, stage, record::json->'registers'->'before'->>'ClampDelay' FROM "
                  "kv5300_records WHERE kind = 'config'"),
            "config /dev/ttyUSB0 failed write 5");
  std::vector<records::SummaryRow> rows;
  records::SummaryRow total;
  records::RecordFilter filter;
  ASSERT_TRUE(records::database::SummarizeRecords(db_, filter, rows, total, problem)) << problem;
  // Three rows are stored, but without a kind in the filter the config record is left out of the
  // total.
  EXPECT_EQ(total.units, 2);
  filter.kind = "config";
  ASSERT_TRUE(records::database::SummarizeRecords(db_, filter, rows, total, problem)) << problem;
  EXPECT_EQ(total.units, 1);
  EXPECT_EQ(total.failed, 1);
  std::vector<std::string> kinds, warnings;
  ASSERT_TRUE(records::database::ListRecords(
      db_, filter, [&](const records::RecordFields& r) { kinds.push_back(r.kind); }, warnings, problem))
      << problem;
  EXPECT_EQ(kinds, std::vector<std::string>{"config"});
}

TEST_F(RecordDatabaseTest, ARefusedRecordIsNamedAndTheOthersGoOn) {
  records_db_test::AppendAttempts(journal_, "line1", "COM3", 1);
  std::ofstream(journal_, std::ios::app)
      << R"({"kind":"flash","id":"odd-one","start":"2027-01-02T08:00:00.000Z","result":"exploded"})"
      << "\n";
  records_db_test::AppendAttempts(journal_, "line1", "COM3", 1);
  const PushReport report = Push();
  EXPECT_EQ(report.delivered, 2);
  EXPECT_EQ(report.refused, 1);
  ASSERT_EQ(report.messages.size(), 1u);
  EXPECT_NE(report.messages[0].find("record odd-one (" + journal_ + " line 2) refused"), std::string::npos)
      << report.messages[0];
  // 23514 is PostgreSQL's SQLSTATE for a violated check constraint, so the refusal came from the
  // database itself.
  EXPECT_NE(report.messages[0].find("[23514]"), std::string::npos) << report.messages[0];
  EXPECT_EQ(Count(), "2 2");
  EXPECT_EQ(records::database::CountWaiting(journal_), 0);
}

TEST_F(RecordDatabaseTest, TheServerGoneStopsThePushWhereItWasAndNoPasswordIsShown) {
  records_db_test::AppendAttempts(journal_, "line1", "COM3", 2);
  EXPECT_EQ(Push().delivered, 2);
  records_db_test::AppendAttempts(journal_, "line1", "COM3", 3);
  server_.Stop();
  PushReport report = Push(false);
  EXPECT_EQ(report.delivered, 0);
  EXPECT_EQ(report.waiting, 3);
  EXPECT_NE(report.problem.find(journal_ + " line 3"), std::string::npos) << report.problem;

  Failure failure;
  EXPECT_FALSE(db_.Open(connection_, failure));
  EXPECT_NE(failure.text.find("PWD=***"), std::string::npos) << failure.text;
  EXPECT_EQ(failure.text.find(PostgresServer::Password), std::string::npos) << failure.text;
  // Looks for the part after the semicolon by itself, since a message holding just that tail would
  // pass the check above.
  EXPECT_EQ(failure.text.find("pa}ss"), std::string::npos) << failure.text;

  std::string problem;
  ASSERT_TRUE(server_.Resume(problem)) << problem;
  // Stopping the server ended the old session, so db_ has to be opened again. The cluster's data
  // stayed on disk: two rows from before plus three now make five.
  ASSERT_TRUE(db_.Open(connection_, failure)) << failure.text;
  report = Push();
  EXPECT_EQ(report.delivered, 3);
  EXPECT_EQ(Count(), "5 5");

  // A wrong password is refused with the server's words, the password masked.
  EXPECT_FALSE(db_.Open(records::database::WithPassword(server_.Connection("postgres"), "wrong;one"), failure));
  EXPECT_NE(failure.text.find("password authentication failed"), std::string::npos) << failure.text;
  EXPECT_EQ(failure.text.find("wrong;one"), std::string::npos) << failure.text;
}

TEST_F(RecordDatabaseTest, TheSenderDeliversEveryRecordOnceAcrossAServerRestart) {
  records::database::RecordSender sender(journal_, connection_, {20, 200, 100});
  records_db_test::AppendAttempts(journal_, "line1", "COM3", 4);
  sender.Start();
  ASSERT_TRUE(sender.WaitUntilDelivered(30000)) << sender.CurrentStatus().problem;
  EXPECT_EQ(sender.StatusText(), "");

  server_.Stop();
  // Units count from 1 again in this second run, which the final query on the order relies on.
  records_db_test::AppendAttempts(journal_, "line1", "COM3", 5);
  sender.Notify();
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] {
        // One copy of the status serves both conditions, so the count and the problem belong to
        // the same moment.
        const auto status = sender.CurrentStatus();
        return status.waiting == 5 && !status.problem.empty();
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(sender.StatusText(), "records: 5 waiting");
  EXPECT_EQ(sender.CurrentStatus().problem.find(PostgresServer::Password), std::string::npos);

  std::string problem;
  ASSERT_TRUE(server_.Resume(problem)) << problem;
  // No Notify after the restart: the sender has to try again by itself.
  ASSERT_TRUE(sender.WaitUntilDelivered(60000)) << sender.CurrentStatus().problem;
  sender.Stop();
  const auto status = sender.CurrentStatus();
  // Four from before the stop and five after it; the count carries on across the restart.
  EXPECT_EQ(status.delivered, 9);
  EXPECT_TRUE(status.problem.empty()) << status.problem;
  Failure failure;
  ASSERT_TRUE(db_.Open(connection_, failure)) << failure.text;
  EXPECT_EQ(Count(), "9 9");
  // In the journal's order.
  EXPECT_EQ(Count("SELECT string_agg(unit::text, ',' ORDER BY seq) FROM kv5300_records"), "1,2,3,4,1,2,3,4,5");
}

}  // namespace
