// kv5300 config diff and apply end to end: a settings file compared with printers and brought to
// several at once, against printer simulators on pseudo-terminals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "simulators/printer/printer_simulator.h"
#include "tests/cli/config/config_test_support.h"
#include "tests/support/child_program.h"
#include "tests/support/portable_test_system.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

using simulators::PrinterSimOptions;
using simulators::PrinterSimulator;
using Json = nlohmann::json;
using namespace config_test;
using testing_support::TempFolder;

struct ProgramRun {
  int exitCode = -1;  // -1 when a signal ended it or it ran past its time
  std::string out, err;
};

// The JSON object the text holds; an empty object when it holds none.
Json Object(const std::string& text) {
  Json parsed = Json::parse(text, nullptr, false);
  return parsed.is_object() ? parsed : Json::object();
}

// The member of that name; null when there is none or the value is not an object.
Json Member(const Json& object, const std::string& name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? Json() : *found;
}

// The value if it is an array, else an empty one.
Json List(const Json& value) { return value.is_array() ? value : Json::array(); }

class ConfigFleetTest : public ::testing::Test {
 protected:
  PrinterSimulator& AddPrinter(const PrinterSimOptions& options = {}) {
    printers.push_back(std::make_unique<PrinterSimulator>(options));
    std::string error;
    EXPECT_TRUE(printers.back()->Open(error)) << error;
    printers.back()->Start();
    return *printers.back();
  }
  void TearDown() override {
    for (auto& p : printers) p->Stop();
  }

  ProgramRun Kv5300(const Arguments& arguments, const std::string& input = {}) {
    testing_support::ChildProgram process(Command(Arguments{"config"} + arguments), Options(input));
    const testing_support::ProgramRun run = process.Wait(std::chrono::seconds(60));
    return {run.finished ? run.status : -1, run.out, run.err};
  }

  static Arguments Command(const Arguments& arguments) { return Kv5300Command(arguments); }

  // kv5300's settings in the test's home.
  testing_support::ChildOptions Options(const std::string& input = {}) const {
    testing_support::ChildOptions options;
    options.environment = {"XDG_CONFIG_HOME=" + home.Path()};
    options.input = input;
    return options;
  }

  static std::string Port(const PrinterSimulator& p) { return p.Path(); }

  // A settings file as read --json prints a fresh printer's registers, with these values changed.
  std::string SettingsFile(const std::map<std::string, int>& changed) {
    PrinterSimulator fresh({});
    std::string error;
    EXPECT_TRUE(fresh.Open(error)) << error;
    fresh.Start();
    const ProgramRun read = Kv5300({"--port", Port(fresh), "read", "--json"});
    fresh.Stop();
    EXPECT_EQ(read.exitCode, 0) << read.err;
    Json root = Object(read.out);
    Json registers = List(Member(root, "registers"));
    for (Json& entry : registers) {
      const Json name = Member(entry, "name");
      if (!name.is_string()) continue;
      if (const auto found = changed.find(name.get<std::string>()); found != changed.end())
        entry["value"] = found->second;
    }
    root["registers"] = registers;
    std::string path = home.Path("settings" + std::to_string(++files) + ".json");
    EXPECT_TRUE(WriteText(path, root.dump(4)));
    return path;
  }

  // The frames a printer saw once it has handled every byte: an ENQ of the test's own is answered
  // after them (a printer gone silent answers nothing, so it gets a moment instead).
  static Frames SentFrames(PrinterSimulator& printer, bool answers = true) {
    if (answers) {
      LetPrinterCatchUp(printer.Path());
    } else {
      ::usleep(200000);
    }
    return WithoutTestEnq(printer.Frames());
  }
  static Frames SetFrames(PrinterSimulator& printer, bool answers = true) {
    return SetFramesIn(SentFrames(printer, answers));
  }

  // The JSON lines of that port, each an object.
  static std::vector<Json> JsonLines(const std::string& out, const std::string& port) {
    std::vector<Json> lines;
    for (const std::string& line : Lines(out)) {
      const Json o = Object(line);
      EXPECT_FALSE(o.empty()) << line;
      if (Member(o, "port") == port) lines.push_back(o);
    }
    return lines;
  }

  std::vector<std::unique_ptr<PrinterSimulator>> printers;
  TempFolder home{"kv5300_config_fleet"};
  int files = 0;
};

// Names and fresh values of the twelve registers, each other than a fresh printer holds.
const std::map<std::string, int> AllTwelveChanged{
    {"ClampDelay", 7},           {"SetupVersion", 9},           {"SetupRevision", 4},
    {"PrinterOptions", 0x00},    {"CustomerSpecialVersion", 2}, {"JournalFont", 0x18},
    {"ValidationFont", 0x1E},    {"FontOptions", 0x01},         {"EmulationOptions", 0x00},
    {"ValidationOptions", 0x23}, {"TestOptions", 0x01},         {"MiscOptions", 0x17}};

TEST_F(ConfigFleetTest, DiffTellsSameDiffersAndCouldNotReadApartAndWritesNothing) {
  PrinterSimulator& printer = AddPrinter();
  const struct {
    std::map<std::string, int> changed;
    int exitCode;
    std::size_t listed;  // registers in the JSON's list
    const char* summary;
  } cases[] = {
      {{}, 0, 0, "same: 0 of the file's 12 registers differ\n"},
      {{{"ClampDelay", 12}}, 1, 1, "differs: 1 of the file's 12 registers differ\n"},
      {AllTwelveChanged, 1, 12, "differs: 12 of the file's 12 registers differ\n"},
  };
  for (const auto& c : cases) {
    const std::string file = SettingsFile(c.changed);
    ProgramRun run = Kv5300({"--port", Port(printer), "diff", file});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.summary;
    EXPECT_TRUE(run.out.ends_with(c.summary)) << run.out;
    EXPECT_EQ(run.err, "");
    run = Kv5300({"--port", Port(printer), "diff", file, "--json"});
    EXPECT_EQ(run.exitCode, c.exitCode);
    const Json root = Object(run.out);
    EXPECT_EQ(List(Member(root, "registers")).size(), c.listed) << run.out;
    EXPECT_EQ(Member(root, "result"), c.exitCode ? "differs" : "same");
    EXPECT_EQ(Count(Kv5300({"--port", Port(printer), "diff", file, "--all", "--json"}).out, "\"differs\": "), 12u);
  }
  // The one difference, with what the window shows for each side.
  const ProgramRun one = Kv5300({"--port", Port(printer), "diff", SettingsFile({{"MiscOptions", 0x17}})});
  EXPECT_EQ(one.out, "REGISTER                 ID    FILE   PRINTER SHOWN AS\n"
                     "MiscOptions              0x66  0x17   0x13    file:    [x] Enable Auto Footer\n"
                     "                                              printer: [ ] Enable Auto Footer\n"
                     "differs: 1 of the file's 12 registers differ\n");
  const Json registers = List(
      Member(Object(Kv5300({"--port", Port(printer), "diff", SettingsFile({{"ClampDelay", 12}}), "--json"}).out),
             "registers"));
  const Json entry = registers.empty() ? Json::object() : registers.at(0);
  EXPECT_EQ(Member(entry, "name"), "ClampDelay");
  EXPECT_EQ(Member(entry, "file"), 12);
  EXPECT_EQ(Member(entry, "printer"), 5);
  EXPECT_EQ(Member(Member(entry, "fileShows"), "CLAMP DELAY x100msec"), "12");
  EXPECT_EQ(Member(Member(entry, "printerShows"), "CLAMP DELAY x100msec"), "5");
  EXPECT_TRUE(SetFrames(printer).empty());
}

TEST_F(ConfigFleetTest, DiffThatCannotReadEndsWithItsOwnStatus) {
  PrinterSimOptions gone;
  gone.silentAfter = 6;  // answers the first six registers only
  PrinterSimOptions silent;
  silent.silent = true;
  const std::string file = SettingsFile({{"ClampDelay", 12}});
  for (const PrinterSimOptions& options : {gone, silent}) {
    PrinterSimulator& printer = AddPrinter(options);
    const ProgramRun run = Kv5300({"--port", Port(printer), "diff", file});
    EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
    if (options.silentAfter > 0) {
      EXPECT_TRUE(run.out.ends_with("could not read: 1 of the file's 12 registers differ, 6 did not answer\n"))
          << run.out;
    } else {
      EXPECT_EQ(run.out, "");
    }
  }
  const ProgramRun missing = Kv5300({"--port", Port(*printers.front()), "diff", home.Path("none.json")});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_TRUE(Contains(missing.err, "none.json: No such file or directory")) << missing.err;
}

// Three printers at once: one takes the file, one is locked and ignores the writes, one goes silent
// after the read and the first set frame. None stops the others, and each says what became of it.
TEST_F(ConfigFleetTest, ApplyToThreePrintersAtOnceReportsEachOnItsOwn) {
  PrinterSimulator& good = AddPrinter();
  PrinterSimOptions lockedOptions;
  lockedOptions.startLocked = true;
  PrinterSimulator& locked = AddPrinter(lockedOptions);
  PrinterSimOptions goneOptions;
  goneOptions.silentAfter = 13;  // twelve queries and one set frame
  PrinterSimulator& gone = AddPrinter(goneOptions);
  const std::string file = SettingsFile({{"ClampDelay", 12}, {"MiscOptions", 0x17}});

  const ProgramRun run = Kv5300({"--port", Port(good), "--port", Port(locked), "--port", Port(gone), "apply", file});
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, Port(good) + ": changed ClampDelay 0x4C: 5 -> 12\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, Port(good) + ": changed MiscOptions 0x66: 0x13 -> 0x17\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, Port(locked) + ": not taken: ClampDelay 0x4C holds 5, not 12\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, Port(gone) + ": sent ClampDelay 0x4C: 5 -> 12, but it could not be read back"));
  // The table at the end: a row per port, in the order given.
  const std::size_t tableAt = run.out.rfind("PORT");
  const std::string table = tableAt == std::string::npos ? run.out : run.out.substr(tableAt);
  const std::vector<std::string> rows = Lines(table);
  ASSERT_EQ(rows.size(), 4u) << table;
  EXPECT_TRUE(rows[1].starts_with(Port(good)) && rows[1].ends_with("holds the file now; 2 changed")) << rows[1];
  EXPECT_TRUE(rows[2].starts_with(Port(locked)) && Contains(rows[2], "does not hold the file") &&
              Contains(rows[2], "may be locked"))
      << rows[2];
  EXPECT_TRUE(rows[3].starts_with(Port(gone)) && Contains(rows[3], "does not hold the file")) << rows[3];

  EXPECT_EQ(good.Register(0x4C), 12);
  EXPECT_EQ(good.Register(0x66), 0x17);
  EXPECT_EQ(locked.Register(0x4C), 5);
  EXPECT_EQ(gone.Register(0x4C), 12);
  EXPECT_EQ(gone.Register(0x66), 0x13);
  // Only what differed was written, in the window's order.
  const Frames sets{{0x1B, 0x28, 0x02, 0x00, 0x4C, 12}, {0x1B, 0x28, 0x02, 0x00, 0x66, 0x17}};
  EXPECT_EQ(SetFrames(good), sets);
  EXPECT_EQ(SetFrames(locked), sets);
  EXPECT_EQ(SetFrames(gone, false), sets);
}

// With --unlock the locked printer takes the file; the lock code goes last to every printer, also to
// the one that went silent. In JSON each port's lines start with "start" and end with one final object.
TEST_F(ConfigFleetTest, ApplyWithUnlockLocksAgainWhateverHappenedAndSpeaksJson) {
  ASSERT_EQ(Kv5300({"codes"}, "UNLK2345\nLOCK6789\n").exitCode, 0);
  PrinterSimOptions lockedOptions;
  lockedOptions.startLocked = true;
  lockedOptions.unlockCode = "UNLK2345";
  lockedOptions.lockCode = "LOCK6789";
  PrinterSimulator& locked = AddPrinter(lockedOptions);
  PrinterSimOptions goneOptions = lockedOptions;
  goneOptions.startLocked = false;
  goneOptions.silentAfter = 3;  // the unlock frame and two queries
  PrinterSimulator& gone = AddPrinter(goneOptions);
  const std::string file = SettingsFile({{"ClampDelay", 12}});

  const ProgramRun run = Kv5300(
      {"--port", Port(locked), "--port", Port(gone), "apply", file, "--unlock", "--progress", "json"});
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  const std::vector<Json> first = JsonLines(run.out, Port(locked));
  ASSERT_GE(first.size(), 5u) << run.out;
  EXPECT_EQ(Member(first.front(), "event"), "start");
  EXPECT_EQ(Member(first[1], "event"), "unlock");
  EXPECT_EQ(Member(first.back(), "event"), "done") << run.out;
  EXPECT_EQ(Member(first.back(), "matches"), true);
  const Json changed = List(Member(first.back(), "changed"));
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(Member(changed.at(0), "name"), "ClampDelay");
  EXPECT_EQ(Member(changed.at(0), "from"), 5);
  EXPECT_EQ(Member(changed.at(0), "to"), 12);
  EXPECT_EQ(Member(first[first.size() - 2], "event"), "lock");
  EXPECT_EQ(locked.Register(0x4C), 12);
  EXPECT_TRUE(locked.Locked());

  const std::vector<Json> second = JsonLines(run.out, Port(gone));
  ASSERT_GE(second.size(), 3u) << run.out;
  EXPECT_EQ(Member(second.back(), "event"), "failure");
  EXPECT_EQ(Member(second.back(), "stage"), "read");
  EXPECT_EQ(Member(second[second.size() - 2], "event"), "lock");
  // Nothing but the two codes went to the silent printer: no register is written on a partial read.
  const Frames sets = SetFrames(gone, false);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(std::string(sets[0].begin() + 5, sets[0].end()), "UNLK2345");
  EXPECT_EQ(std::string(sets[1].begin() + 5, sets[1].end()), "LOCK6789");
  EXPECT_TRUE(Contains(run.err, Port(gone) + ": ")) << run.err;
}

TEST_F(ConfigFleetTest, ApplyTwiceWritesNothingTheSecondTimeAndADryRunNothingAtAll) {
  PrinterSimulator& first = AddPrinter();
  PrinterSimulator& second = AddPrinter();
  const std::string file = SettingsFile(AllTwelveChanged);
  const Arguments ports{"--port", Port(first), "--port", Port(second)};

  ProgramRun run = Kv5300(ports + Arguments{"apply", file, "--dry-run"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Count(run.out, "would change "), 24u) << run.out;
  EXPECT_TRUE(SetFrames(first).empty());
  EXPECT_TRUE(SetFrames(second).empty());

  run = Kv5300(ports + Arguments{"apply", file});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(Count(run.out, "holds the file now; 12 changed"), 4u) << run.out;  // a line and a row each
  EXPECT_EQ(SetFrames(first).size(), 12u);
  first.ClearFrames();
  second.ClearFrames();

  run = Kv5300(ports + Arguments{"apply", file});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(Count(run.out, "holds the file; nothing was written"), 4u) << run.out;
  EXPECT_TRUE(SetFrames(first).empty());
  EXPECT_TRUE(SetFrames(second).empty());
  EXPECT_EQ(Kv5300({"--port", Port(second), "diff", file}).exitCode, 0);
}

// Ctrl-C during the read stops the run before anything is written, and the lock command still goes.
TEST_F(ConfigFleetTest, AnInterruptedApplyStillLocksThePrinter) {
  ASSERT_EQ(Kv5300({"codes"}, "UNLK2345\nLOCK6789\n").exitCode, 0);
  PrinterSimOptions options;
  options.startLocked = true;
  options.unlockCode = "UNLK2345";
  options.lockCode = "LOCK6789";
  PrinterSimulator& printer = AddPrinter(options);
  const std::string file = SettingsFile({{"ClampDelay", 12}});
  testing_support::ChildProgram process(Command({"config", "--port", Port(printer), "apply", file, "--unlock",
                                                 "--progress", "json"}),
                                        Options());
  ASSERT_TRUE(process.Started()) << process.Error();
  // The read of twelve registers takes a pause per register: the interrupt comes during it.
  std::string out;
  testing_support::WaitUntil([&] {
    out = process.Out();
    return Contains(out, "\"unlock\"") || !process.Running();
  });
  ASSERT_TRUE(Contains(out, "\"unlock\"")) << out;
  process.Signal(SIGINT);
  const testing_support::ProgramRun run = process.Wait(std::chrono::seconds(30));
  ASSERT_TRUE(run.finished);
  out = run.out;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1);
  const std::vector<Json> lines = JsonLines(out, Port(printer));
  ASSERT_GE(lines.size(), 3u) << out;
  EXPECT_EQ(Member(lines.back(), "event"), "failure");
  EXPECT_EQ(Member(lines.back(), "stage"), "interrupted") << out;
  EXPECT_EQ(Member(lines[lines.size() - 2], "event"), "lock");
  const Frames sets = SetFrames(printer);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(std::string(sets[1].begin() + 5, sets[1].end()), "LOCK6789");
  EXPECT_TRUE(printer.Locked());
  EXPECT_EQ(printer.Register(0x4C), 5);
}

TEST_F(ConfigFleetTest, ABadFileStopsEveryPortBeforeAnyIsOpened) {
  PrinterSimulator& printer = AddPrinter();
  const std::string file = home.Path("bad.json");
  ASSERT_TRUE(WriteText(file, R"({"registers": [{"name": "ClampDelay", "value": 300}]})"));
  const ProgramRun run = Kv5300({"--port", Port(printer), "--port", "/nonexistent/tty", "apply", file});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Contains(run.err, "whole number 0..255")) << run.err;
  EXPECT_TRUE(run.err.ends_with("kv5300 config: nothing was written\n")) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(SentFrames(printer).empty());
}

}  // namespace
