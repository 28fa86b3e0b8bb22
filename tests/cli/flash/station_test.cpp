// kv5300 flash --station end to end against simulated production lines served by this test process:
// units one after another on one port and on two, a unit left in command mode, a failing unit, a
// port that appears late, Ctrl-C while waiting and while programming, the journal of every attempt.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "simulators/target/target_simulator.h"
#include "tests/cli/flash/kv5300_process.h"
#include "tests/isp/hex_fixture.h"
#include "tests/support/json_lines.h"
#include "tests/support/wait_until.h"

namespace {

using cli_test::Kv5300Process;
using cli_test::ProgramRun;
using cli_test::Slurp;
using nlohmann::json;
using testing_support::Events;
using testing_support::JsonLines;
using testing_support::WaitUntil;

const std::string Examples = std::string(KV5300_EXAMPLES) + "/firmware";
const std::string Firmware = Examples + "/firmware.hex";

class Station : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir();
    if (dir_.empty() || dir_.back() != '/') dir_ += '/';
    dir_ += "station_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    journal_ = dir_ + "records.jsonl";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Units one after another that keep command mode between connections, as real controllers do. A
  // unit is taken away a second after its run and the next one comes a second later: an operator's
  // hands are no faster, and the station's probes need that long to see a unit gone.
  static simulators::TargetOptions Line(int units) {
    simulators::TargetOptions o;
    o.modelCode = 1023;
    o.staySynchronised = true;
    o.units = units;
    o.gapMs = 1000;
    o.unplugAfterMs = 1000;
    return o;
  }
  simulators::TargetSimulator& StartTarget(const simulators::TargetOptions& options) {
    sims_.push_back(std::make_unique<simulators::TargetSimulator>());
    std::string error;
    EXPECT_TRUE(sims_.back()->Start(options, error)) << error;
    return *sims_.back();
  }
  // kv5300 with its default journal under this test's folder, never the user's.
  std::unique_ptr<Kv5300Process> Start(const std::vector<std::string>& args, bool ownGroup = false) {
    return std::make_unique<Kv5300Process>(args, cli_test::Kv5300Program(),
                                           std::vector<std::string>{"XDG_DATA_HOME=" + dir_ + "data", "COLUMNS=60"},
                                           ownGroup);
  }
  std::vector<json> Journal() const { return JsonLines(Slurp(journal_)); }
  bool JournalHas(std::size_t lines) const { return Journal().size() >= lines; }

  std::string dir_, journal_;
  std::vector<std::unique_ptr<simulators::TargetSimulator>> sims_;
};

// What every port's events say of its units in order: waiting, found, result, gone, and each result's
// record is a line of the journal with the same unit, port and result.
void ExpectUnitsInOrder(const std::vector<json>& lines, const std::vector<json>& journal, const std::string& port,
                        int units) {
  std::vector<std::string> seen;
  for (const json& line : lines) {
    if (line.value("port", "") != port) continue;
    const std::string event = line.value("event", "");
    if (event == "progress") {
      EXPECT_EQ(line.value("unit", 0), static_cast<int>(std::count(seen.begin(), seen.end(), "found")));
      continue;
    }
    seen.push_back(event);
    if (event == "found") {
      EXPECT_EQ(line["part_id"], 196387) << line;
      EXPECT_TRUE(line["bootloader_version"].is_string()) << line;
    }
    if (event != "result") continue;
    bool recorded = false;
    for (const json& record : journal) {
      if (record.value("id", "") != line.value("record", "")) continue;
      recorded = true;
      EXPECT_EQ(record["unit"], line["unit"]);
      EXPECT_EQ(record["port"], port);
      EXPECT_EQ(record["result"], line["result"]);
    }
    EXPECT_TRUE(recorded) << "shown but not in the journal: " << line;
  }
  std::vector<std::string> expected;
  for (int unit = 1; unit <= units; ++unit) expected.insert(expected.end(), {"waiting", "found", "result", "gone"});
  expected.insert(expected.end(), {"waiting", "summary"});
  EXPECT_EQ(seen, expected) << port;
}

TEST_F(Station, ThreeUnitsInARowAreEachProgrammedOnceAndRecorded) {
  auto& sim = StartTarget(Line(3));
  auto run = Start({"flash", "--station", "--port", sim.Path(), "--progress", "json", "--verify", "compare",
                    "--records", journal_, "--operator", "ann", "--lot", "L-7", "--firmware", Firmware});
  ASSERT_TRUE(WaitUntil([&] { return sim.UnitsGone() == 3 && JournalHas(3); }, std::chrono::seconds(30))) << run->Err();
  ASSERT_TRUE(WaitUntil([&] { return Events(JsonLines(run->Out()), "waiting").size() == 4; }));
  run->Signal(SIGINT);
  const ProgramRun r = run->Wait();
  EXPECT_EQ(r.status, 0) << r.err;

  const std::vector<json> journal = Journal();
  ASSERT_EQ(journal.size(), 3u);
  std::set<std::string> runs, ids;
  for (std::size_t i = 0; i < journal.size(); ++i) {
    const json& record = journal[i];
    EXPECT_EQ(record["unit"], static_cast<int>(i + 1));
    EXPECT_EQ(record["result"], "passed");
    EXPECT_EQ(record["port"], sim.Path());
    EXPECT_EQ(record["operator"], "ann");
    EXPECT_EQ(record["lot"], "L-7");
    EXPECT_EQ(record["model"], "KV5310");
    EXPECT_EQ(record["verify"], "compare");
    EXPECT_EQ(record["part_id"], 196387);
    ASSERT_EQ(record["files"].size(), 1u);
    EXPECT_EQ(record["files"][0]["path"], Firmware);
    EXPECT_EQ(record["files"][0]["sha256"].get<std::string>().size(), 64u);
    EXPECT_GT(record["bytes_sent"].get<std::int64_t>(), 0);
    runs.insert(record["run"].get<std::string>());
    ids.insert(record["id"].get<std::string>());
  }
  EXPECT_EQ(runs.size(), 1u) << "one station run";
  EXPECT_EQ(ids.size(), 3u) << "a record id per attempt";

  const std::vector<json> lines = JsonLines(r.out);
  ExpectUnitsInOrder(lines, journal, sim.Path(), 3);
  const std::vector<json> summary = Events(lines, "summary");
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0]["passed"], 3);
  EXPECT_EQ(summary[0]["failed"], 0);
  EXPECT_EQ(summary[0]["first_pass_yield"], 1.0);
  EXPECT_GT(summary[0]["units_per_hour"].get<double>(), 0);
  EXPECT_TRUE(summary[0]["median_seconds"].is_number());
  EXPECT_GE(summary[0]["slowest_seconds"].get<double>(), summary[0]["median_seconds"].get<double>());
}

// Two ports at once, through a job: each port's units in order, all in one journal, a summary per
// port and over all.
TEST_F(Station, TwoPortsAtOnceFromAJob) {
  auto& first = StartTarget(Line(3));
  auto& second = StartTarget(Line(3));
  const std::string job = dir_ + "line.json";
  {
    auto create = Start({"job", "create", "--model", "KV5310", "--verify", "compare", "--firmware", Firmware});
    const ProgramRun made = create->Wait();
    ASSERT_EQ(made.status, 0) << made.err;
    isp_test::WriteFile(job, made.out);
  }
  auto run = Start({"flash", "--station", "--port", first.Path(), "--port", second.Path(), "--progress", "json",
                    "--records", journal_, "--job", job});
  ASSERT_TRUE(WaitUntil([&] { return first.UnitsGone() == 3 && second.UnitsGone() == 3 && JournalHas(6); },
                        std::chrono::seconds(40)))
      << run->Err();
  ASSERT_TRUE(WaitUntil([&] { return Events(JsonLines(run->Out()), "waiting").size() == 8; }));
  run->Signal(SIGINT);
  const ProgramRun r = run->Wait();
  EXPECT_EQ(r.status, 0) << r.err;

  const std::vector<json> journal = Journal();
  ASSERT_EQ(journal.size(), 6u);
  for (const json& record : journal) {
    EXPECT_EQ(record["result"], "passed") << record;
    EXPECT_EQ(record["job"]["path"], job);
    EXPECT_EQ(record["job"]["sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(record["run"], journal[0]["run"]) << "the ports share the station's run";
  }
  const std::vector<json> lines = JsonLines(r.out);
  for (const std::string& port : {first.Path(), second.Path()}) {
    // The port's own lines, its summary moved to the end with the others.
    std::vector<json> own;
    for (const json& line : lines) {
      if (line.value("port", "") == port) own.push_back(line);
    }
    ExpectUnitsInOrder(own, journal, port, 3);
    const std::vector<json> summary = Events(lines, "summary", port);
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["passed"], 3);
  }
  const std::vector<json> all = Events(lines, "summary", "all");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["passed"], 6);
  EXPECT_EQ(all[0]["units"], 6);
  EXPECT_EQ(lines.back(), all[0]) << "the total comes last";
}

// A unit that an earlier run left in command mode is found and programmed; it stays connected, so it
// is programmed once however long the station waits.
TEST_F(Station, AUnitInCommandModeIsProgrammedOnceWhileItStays) {
  simulators::TargetOptions o;
  o.modelCode = 1023;
  o.startInCommandMode = true;
  o.startEchoOff = true;
  auto& sim = StartTarget(o);
  auto run = Start({"flash", "--station", "--port", sim.Path(), "--progress", "json", "--verify", "compare",
                    "--records", journal_, "--firmware", Firmware});
  ASSERT_TRUE(WaitUntil([&] { return JournalHas(1); }, std::chrono::seconds(20))) << run->Err();
  // Probed again and again meanwhile, never programmed again.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  run->Signal(SIGINT);
  const ProgramRun r = run->Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<json> journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0]["result"], "passed") << journal[0];
  const std::vector<json> lines = JsonLines(r.out);
  EXPECT_EQ(Events(lines, "result").size(), 1u);
  EXPECT_TRUE(Events(lines, "gone").empty());
}

// A failing unit is recorded with its stage and reason, shown as FAIL, and the next unit is
// programmed; the text form is for the operator.
TEST_F(Station, AFailingUnitIsRecordedAndTheLineGoesOn) {
  simulators::TargetOptions o = Line(3);
  o.faultyUnit = 2;
  o.corruptReadback = true;
  auto& sim = StartTarget(o);
  auto run = Start({"flash", "--station", "--port", sim.Path(), "--records", journal_, "--firmware", Firmware});
  ASSERT_TRUE(WaitUntil([&] { return sim.UnitsGone() == 3 && JournalHas(3); }, std::chrono::seconds(40))) << run->Err();
  ASSERT_TRUE(WaitUntil([&] { return run->Out().find("waiting for unit 4") != std::string::npos; }));
  run->Signal(SIGINT);
  const ProgramRun r = run->Wait();
  EXPECT_EQ(r.status, 0) << r.err;

  const std::vector<json> journal = Journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0]["result"], "passed");
  EXPECT_EQ(journal[1]["result"], "failed");
  EXPECT_EQ(journal[1]["stage"], "verify");
  EXPECT_EQ(journal[1]["status"], -17);
  EXPECT_FALSE(journal[1]["detail"].get<std::string>().empty());
  EXPECT_EQ(journal[2]["result"], "passed");

  // Full-width lines (COLUMNS=60), plain off a terminal; the failure's stage and reason under it.
  const std::string pass = " PASS  " + sim.Path() + "  unit 1  ";
  const std::string fail = " FAIL  " + sim.Path() + "  unit 2  ";
  std::istringstream out(r.out);
  bool passShown = false, failShown = false;
  std::string reason;
  for (std::string line; std::getline(out, line);) {
    if (line.find(pass) != std::string::npos) {
      passShown = true;
      EXPECT_EQ(line.size(), 60u) << line;
      EXPECT_EQ(line.front(), '=');
    }
    if (failShown && reason.empty()) reason = line;
    if (line.find(fail) != std::string::npos) {
      failShown = true;
      EXPECT_EQ(line.size(), 60u) << line;
      EXPECT_EQ(line.find('\033'), std::string::npos) << "no colour off a terminal";
    }
  }
  EXPECT_TRUE(passShown) << r.out;
  EXPECT_TRUE(failShown) << r.out;
  EXPECT_EQ(reason.rfind("  failed at verify: ", 0), 0u) << reason;
  EXPECT_NE(r.out.find("part id 196387 (0x2FF23)"), std::string::npos) << "the unit's part id is shown";
  EXPECT_NE(r.out.find("66.7%"), std::string::npos) << "first-pass yield in the summary: " << r.out;
}

// A port that does not exist yet (a USB adapter plugged in later) is waited for, cheaply.
TEST_F(Station, APortThatAppearsLateIsWaitedForAtAGentlePace) {
  const std::string late = dir_ + "ttyUSB_late";
  auto& sim = StartTarget(Line(1));
  auto run = Start({"flash", "--station", "--port", late, "--progress", "json", "--verify", "compare", "--records",
                    journal_, "--firmware", Firmware});
  ASSERT_TRUE(WaitUntil([&] { return !Events(JsonLines(run->Out()), "waiting").empty(); })) << run->Err();
  // What waiting costs: the process's CPU time over a while, from /proc.
  auto cpuTicks = [&] {
    std::istringstream stat(Slurp("/proc/" + std::to_string(run->Pid()) + "/stat"));
    std::string field;
    long ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::stol(field);
    }
    return ticks;
  };
  const long before = cpuTicks();
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double share = static_cast<double>(cpuTicks() - before) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
  EXPECT_LT(share, 0.02) << "of a core while the port is missing";
  EXPECT_EQ(sim.BytesReceived(), 0u);

  ASSERT_EQ(::symlink(sim.Path().c_str(), late.c_str()), 0);
  ASSERT_TRUE(WaitUntil([&] { return JournalHas(1); }, std::chrono::seconds(20))) << run->Err();
  run->Signal(SIGINT);
  const ProgramRun r = run->Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Journal()[0]["result"], "passed");
  EXPECT_EQ(Journal()[0]["port"], late);
}

TEST_F(Station, WaitingOnASilentPortCostsLittleAndCtrlCEndsItAtOnce) {
  simulators::TargetOptions o = Line(0);
  o.noSync = true;
  auto& sim = StartTarget(o);
  auto run = Start({"flash", "--station", "--port", sim.Path(), "--firmware", Firmware});
  ASSERT_TRUE(WaitUntil([&] { return sim.BytesReceived() > 0; })) << run->Err();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const auto signalled = std::chrono::steady_clock::now();
  run->Signal(SIGINT);
  const ProgramRun r = run->Wait();
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(3)) << "a wait ends on a Ctrl-C";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("waiting for unit 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("UNITS"), std::string::npos) << "the summary: " << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "data/kv5300/records.jsonl")) << "no unit, no record";
}

// Ctrl-C while a unit is programmed: one lets it finish (and is recorded as passed), two cancel it
// (recorded as cancelled); on one port in the process and on two through their processes. A
// terminal's Ctrl-C reaches the whole foreground group, yet each port's process sees it once.
TEST_F(Station, CtrlCWhileProgrammingEndsAfterTheUnitOrAtOnce) {
  struct Case {
    int ports;
    int signals;
    bool toTheGroup;
    const char* result;
  };
  for (const Case c : {Case{1, 1, false, "passed"}, Case{1, 2, false, "cancelled"}, Case{2, 1, false, "passed"},
                       Case{2, 2, false, "cancelled"}, Case{2, 1, true, "passed"}, Case{2, 2, true, "cancelled"}}) {
    SCOPED_TRACE(std::to_string(c.ports) + " ports, " + std::to_string(c.signals) + " signals" +
                 (c.toTheGroup ? " to the group" : ""));
    std::filesystem::remove(journal_);
    sims_.clear();
    std::vector<std::string> args = {"flash",  "--station", "--progress", "json",   "--verify",   "compare",
                                     "--baud", "38400",     "--records",  journal_, "--firmware", Firmware};
    for (int i = 0; i < c.ports; ++i) {
      simulators::TargetOptions slow = Line(1);
      slow.baud = 38400;
      args.insert(args.end(), {"--port", StartTarget(slow).Path()});
    }
    auto run = Start(args, c.toTheGroup);
    // Every port's unit is being programmed.
    ASSERT_TRUE(WaitUntil(
        [&] {
          const std::vector<json> lines = JsonLines(run->Out());
          for (const auto& sim : sims_) {
            if (Events(lines, "progress", sim->Path()).size() < 3) return false;
          }
          return true;
        },
        std::chrono::seconds(20)))
        << run->Err();
    for (int i = 0; i < c.signals; ++i) {
      if (c.toTheGroup) {
        run->SignalGroup(SIGINT);
      } else {
        run->Signal(SIGINT);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const ProgramRun r = run->Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<json> journal = Journal();
    ASSERT_EQ(journal.size(), static_cast<std::size_t>(c.ports));
    for (const json& record : journal) EXPECT_EQ(record["result"], c.result) << record;
    const std::vector<json> lines = JsonLines(r.out);
    EXPECT_EQ(Events(lines, "result").size(), static_cast<std::size_t>(c.ports));
    EXPECT_TRUE(Events(lines, "gone").empty()) << "no wait for the unit to go";
    EXPECT_EQ(lines.back().value("event", ""), "summary");
  }
}

// A journal that cannot be written is refused before the first unit, naming the file; one that
// stops taking records stops the station before the next unit, and the unit it could not record is
// not shown as a pass.
TEST_F(Station, AJournalThatCannotBeWrittenStopsTheStation) {
  const std::string blocker = dir_ + "not_a_folder";
  isp_test::WriteFile(blocker, "a file where the journal's folder should be\n");
  {
    const std::string journal = blocker + "/records.jsonl";
    auto& sim = StartTarget(Line(1));
    const ProgramRun r =
        Start({"flash", "--station", "--port", sim.Path(), "--records", journal, "--firmware", Firmware})->Wait();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("the record journal cannot be written: " + journal), std::string::npos) << r.err;
    EXPECT_EQ(sim.BytesReceived(), 0u) << "refused before the first unit";
  }
  auto& sim = StartTarget(Line(3));
  auto run = Start({"flash", "--station", "--port", sim.Path(), "--verify", "compare", "--records", journal_,
                    "--firmware", Firmware});
  ASSERT_TRUE(WaitUntil([&] { return JournalHas(1); }, std::chrono::seconds(20))) << run->Err();
  // The journal becomes a folder: the next record cannot go in.
  std::filesystem::remove(journal_);
  std::filesystem::create_directory(journal_);
  const ProgramRun r = run->Wait();
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find(journal_), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the station stops: unit 2 (passed) is not recorded"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(" PASS  " + sim.Path() + "  unit 1 "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(" PASS  " + sim.Path() + "  unit 2 "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("unit 3"), std::string::npos) << "the next unit is never waited for: " << r.out;
}

// A job whose file has changed since it was made is refused before the first unit, naming the file.
TEST_F(Station, AJobWhoseFileChangedIsRefusedBeforeTheFirstUnit) {
  const std::string firmware = isp_test::WriteFile(dir_ + "firmware.hex", Slurp(Firmware));
  auto create = Start({"job", "create", "--firmware", firmware});
  const ProgramRun made = create->Wait();
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string job = isp_test::WriteFile(dir_ + "line.json", made.out);
  std::string changed = Slurp(firmware);
  changed.insert(0, ":0100000055AA\n");
  isp_test::WriteFile(firmware, changed);
  auto& sim = StartTarget(Line(1));
  auto run = Start({"flash", "--station", "--port", sim.Path(), "--port", dir_ + "other", "--job", job});
  const ProgramRun r = run->Wait();
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.err.find(firmware), std::string::npos) << r.err;
  EXPECT_EQ(sim.BytesReceived(), 0u);
}

// A one-off run records only when asked to.
TEST_F(Station, AOneOffRunRecordsOnlyWithRecords) {
  simulators::TargetOptions o;
  o.modelCode = 1023;
  auto& sim = StartTarget(o);
  const ProgramRun plain =
      Start({"flash", "--port", sim.Path(), "--verify", "compare", "--firmware", Firmware})->Wait();
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "data/kv5300/records.jsonl"));
  const ProgramRun recorded = Start({"flash", "--port", sim.Path(), "--verify", "compare", "--records", journal_,
                                     "--lot", "L-1", "--firmware", Firmware})
                                  ->Wait();
  EXPECT_EQ(recorded.status, 0) << recorded.err;
  const std::vector<json> journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0]["result"], "passed");
  EXPECT_EQ(journal[0]["unit"], 1);
  EXPECT_EQ(journal[0]["lot"], "L-1");
  EXPECT_EQ(journal[0]["part_id"], 196387);

  // A gang records each port's attempt, as unit 1 of one run.
  auto& other = StartTarget(o);
  const ProgramRun gang = Start({"flash", "--port", sim.Path(), "--port", other.Path(), "--verify", "compare",
                                 "--records", journal_, "--firmware", Firmware})
                              ->Wait();
  EXPECT_EQ(gang.status, 0) << gang.err;
  const std::vector<json> both = Journal();
  ASSERT_EQ(both.size(), 3u);
  EXPECT_NE(both[1]["run"], both[0]["run"]);
  EXPECT_EQ(both[1]["run"], both[2]["run"]);
  EXPECT_EQ(std::set<std::string>({both[1]["port"], both[2]["port"]}),
            std::set<std::string>({sim.Path(), other.Path()}));
}

}  // namespace
