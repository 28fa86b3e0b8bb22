// kv5300 config apply --station end to end: printers connected one after another to a port (a link
// in the test's folder that names each simulated printer's pseudo-terminal in turn, removed when the
// printer is taken away), each brought to the file, recorded and waited for until it is gone.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "simulators/printer/printer_simulator.h"
#include "tests/support/child_program.h"
#include "tests/support/json_lines.h"
#include "tests/support/portable_test_system.h"
#include "tests/support/wait_until.h"

namespace {

using nlohmann::json;
using simulators::PrinterSimOptions;
using simulators::PrinterSimulator;
using testing_support::Events;
using testing_support::JsonLines;
using testing_support::WaitUntil;
using Arguments = std::vector<std::string>;

// Number under which the simulator keeps the register that the JSON files call "ClampDelay". The
// tests tell an applied printer from an untouched one by it: a fresh printer holds 5, the settings
// file asks for 12.
constexpr std::uint8_t ClampDelay = 0x4C;
// These codes go to the simulated printer alone. StartStation hands the program no code, and the
// test expects the locked printer's unit to fail at its write.
constexpr char UnlockCode[] = "OPEN1234";
constexpr char LockCode[] = "SHUT5678";

// The lines of that port (the station watches the USB printer class besides its --port ones).
std::vector<json> OfPort(const std::vector<json>& lines, const std::string& port) {
  // A line without a "port" counts as "" and so drops out. json::value throws when the line is not
  // an object, so the lines must be JSON objects.
  std::vector<json> chosen;
  for (const json& line : lines)
    if (line.value("port", "") == port) chosen.push_back(line);
  return chosen;
}

// Holds one station process and the printers it serves. A test adds printers, starts the station,
// links a printer to port_ and polls the station's output with Shown before it takes the next
// step. GoogleTest builds a new fixture per test, so folder, journal and printers are not shared
// between tests.
class ConfigStation : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::MakeTempFolder("kv5300_config_station");
    // Just a name so far: nothing exists at this path until Connect makes the link there.
    port_ = dir_ + "/printer";
    journal_ = dir_ + "/records.jsonl";
  }
  void TearDown() override {
    // The station object goes first, while its port, its printers and its journal still exist; the
    // folder goes last.
    station_.reset();
    // A test may have stopped a printer already, as the first one does with its second printer, so
    // Stop has to bear a second call.
    for (auto& p : printers_) p->Stop();
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }

  PrinterSimulator& AddPrinter(const PrinterSimOptions& options = {}) {
    // Held by pointer because the returned references must survive growth of the vector: the first
    // test still uses its first printer after adding another.
    printers_.push_back(std::make_unique<PrinterSimulator>(options));
    std::string error;
    // EXPECT rather than ASSERT, since ASSERT's bare return does not compile in a function that
    // returns a reference.
    EXPECT_TRUE(printers_.back()->Open(error)) << error;
    printers_.back()->Start();
    return *printers_.back();
  }
  // The printer is connected to the station's port, or taken away from it.
  void Connect(const PrinterSimulator& printer) { std::filesystem::create_symlink(printer.Path(), port_); }
  // Removes the link and not what it points to, so the simulator keeps running. It has to come
  // before another Connect, because create_symlink throws when the name is taken.
  void Disconnect() { std::filesystem::remove(port_); }

  testing_support::ProgramRun Kv5300(const Arguments& arguments) {
    testing_support::ChildProgram process(Command(arguments), Options());
    return process.Wait(std::chrono::seconds(60));
  }
  // A failed ASSERT in here returns from this helper alone; the calling test goes on to its own
  // first check.
  void StartStation(const Arguments& extra = {}) {
    // SettingsFile runs while this list is built, so the printer it reads from has been stopped
    // before the station starts.
    Arguments args = {"apply",     SettingsFile(), "--station",  "--port", port_,   "--progress", "json",
                      "--records", journal_,       "--operator", "ann",    "--lot", "L-7"};
    args.insert(args.end(), extra.begin(), extra.end());
    station_ = std::make_unique<testing_support::ChildProgram>(Command(args), Options());
    ASSERT_TRUE(station_->Started()) << station_->Error();
  }
  std::vector<json> Out() const { return OfPort(JsonLines(station_->Out()), port_); }
  // At least that many, not exactly: the station may have moved on between two polls. Counts run
  // from the station's start, so the second "waiting" is asked for with 2.
  bool Shown(const std::string& event, std::size_t count) const { return Events(Out(), event).size() >= count; }
  std::vector<json> Journal() const { return JsonLines(testing_support::FileText(journal_)); }

  // Ctrl-C; the station ends, and how it ended.
  testing_support::ProgramRun Interrupt() {
    station_->Signal(SIGINT);
    return station_->Wait(std::chrono::seconds(30));
  }

  // Puts "config" in front of everything, which is why the records commands in the first test
  // build their own argument list.
  static Arguments Command(const Arguments& arguments) {
    Arguments all = {std::string(KV5300_BIN_DIR) + "/kv5300", "config"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
  }
  testing_support::ChildOptions Options() const {
    testing_support::ChildOptions options;
    // Settings and data folders lie inside the test's folder, which keeps the runs away from those
    // of the user.
    options.environment = {"XDG_CONFIG_HOME=" + dir_, "XDG_DATA_HOME=" + dir_ + "/data", "COLUMNS=60"};
    return options;
  }

  // A fresh printer's registers, as read --json prints them, with ClampDelay 12.
  std::string SettingsFile() {
    std::string path = dir_ + "/settings.json";
    // Made once per test. Later calls return the same path without another printer, so the file
    // stays unchanged while the station uses it.
    if (std::filesystem::exists(path)) return path;
    PrinterSimulator fresh({});
    std::string error;
    EXPECT_TRUE(fresh.Open(error)) << error;
    fresh.Start();
    testing_support::ChildProgram read(Command({"--port", fresh.Path(), "read", "--json"}), Options());
    const testing_support::ProgramRun run = read.Wait(std::chrono::seconds(30));
    fresh.Stop();
    EXPECT_EQ(run.status, 0) << run.err;
    json root = json::parse(run.out, nullptr, false);
    // By reference, so that the new value lands in root. Just this register departs from a fresh
    // printer's values, 12 instead of 5.
    for (json& entry : root["registers"])
      if (entry.value("name", "") == "ClampDelay") entry["value"] = 12;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is handed out.
    std::ofstream(path) << root.dump(2);
    return path;
  }

  std::string dir_, port_, journal_;
  std::vector<std::unique_ptr<PrinterSimulator>> printers_;
  // Declared after the printers and therefore destroyed before them, the same order as in
  // TearDown.
  std::unique_ptr<testing_support::ChildProgram> station_;
};

// What the station says of each unit, in order, from its first "waiting" to its "summary"; the
// events of a unit's apply each carry the unit.
std::vector<std::string> Sequence(const std::vector<json>& lines) {
  std::vector<std::string> seen;
  for (const json& line : lines) {
    const std::string event = line.value("event", "");
    // Unit 1 gives "waiting 1", while a summary without a unit gives plain "summary". Other events
    // are left out of the sequence but must carry a unit.
    if (event == "waiting" || event == "found" || event == "result" || event == "gone" || event == "summary")
      seen.push_back(event + (line.contains("unit") ? " " + std::to_string(line.value("unit", 0)) : ""));
    else
      EXPECT_TRUE(line.contains("unit")) << line;
  }
  return seen;
}

// Covers both ways for a unit to leave, its device vanishing and its printer falling silent, and
// both results, since the second printer starts locked.
TEST_F(ConfigStation, TwoPrintersOneAfterAnotherAreEachAppliedOnceRecordedAndWaitedFor) {
  PrinterSimulator& first = AddPrinter();
  PrinterSimOptions locked;
  locked.unlockCode = UnlockCode;
  locked.lockCode = LockCode;
  locked.startLocked = true;
  PrinterSimulator& second = AddPrinter(locked);
  StartStation();
  ASSERT_TRUE(WaitUntil([&] { return Shown("waiting", 1); })) << station_->Err();

  Connect(first);
  // The link may go only after the result; removed sooner, it would take the port away in the
  // middle of the apply.
  ASSERT_TRUE(WaitUntil([&] { return Shown("result", 1); }, std::chrono::seconds(30))) << station_->Err();
  Disconnect();  // its device disappears
  ASSERT_TRUE(WaitUntil([&] { return Shown("waiting", 2); })) << station_->Err();
  Connect(second);
  ASSERT_TRUE(WaitUntil([&] { return Shown("result", 2); }, std::chrono::seconds(30))) << station_->Err();
  // The link stays in place here, so "gone 2" has to come from the missing replies.
  second.Stop();  // still there, but it answers no more
  // The third "waiting" shows that the second unit is closed, so the interrupt finds no unit in
  // hand and the sequence below is definite.
  ASSERT_TRUE(WaitUntil([&] { return Shown("waiting", 3); })) << station_->Err();
  const testing_support::ProgramRun run = Interrupt();
  ASSERT_TRUE(run.finished);
  // A failed unit does not make the station's own exit status fail.
  EXPECT_EQ(run.status, 0) << run.err;

  const std::vector<json> lines = OfPort(JsonLines(run.out), port_);
  // Compared whole, so a printer applied twice while it stayed connected would show up as an extra
  // entry.
  EXPECT_EQ(Sequence(lines), (std::vector<std::string>{"waiting 1", "found 1", "result 1", "gone 1", "waiting 2",
                                                       "found 2", "result 2", "gone 2", "waiting 3", "summary"}));
  const std::vector<json> results = Events(lines, "result");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]["result"], "passed");
  EXPECT_EQ(results[0]["port"], port_);
  EXPECT_EQ(results[1]["result"], "failed");
  EXPECT_EQ(results[1]["stage"], "write");
  EXPECT_EQ(first.Register(ClampDelay), 12);
  EXPECT_EQ(second.Register(ClampDelay), 5);
  const json summary = Events(lines, "summary").at(0);
  EXPECT_EQ(summary["units"], 2);
  EXPECT_EQ(summary["passed"], 1);
  // One passed of two units, 1 / 2 = 0.5, which a double holds exactly, so comparing with
  // EXPECT_EQ works.
  EXPECT_EQ(summary["first_pass_yield"], 0.5);

  // Each result is a record of the journal, with what the printer held before and after.
  const std::vector<json> journal = Journal();
  ASSERT_EQ(journal.size(), 2u);
  const int heldAfter[] = {12, 5};
  for (std::size_t i = 0; i < journal.size(); ++i) {
    const json& record = journal[i];
    SCOPED_TRACE(record.dump());
    EXPECT_EQ(record["kind"], "config");
    EXPECT_EQ(record["id"], results[i]["record"]);
    // Units count from 1 and the journal's index from 0: journal[1] is unit 2.
    EXPECT_EQ(record["unit"], i + 1);
    EXPECT_EQ(record["port"], port_);
    EXPECT_EQ(record["result"], results[i]["result"]);
    EXPECT_EQ(record["operator"], "ann");
    EXPECT_EQ(record["lot"], "L-7");
    EXPECT_EQ(record["file"]["path"], SettingsFile());
    // A SHA-256 digest has 32 bytes, written as 64 hex digits.
    EXPECT_EQ(record["file"]["sha256"].get<std::string>().size(), 64u);
    // Here 12 is the number of registers, not the ClampDelay value. The failed unit's record needs
    // the full set before and after as well.
    EXPECT_EQ(record["registers"]["before"].size(), 12u);
    EXPECT_EQ(record["registers"]["after"].size(), 12u);
    EXPECT_EQ(record["registers"]["before"]["ClampDelay"], 5);
    EXPECT_EQ(record["registers"]["after"]["ClampDelay"], heldAfter[i]);
    EXPECT_EQ(record["registers"]["after"]["SetupVersion"], record["registers"]["before"]["SetupVersion"]);
  }
  EXPECT_EQ(journal[0]["run"], journal[1]["run"]);

  // kv5300 records shows them by their kind, and sums them up apart from programming attempts.
  const auto records = [&](const Arguments& args) {
    Arguments all = {std::string(KV5300_BIN_DIR) + "/kv5300", "records"};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--records", journal_});
    testing_support::ChildProgram process(all, Options());
    const testing_support::ProgramRun listed = process.Wait(std::chrono::seconds(30));
    EXPECT_EQ(listed.status, 0) << listed.err;
    return listed.out;
  };
  const std::string table = records({"list"});
  EXPECT_NE(table.find("KIND"), std::string::npos) << table;
  // One heading line and two records make three line ends.
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3) << table;
  EXPECT_NE(table.find("config  "), std::string::npos) << table;
  EXPECT_EQ(JsonLines(records({"list", "--kind", "config", "--json"})).size(), 2u);
  EXPECT_EQ(records({"list", "--kind", "flash", "--json"}), "");
  const std::string flash = records({"summary"});
  // Without --kind the summary leaves the two config records out, hence a total of 0 from a
  // journal that is not empty.
  EXPECT_NE(flash.find("\nall              0"), std::string::npos) << flash;
  const std::string config = records({"summary", "--kind", "config"});
  EXPECT_NE(config.find("\nall              2       1       1       50.0%"), std::string::npos) << config;
  EXPECT_NE(config.find("write 1"), std::string::npos) << config;
}

TEST_F(ConfigStation, CtrlCLetsTheUnitInHandFinishAndASecondStopsItsWrites) {
  // Replies a little slow, so that the unit is still in hand when the interrupts come.
  PrinterSimOptions slow;
  slow.delayMs = 60;
  for (const int interrupts : {1, 2}) {
    SCOPED_TRACE(std::to_string(interrupts) + " interrupt(s)");
    // Both passes share one folder; without this the second would find the first one's record too
    // and the count of 1 would fail.
    std::filesystem::remove(journal_);
    // A new printer per pass, so ClampDelay starts from 5 again and a 12 can only come from this
    // pass.
    PrinterSimulator& printer = AddPrinter(slow);
    Connect(printer);
    StartStation();
    // An interrupt before "found" would reach a station with no unit in hand, which is not the
    // case under test.
    ASSERT_TRUE(WaitUntil([&] { return Shown("found", 1); }, std::chrono::seconds(30))) << station_->Err();
    // Two signals sent at once would be one: the second follows a moment later, still in the read.
    for (int i = 0; i < interrupts; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      station_->Signal(SIGINT);
    }
    const testing_support::ProgramRun run = station_->Wait(std::chrono::seconds(30));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<json> lines = OfPort(JsonLines(run.out), port_);
    // There is no "gone 1": once interrupted, the station ends without waiting for the printer to
    // be taken away.
    EXPECT_EQ(Sequence(lines), (std::vector<std::string>{"waiting 1", "found 1", "result 1", "summary"}));
    const std::vector<json> journal = Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0]["result"], interrupts == 1 ? "passed" : "cancelled");
    EXPECT_EQ(printer.Register(ClampDelay), interrupts == 1 ? 12 : 5);
    if (interrupts == 2) {
      EXPECT_EQ(journal[0]["stage"], "interrupted");
    }
    Disconnect();
  }
}

TEST_F(ConfigStation, RefusesWhatItCannotServeBeforeItWaits) {
  const std::string folder = dir_ + "/folder";
  // A folder cannot be opened as a file for writing, whatever rights the user running the test
  // has.
  std::filesystem::create_directory(folder);
  // Status 2 stands for a command line that is refused, status 1 for a well-formed one whose
  // journal cannot be written.
  const struct {
    Arguments args;
    int status;
    std::string says;
  } cases[] = {
      {{"--port", port_, "apply", "-", "--station"}, 2, "give a file, not -"},
      {{"--port", port_, "apply", SettingsFile(), "--records", journal_}, 2, "go with --station"},
      {{"--port", port_, "read", "--station"}, 2, "belong to apply"},
      {{"--port", port_, "apply", SettingsFile(), "--station", "--records", folder},
       1,
       "the record journal cannot be written: " + folder},
  };
  for (const auto& c : cases) {
    const testing_support::ProgramRun run = Kv5300(c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back() << "\n" << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // Not even a "waiting" event came out, so the refusal precedes the station's first output.
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
