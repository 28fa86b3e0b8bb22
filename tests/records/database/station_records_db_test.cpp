// kv5300 flash --station --records-db against simulated units and a PostgreSQL server of the test's
// own: each unit's record reaches the database once, and while the server is stopped the station
// goes on programming and recording, says how many records wait, and delivers them once the server
// is back.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "records/database/odbc.h"
#include "simulators/target/target_simulator.h"
#include "tests/cli/flash/kv5300_process.h"
#include "tests/records/database/postgres_server.h"
#include "tests/support/wait_until.h"

namespace {

using cli_test::Kv5300Process;
using cli_test::ProgramRun;
using nlohmann::json;
using records_db_test::PostgresServer;
using testing_support::WaitUntil;

const std::string Firmware = std::string(KV5300_EXAMPLES) + "/firmware/firmware.hex";

std::vector<json> JsonLines(const std::string& text) {
  std::vector<json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    json parsed = json::parse(line, nullptr, false);
    if (parsed.is_object()) lines.push_back(std::move(parsed));
  }
  return lines;
}

std::vector<json> Events(const std::vector<json>& lines, const std::string& event) {
  std::vector<json> chosen;
  for (const json& line : lines) {
    if (line.value("event", "") == event) chosen.push_back(line);
  }
  return chosen;
}

class StationRecordsDb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (PostgresServer::Binaries().empty()) GTEST_SKIP() << "PostgreSQL is not installed (/usr/lib/postgresql/*/bin)";
    std::string problem;
    ASSERT_TRUE(server_.Start(problem)) << problem;
    folder_ = testing_support::MakeTempFolder("kv5300-station-db");
    journal_ = folder_ + "/records.jsonl";
    db_ = server_.Connection("postgres");
    const ProgramRun init = Run({"records", "init-db", db_});
    ASSERT_EQ(init.status, 0) << init.err;
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  std::vector<std::string> Environment() const {
    return {"KV5300_DB_PASSWORD=" + std::string(PostgresServer::Password), "XDG_DATA_HOME=" + folder_ + "/data",
            "COLUMNS=60"};
  }
  ProgramRun Run(const std::vector<std::string>& args) {
    return Kv5300Process(args, cli_test::Kv5300Program(), Environment()).Wait();
  }
  std::unique_ptr<Kv5300Process> Start(const std::vector<std::string>& args) {
    return std::make_unique<Kv5300Process>(args, cli_test::Kv5300Program(), Environment());
  }

  // The ids of the database's rows, each as often as it is there; empty while the server is away.
  std::multiset<std::string> RowIds() const {
    records::database::Connection db;
    records::database::Failure failure;
    std::multiset<std::string> ids;
    if (!db.Open(records::database::WithPassword(db_, PostgresServer::Password), failure, 2)) return ids;
    db.Execute("SELECT id FROM kv5300_records", {}, failure,
               [&](const records::database::Row& row) { ids.insert(row[0].value_or("")); });
    return ids;
  }
  std::multiset<std::string> JournalIds() const {
    std::multiset<std::string> ids;
    for (const json& record : JsonLines(cli_test::Slurp(journal_))) ids.insert(record.value("id", ""));
    return ids;
  }

  // Units that come one after another, with time between them to stop the server.
  static simulators::TargetOptions Line(int units) {
    simulators::TargetOptions o;
    o.modelCode = 1023;
    o.staySynchronised = true;
    o.units = units;
    o.gapMs = 3000;
    o.unplugAfterMs = 1000;
    return o;
  }

  PostgresServer server_;
  std::string folder_, journal_, db_;
};

TEST_F(StationRecordsDb, EveryUnitReachesTheDatabaseOnceThoughTheServerWasAwayMeanwhile) {
  simulators::TargetSimulator sim;
  std::string error;
  ASSERT_TRUE(sim.Start(Line(3), error)) << error;
  auto run = Start({"flash", "--station", "--port", sim.Path(), "--progress", "json", "--verify", "compare",
                    "--records", journal_, "--records-db", db_, "--firmware", Firmware});
  ASSERT_TRUE(WaitUntil([&] { return RowIds().size() == 1; }, std::chrono::seconds(30))) << run->Err();
  EXPECT_EQ(RowIds(), JournalIds());

  server_.Stop();
  ASSERT_TRUE(WaitUntil([&] { return sim.UnitsGone() == 3 && JournalIds().size() == 3; }, std::chrono::seconds(60)))
      << run->Err();
  // The station said so after the units it recorded while the database was away.
  ASSERT_TRUE(WaitUntil([&] {
    for (const json& e : Events(JsonLines(run->Out()), "records")) {
      if (e.value("waiting", 0) == 2) return true;
    }
    return false;
  })) << run->Out();
  EXPECT_EQ(Events(JsonLines(run->Out()), "result").size(), 3u);

  std::string problem;
  ASSERT_TRUE(server_.Resume(problem)) << problem;
  ASSERT_TRUE(WaitUntil([&] { return RowIds().size() == 3; }, std::chrono::seconds(60))) << run->Out();
  run->Signal(SIGINT);
  const ProgramRun r = run->Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RowIds(), JournalIds()) << "each record once";
  const std::vector<json> records = Events(JsonLines(r.out), "records");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back()["final"], true);
  EXPECT_EQ(records.back()["waiting"], 0);
  EXPECT_EQ(r.out.find(PostgresServer::Password), std::string::npos);
  EXPECT_EQ(r.err.find(PostgresServer::Password), std::string::npos);
}

// Two ports, one process each, and one sender in the station's own process; its text shows what
// waits, and at the end what stays in the journal for a push.
TEST_F(StationRecordsDb, TwoPortsShareOneSenderAndWhatCannotBeDeliveredStaysForAPush) {
  simulators::TargetSimulator first, second;
  std::string error;
  ASSERT_TRUE(first.Start(Line(1), error)) << error;
  ASSERT_TRUE(second.Start(Line(1), error)) << error;
  auto run = Start({"flash", "--station", "--port", first.Path(), "--port", second.Path(), "--verify", "compare",
                    "--records", journal_, "--records-db", db_, "--firmware", Firmware});
  ASSERT_TRUE(WaitUntil([&] { return RowIds().size() == 2; }, std::chrono::seconds(30))) << run->Err();
  EXPECT_EQ(RowIds(), JournalIds());
  server_.Stop();
  ASSERT_TRUE(WaitUntil([&] { return first.UnitsGone() == 1 && second.UnitsGone() == 1; }, std::chrono::seconds(30)));
  run->Signal(SIGINT);
  ProgramRun r = run->Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("records: all delivered to the database"), std::string::npos) << r.out;

  // A second station while the server is away: its unit stays in the journal, and a push delivers it.
  simulators::TargetSimulator third;
  ASSERT_TRUE(third.Start(Line(1), error)) << error;
  run = Start({"flash", "--station", "--port", third.Path(), "--verify", "compare", "--records", journal_,
               "--records-db", db_, "--firmware", Firmware});
  ASSERT_TRUE(WaitUntil([&] { return JournalIds().size() == 3; }, std::chrono::seconds(30))) << run->Err();
  ASSERT_TRUE(WaitUntil([&] { return run->Out().find("records: 1 waiting") != std::string::npos; })) << run->Out();
  run->Signal(SIGINT);
  r = run->Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("records: 1 waiting; they stay in the journal"), std::string::npos) << r.out;
  std::string problem;
  ASSERT_TRUE(server_.Resume(problem)) << problem;
  r = Run({"records", "push", "--to", db_, "--records", journal_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RowIds(), JournalIds());
}

}  // namespace
