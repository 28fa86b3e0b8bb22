// kv5300 records init-db, push and list/summary --from as programs, on a real PostgreSQL server: two
// stations pushing at once, what the database lists and sums up against the same journal read
// directly, and the password kept off the command line and out of the output.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/cli/flash/kv5300_process.h"
#include "tests/records/database/postgres_server.h"
#include "tests/records/database/record_fixture.h"

namespace {

using cli_test::ProgramRun;
using records_db_test::PostgresServer;

// Each test gets a server and a temporary folder of its own, so rows and output files from one
// test cannot change the counts another expects.
class RecordsDbCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves SetUp at once and the test body is not run, but TearDown still is. A failed
    // start below ends SetUp the same way.
    if (PostgresServer::Binaries().empty()) GTEST_SKIP() << "PostgreSQL is not installed (/usr/lib/postgresql/*/bin)";
    std::string problem;
    ASSERT_TRUE(server_.Start(problem)) << problem;
    folder_ = testing_support::MakeTempFolder("kv5300-records-db-cli");
  }
  void TearDown() override {
    // The folder is made last in SetUp, so its name is still empty after a skip or a failed start,
    // and there is nothing to remove.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // kv5300 with the password in the environment; stdout and stderr apart, per name.
  ProgramRun Run(const std::vector<std::string>& args, const std::string& password = PostgresServer::Password) {
    return cli_test::Kv5300Process(args, cli_test::Kv5300Program(), {"KV5300_DB_PASSWORD=" + password}).Wait();
  }

  PostgresServer server_;
  std::string folder_;
};

TEST_F(RecordsDbCommandTest, TwoStationsPushAtOnceAndTheDatabaseSumsUpAsTheJournalsDo) {
  const std::string db = server_.Connection("postgres");
  ProgramRun run = Run({"records", "init-db", db});
  ASSERT_EQ(run.status, 0) << run.err;
  // The second init-db meets the tables the first one made and must still succeed, so preparing a
  // database again is no error.
  run = Run({"records", "init-db", db});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find(PostgresServer::Password), std::string::npos) << run.out;

  const std::string first = folder_ + "/line1.jsonl", second = folder_ + "/line2.jsonl";
  // Three rounds of 40 put 120 records in each journal, the number the pushes are held to further
  // down.
  for (int round = 0; round < 3; ++round) {
    records_db_test::AppendAttempts(first, "line1", "COM3", 40);
    records_db_test::AppendAttempts(second, "line2", "/dev/ttyUSB0", 40, "/srv/jobs/other.json");
  }
  // Two processes at once, each with its own output files (a shell redirects them).
  const auto push = [&](const std::string& journal, const std::string& output) {
    // After the script, sh takes the arguments as $0 the program, $1 the connection, $2 the
    // journal and $3 the output file. Because they are quoted parameters, the semicolons of a
    // connection string are not read as shell syntax. exec puts kv5300 in the shell's place, so
    // Wait reports the status of kv5300 itself.
    return std::make_unique<cli_test::Kv5300Process>(
        std::vector<std::string>{"-c", "exec \"$0\" records push --to \"$1\" --records \"$2\" >\"$3\" 2>&1",
                                 cli_test::Kv5300Program(), db, journal, output},
        "/bin/sh", std::vector<std::string>{std::string("KV5300_DB_PASSWORD=") + PostgresServer::Password});
  };
  // The second station's journal is pushed twice at once too (a station's sender and a push by
  // hand): between them every record goes in once.
  auto one = push(first, folder_ + "/one.out"), two = push(second, folder_ + "/two.out"),
       twice = push(second, folder_ + "/twice.out");
  // All three processes were started before this first Wait, so they overlap; waiting inside push
  // would run them one by one.
  EXPECT_EQ(one->Wait().status, 0) << cli_test::Slurp(folder_ + "/one.out");
  EXPECT_EQ(two->Wait().status, 0) << cli_test::Slurp(folder_ + "/two.out");
  EXPECT_EQ(twice->Wait().status, 0) << cli_test::Slurp(folder_ + "/twice.out");
  // Only one process pushes this journal, so its whole output is known in advance.
  EXPECT_EQ(cli_test::Slurp(folder_ + "/one.out"), "120 records delivered, 0 there already, 0 refused\n");
  long long delivered[2] = {}, there[2] = {};
  int index = 0;
  for (const char* name : {"/two.out", "/twice.out"}) {
    const std::string text = cli_test::Slurp(folder_ + name);
    // How the records split between the two pushes depends on timing, so the counts are read from
    // the text and only their sum is fixed: 70 and 50 are as good as 120 and 0.
    EXPECT_EQ(std::sscanf(text.c_str(), "%lld records delivered, %lld there already", &delivered[index], &there[index]),
              2)
        << text;
    ++index;
  }
  EXPECT_EQ(delivered[0] + delivered[1], 120);

  run = Run({"records", "push", "--to", db, "--records", first});
  EXPECT_EQ(run.status, 0) << run.err;
  // Zero there already, not 120, shows that a repeated push passes over what was delivered instead
  // of offering it again.
  EXPECT_EQ(run.out, "0 records delivered, 0 there already, 0 refused\n");

  // Both journals as one, in order of start: what the database gives back.
  const std::string both = folder_ + "/both.jsonl";
  {
    std::ifstream a(first), b(second);
    std::vector<std::string> lines;
    for (std::string line; std::getline(a, line);) lines.push_back(line);
    for (std::string line; std::getline(b, line);) lines.push_back(line);
    // The compared text begins at the start member, so the UTC time decides first, and times of
    // the same form sort as text in time order. Each line must hold that member, or substr throws.
    std::sort(lines.begin(), lines.end(), [](const std::string& x, const std::string& y) {
      return x.substr(x.find("\"start\"")) < y.substr(y.find("\"start\""));
    });
    // The stream closes at the end of this block, so the file is complete before the program reads
    // it.
    std::ofstream out(both);
    for (const std::string& line : lines) out << line << "\n";
  }
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"list", "--json"},
                                             {"list", "--csv", "--port", "COM3", "--result", "failed"},
                                             {"list", "--since", "2027-01-03"},
                                             {"summary"},
                                             {"summary", "--until", "2027-01-03T00:30:00Z"},
                                             {"summary", "--port", "/dev/ttyUSB0"}}) {
    std::vector<std::string> fromFile = {"records"}, fromDb = {"records"};
    fromFile.insert(fromFile.end(), options.begin(), options.end());
    fromDb.insert(fromDb.end(), options.begin(), options.end());
    fromFile.insert(fromFile.end(), {"--records", both});
    fromDb.insert(fromDb.end(), {"--from", db});
    const ProgramRun file = Run(fromFile), database = Run(fromDb);
    ASSERT_EQ(file.status, 0) << file.err;
    ASSERT_EQ(database.status, 0) << database.err;
    // The same options must give the same bytes from either source, order and formatting included.
    EXPECT_EQ(database.out, file.out) << options[0] << " " << (options.size() > 1 ? options[1] : "");
    // Two outputs that are both empty would be equal too; the minimum size rules that out.
    EXPECT_GT(file.out.size(), 200u);
  }
}

TEST_F(RecordsDbCommandTest, APasswordNeverComesFromTheCommandLineNorShows) {
  const std::string db = server_.Connection("postgres");
  // A password inside the connection string is refused as a usage error, status 2, and the message
  // masks it.
  ProgramRun run = Run({"records", "init-db", db + ";PWD=" + PostgresServer::Password});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("PWD=***"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(PostgresServer::Password), std::string::npos) << run.err;

  // Here the command line is in order and the server refuses the login, so the status is 1.
  run = Run({"records", "init-db", db}, "not-it");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("password authentication failed"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("not-it"), std::string::npos) << run.err;

  run = Run({"records", "push", "--records", folder_ + "/none.jsonl"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("missing --to CONNECTION"), std::string::npos) << run.err;
  // With --to given, the journal that does not exist becomes the failure, and the status changes
  // from 2 to 1.
  run = Run({"records", "push", "--to", db, "--records", folder_ + "/none.jsonl"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot open " + folder_ + "/none.jsonl"), std::string::npos) << run.err;
}

}  // namespace
