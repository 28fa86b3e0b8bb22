// The typed programming run over a scripted library table: the calls a plan makes (port, verify
// mode, pause), the typed progress placed in a checked plan, the typed result of every stage with
// its bytes, a cancel that holds for the whole run, and plans that follow each other in one process.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "flash_tool/programming/isp_binding.h"
#include "flash_tool/programming/program_run.h"
#include "isp/model_codes.h"
#include "platform/clock.h"
#include "tests/flash_tool/logo/logo_test_support.h"
#include "tests/isp/hex_fixture.h"

namespace {

// The library as a script: every call logged in order, a status and a detail per call, reports per
// call, line counts that a connect resets when it opens the line, and a cancel that holds for every
// call until the next first call of a run.
struct Library {
  std::vector<std::string> log;
  std::map<std::string, std::int32_t> status;  // "11", "16 PATH", "19 PATH", "20 PATH"; default 1
  std::map<std::string, std::string> detail;   // the failed call's words, by the same keys
  // The library's reports during a call, by the same keys: (code, value).
  std::map<std::string, std::vector<std::pair<std::int32_t, std::int32_t>>> reports;
  // Runs as the call ends, its status decided: a cancel that comes too late for the call itself.
  std::map<std::string, std::function<void()>> during;
  bool cancelled = false;
  std::uint64_t written = 0, read = 0;
};

Library* lib = nullptr;
IspResult result;

const IspResult* Call(const std::string& key, IspProgressFn cb = nullptr, void* ctx = nullptr) {
  lib->log.push_back(key);
  lib->written += 100;
  lib->read += 10;
  for (const auto& [code, value] : lib->reports[key]) {
    ++lib->written;
    cb(code, value, 0, ctx);
  }
  result = {};
  const auto status = lib->status.find(key);
  result.status = lib->cancelled ? -20 : status == lib->status.end() ? 1 : status->second;
  if (const auto hook = lib->during.find(key); hook != lib->during.end()) hook->second();
  if (const auto d = lib->detail.find(key); d != lib->detail.end()) {
    std::snprintf(result.detail, sizeof result.detail, "%s", d->second.c_str());
  }
  return &result;
}

const Kv5300IspVersion* Version() { return nullptr; }
void BeginRun() {
  lib->log.push_back("46");
  lib->cancelled = false;
}
void SetOptions(std::int32_t, const char*) { lib->log.push_back("13"); }
const IspResult* Connect(double, std::int32_t port, std::int32_t baud, std::int32_t model, std::int32_t, std::int32_t,
                         std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, void*) {
  lib->written = lib->read = 0;
  const IspResult* r = Call("11");
  lib->log.back() = "11 " + std::to_string(port) + " " + std::to_string(baud) + " " + std::to_string(model);
  return r;
}
const IspResult* Erase(std::int32_t, std::int32_t, std::int32_t, IspProgressFn cb, void* ctx, const char* path) {
  return Call(std::string("16 ") + path, cb, ctx);
}
const IspResult* Program(const char* path, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t, std::int32_t, std::int32_t, std::int32_t, IspProgressFn cb, void* ctx) {
  return Call(std::string("19 ") + path, cb, ctx);
}
const IspResult* Verify(const char* path, std::int32_t, IspProgressFn cb, void* ctx) {
  return Call(std::string("20 ") + path, cb, ctx);
}
void Disconnect() { lib->log.push_back("12"); }
void Cancel() {
  lib->log.push_back("cancel");
  lib->cancelled = true;
}
std::int32_t SetVerifyMode(std::int32_t mode) {
  lib->log.push_back("mode " + std::to_string(mode));
  return 1;
}
std::int32_t SetPortPath(std::int32_t port, const char* path) {
  const std::string named = path ? path : "-";
  lib->log.push_back("path " + std::to_string(port) + " " + named.substr(0, 20));
  return port >= 1 && port <= 4 && named.size() < 1000 ? 1 : -5;
}
void LineCounts(std::uint64_t* written, std::uint64_t* read) {
  if (written) *written = lib->written;
  if (read) *read = lib->read;
}

// The controller's part id and bootloader version 2.12, or the status the script gives "K".
const IspResult* TargetInfo(std::int32_t* part, std::int32_t* major, std::int32_t* minor) {
  const IspResult* r = Call("K");
  if (r->status == 1) {
    *part = 196387;
    *major = 2;
    *minor = 12;
  }
  return r;
}

const IspBinding Scripted{Version,  Connect, Disconnect,    SetOptions,  Erase,      Program,   Verify,
                          BeginRun, Cancel,  SetVerifyMode, SetPortPath, LineCounts, TargetInfo};

class PauseClock : public platform::Clock {
 public:
  std::uint32_t TickCount() override { return 0; }
  void SleepMs(std::uint32_t ms) override { lib->log.push_back("pause " + std::to_string(ms)); }
};

// Keeps what the run told it, in the library's log too, so reports and calls share one order.
class Recorder : public RunObserver {
 public:
  void OnProgress(const RunProgress& p) override { progress.push_back(p); }
  void OnFailure(const RunResult& r) override {
    lib->log.push_back(std::string("failure ") + RunStageName(r.stage));
    failures.push_back(r);
  }
  void OnConnected(std::int32_t part, std::int32_t major, std::int32_t minor) override {
    connected.push_back(std::to_string(part) + " " + std::to_string(major) + "." + std::to_string(minor));
  }
  std::vector<std::string> connected;
  std::vector<RunProgress> progress;
  std::vector<RunResult> failures;
};

class ProgramRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib = &library;
    InstallIspBinding(&Scripted);
    platform::InstallClock(&clock);
  }
  void TearDown() override {
    InstallIspBinding(nullptr);
    platform::InstallClock(nullptr);
    lib = nullptr;
  }
  RunResult Run(const ProgramPlan& plan) {
    library.log.clear();
    recorder = Recorder();
    return RunProgramPlan(plan, cancel, &recorder);
  }

  Library library;
  PauseClock clock;
  RunCancel cancel;
  Recorder recorder;
};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(ProgramRunTest, APlanMakesItsCallsInOrder) {
  ProgramPlan window;  // as the window's worker plans it
  window.comPort = 3;
  window.baudRate = 19200;
  window.modelCode = isp::ModelKV5320;
  window.files = {{"Firmware", "a.hex"}, {"Headers", "c.hex"}};
  // As the command line plans it, beyond the window's lists: a device path, 230400 baud, compare.
  ProgramPlan line;
  line.portPath = "/dev/ttyUSB0";
  line.baudRate = 230400;
  line.modelCode = isp::ModelKV5320;
  line.verify = VerifyMode::Compare;
  line.pauseBeforeVerify = false;
  line.files = {{"fonts", "f.hex"}};
  ProgramPlan readBackNoPause = window;
  readBackNoPause.pauseBeforeVerify = false;
  readBackNoPause.files = {{"Fonts", "f.hex"}};

  const std::vector<std::string> begin = {"46", "13"};
  struct Case {
    const char* name;
    const ProgramPlan& plan;
    std::map<std::string, std::int32_t> status;
    std::vector<std::string> log;
    RunStage stage;
  };
  const Case cases[] = {
      {"the window's run",
       window,
       {},
       Join({{"mode 0"},
             begin,
             {"11 3 19200 1024", "16 a.hex", "19 a.hex", "pause 500", "20 a.hex"},
             {"16 c.hex", "19 c.hex", "pause 500", "20 c.hex", "12"}}),
       RunStage::Done},
      {"a path, compare and no pause; the path is given back after the run",
       line,
       {},
       Join({{"mode 1", "path 1 /dev/ttyUSB0"},
             begin,
             {"11 1 230400 1024", "16 f.hex", "19 f.hex", "20 f.hex", "12", "path 1 -"}}),
       RunStage::Done},
      {"read back without the pause",
       readBackNoPause,
       {},
       Join({{"mode 0"}, begin, {"11 3 19200 1024", "16 f.hex", "19 f.hex", "20 f.hex", "12"}}),
       RunStage::Done},
      {"a failed connect: no disconnect, the path still given back",
       line,
       {{"11", -2}},
       Join({{"mode 1", "path 1 /dev/ttyUSB0"}, begin, {"11 1 230400 1024", "failure connect", "path 1 -"}}),
       RunStage::Connect},
      {"the second file's program fails: reported before the disconnect, nothing after",
       window,
       {{"19 c.hex", -10}},
       Join({{"mode 0"},
             begin,
             {"11 3 19200 1024", "16 a.hex", "19 a.hex", "pause 500", "20 a.hex"},
             {"16 c.hex", "19 c.hex", "failure program", "12"}}),
       RunStage::Program},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    library.status = c.status;
    const RunResult r = Run(c.plan);
    EXPECT_EQ(library.log, c.log);
    EXPECT_EQ(r.stage, c.stage);
    EXPECT_EQ(r.Passed(), c.stage == RunStage::Done);
    EXPECT_EQ(recorder.failures.size(), r.Passed() ? 0u : 1u);
  }
}

TEST_F(ProgramRunTest, TheResultCarriesStageStatusTextDetailAndBytes) {
  ProgramPlan numbered;
  numbered.comPort = 4;
  numbered.files = {{"firmware", "a.hex"}};
  ProgramPlan byPath = numbered;
  byPath.comPort = 1;
  byPath.portPath = "/dev/ttyACM0";
  struct Case {
    const char* name;
    const ProgramPlan& plan;
    std::string key;  // the call that fails
    std::int32_t status;
    std::string detail;  // as the library says it
    RunStage stage;
    std::string text, said;  // the run's text and detail
    std::uint64_t written;   // the script counts 100 bytes a call from the connect on
  };
  const Case cases[] = {
      {"no sync", numbered, "11", -3, "no \"Synchronized\" after 25 tries on /dev/ttyS3", RunStage::Connect,
       "Could not connect at baudrate (connecting)", "no \"Synchronized\" after 25 tries on /dev/ttyS3", 100},
      // The port given by its number keeps the library's COM prefix; one given by its path is named by it.
      {"COM4 cannot open", numbered, "11", -2, "COM4: cannot open /dev/ttyS3: No such file or directory",
       RunStage::Connect, "COM port error (connecting)", "COM4: cannot open /dev/ttyS3: No such file or directory",
       100},
      {"a path cannot open", byPath, "11", -2, "COM1: cannot open /dev/ttyACM0: No such file or directory",
       RunStage::Connect, "COM port error (connecting)", "cannot open /dev/ttyACM0: No such file or directory", 100},
      {"erase refused", numbered, "16 a.hex", -18, "the target answered 'E 12 12' with code 1", RunStage::Erase,
       "Invalid command sent (erasing)", "the target answered 'E 12 12' with code 1", 200},
      {"program refused", numbered, "19 a.hex", -10, "the target answered 'C 163840' with code 9", RunStage::Program,
       "Error programming (programming)", "the target answered 'C 163840' with code 9", 300},
      {"read-back differs", numbered, "20 a.hex", -17, "read-back at 0x28000", RunStage::Verify,
       "Failed to verify programming (verifying)", "read-back at 0x28000", 400},
      {"a positive status is a failure", numbered, "20 a.hex", 2, "", RunStage::Verify,
       "Unknown error occurred (verifying)", "", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    library.status = {{c.key, c.status}};
    library.detail = {{c.key, c.detail}};
    const RunResult r = Run(c.plan);
    EXPECT_EQ(r.stage, c.stage);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.detail, c.said);
    EXPECT_EQ(r.bytesWritten, c.written);
    EXPECT_EQ(r.bytesRead, c.written / 10);
    EXPECT_GE(r.seconds, 0);
    ASSERT_EQ(recorder.failures.size(), 1u);
    EXPECT_EQ(recorder.failures[0].detail, r.detail);
  }

  library.status.clear();
  library.detail.clear();
  const RunResult passed = Run(numbered);
  EXPECT_TRUE(passed.Passed());
  EXPECT_EQ(passed.status, 1);
  EXPECT_EQ(passed.text, "Programming Complete");
  EXPECT_EQ(passed.detail, "");
  EXPECT_EQ(passed.bytesWritten, 400u);
  EXPECT_EQ(passed.bytesRead, 40u);

  // A port path too long to name: refused before the first call, with nothing on the line.
  ProgramPlan tooLong = byPath;
  tooLong.portPath = "/dev/" + std::string(1000, 'p');
  const RunResult refused = RunProgramPlan(tooLong, cancel, &recorder);
  EXPECT_EQ(refused.stage, RunStage::Connect);
  EXPECT_EQ(refused.status, -5);
  EXPECT_EQ(refused.text, "Invalid parameters (connecting)");
  EXPECT_EQ(refused.detail.rfind("the port path is longer than 999 characters: /dev/ppp", 0), 0u) << refused.detail;
  EXPECT_EQ(refused.bytesWritten, 0u) << "the last connection's count is not this run's";
}

TEST_F(ProgramRunTest, ProgressIsPlacedInTheCheckedPlan) {
  logo_test::TempDir dir;
  ProgramPlan plan;
  plan.files = {
      {"firmware", isp_test::WriteFile(dir.Path("a.hex"), isp_test::HexText(0x1000, isp_test::Pattern(0x2000, 1)))},
      {"headers", isp_test::WriteFile(dir.Path("b.hex"), isp_test::HexText(0x9000, isp_test::Pattern(0x100, 2)))},
  };
  ASSERT_TRUE(CheckProgramPlan(plan).Passed());
  ASSERT_EQ(plan.checked.size(), 2u);
  // The library reports every sector and chunk of each file, as the real one does; one more report of
  // an address the plan does not know.
  for (std::size_t i = 0; i < 2; ++i) {
    const FlashFilePlan& f = plan.checked[i];
    for (std::uint32_t s : f.sectors) library.reports["16 " + f.path].push_back({1, static_cast<std::int32_t>(s)});
    for (std::uint32_t a : f.chunks) {
      library.reports["19 " + f.path].push_back({3, static_cast<std::int32_t>(a)});
      library.reports["20 " + f.path].push_back({6, static_cast<std::int32_t>(a)});
    }
  }
  library.reports["20 " + plan.files[1].path].push_back({6, 0x30000});

  ASSERT_TRUE(Run(plan).Passed());
  struct Seen {
    RunStage stage;
    std::size_t file;
    std::int32_t code, value;
    std::uint32_t address;
    std::size_t step, steps;
    bool starts;
  };
  const std::vector<Seen> expected = {
      {RunStage::Erase, 0, 1, 1, 0x1000, 0, 2, true},
      {RunStage::Erase, 0, 1, 2, 0x2000, 1, 2, false},
      {RunStage::Program, 0, 3, 0x1000, 0x1000, 0, 2, true},
      {RunStage::Program, 0, 3, 0x2000, 0x2000, 1, 2, false},
      {RunStage::Verify, 0, 6, 0x1000, 0x1000, 0, 2, true},
      {RunStage::Verify, 0, 6, 0x2000, 0x2000, 1, 2, false},
      // Sector 8 is the first 32 kB sector, from 0x8000.
      {RunStage::Erase, 1, 1, 8, 0x8000, 0, 1, true},
      {RunStage::Program, 1, 3, 0x9000, 0x9000, 0, 1, true},
      {RunStage::Verify, 1, 6, 0x9000, 0x9000, 0, 1, true},
      {RunStage::Verify, 1, 6, 0x30000, 0x30000, 0, 0, false},
  };
  ASSERT_EQ(recorder.progress.size(), expected.size());
  std::uint64_t lastWritten = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const RunProgress& p = recorder.progress[i];
    const Seen& e = expected[i];
    EXPECT_EQ(p.stage, e.stage);
    EXPECT_EQ(p.fileIndex, e.file);
    ASSERT_NE(p.file, nullptr);
    EXPECT_EQ(p.file->label, plan.files[e.file].label);
    EXPECT_EQ(p.code, e.code);
    EXPECT_EQ(p.value, e.value);
    EXPECT_EQ(p.address, e.address);
    EXPECT_EQ(p.step, e.step);
    EXPECT_EQ(p.steps, e.steps);
    EXPECT_EQ(p.stageStarts, e.starts);
    EXPECT_EQ(p.Percent(), e.steps ? static_cast<int>(e.step * 100 / e.steps) : 0);
    EXPECT_GT(p.bytesWritten, lastWritten) << "each report sees the line's count at the time";
    lastWritten = p.bytesWritten;
  }

  // The same run unchecked: the reports carry no steps, and a sector stays a number.
  ProgramPlan unchecked = plan;
  unchecked.checked.clear();
  ASSERT_TRUE(Run(unchecked).Passed());
  ASSERT_EQ(recorder.progress.size(), expected.size());
  EXPECT_EQ(recorder.progress[6].address, 8u);
  for (const RunProgress& p : recorder.progress) EXPECT_EQ(p.steps, 0u);
}

TEST_F(ProgramRunTest, ACheckRefusesABadFileAsAResultAndSendsNothing) {
  logo_test::TempDir dir;
  ProgramPlan plan;
  plan.files = {{"firmware", isp_test::WriteFile(dir.Path("a.hex"), isp_test::HexText(0x1000, {1, 2, 3, 4}))},
                {"fonts", dir.Path("missing.hex")}};
  const RunResult r = CheckProgramPlan(plan);
  EXPECT_EQ(r.stage, RunStage::Check);
  EXPECT_EQ(r.status, -15);
  EXPECT_EQ(r.text, "HEX file refused - nothing was erased or programmed");
  EXPECT_EQ(r.detail.rfind("fonts file cannot open " + dir.Path("missing.hex"), 0), 0u) << r.detail;
  EXPECT_TRUE(plan.checked.empty());
  EXPECT_TRUE(library.log.empty());
}

TEST_F(ProgramRunTest, ACancelHoldsForTheWholeRun) {
  ProgramPlan plan;
  plan.files = {{"firmware", "a.hex"}, {"fonts", "b.hex"}};

  // Asked for before the run: the run begins, repeats it, and its connect ends cancelled.
  cancel.Cancel();
  RunResult r = Run(plan);
  EXPECT_EQ(library.log,
            (std::vector<std::string>{"mode 0", "46", "cancel", "13", "11 1 38400 1023", "failure connect"}));
  EXPECT_EQ(r.status, -20);
  EXPECT_EQ(r.text, "Cancelled (connecting)");

  // Asked for as the first file's program ends well: the pause is not waited for, and the verify
  // after it ends cancelled.
  cancel.Reset();
  library.during["19 a.hex"] = [this] { cancel.Cancel(); };
  r = Run(plan);
  EXPECT_EQ(library.log, (std::vector<std::string>{"mode 0", "46", "13", "11 1 38400 1023", "16 a.hex", "19 a.hex",
                                                   "cancel", "20 a.hex", "failure verify", "12"}));
  EXPECT_EQ(r.stage, RunStage::Verify);
  EXPECT_EQ(r.text, "Cancelled (verifying)");

  // Reset, the next run goes through.
  cancel.Reset();
  library.during.clear();
  EXPECT_TRUE(Run(plan).Passed());
}

TEST_F(ProgramRunTest, PlansFollowEachOtherInOneProcess) {
  ProgramPlan first;
  first.portPath = "/dev/ttyUSB0";
  first.verify = VerifyMode::Compare;
  first.pauseBeforeVerify = false;
  first.files = {{"firmware", "a.hex"}};
  ProgramPlan second;
  second.comPort = 2;
  second.files = {{"firmware", "a.hex"}};
  ASSERT_TRUE(Run(first).Passed());
  EXPECT_EQ(library.log.back(), "path 1 -") << "the path is given back";
  ASSERT_TRUE(Run(second).Passed());
  // Each plan sets its own verify mode and touches no port path it did not name.
  EXPECT_EQ(library.log, (std::vector<std::string>{"mode 0", "46", "13", "11 2 38400 1023", "16 a.hex", "19 a.hex",
                                                   "pause 500", "20 a.hex", "12"}));
}

}  // namespace

// A plan that records its unit asks for the part id and bootloader version right after the connect;
// the result carries them whether the run passes or fails later, and a controller that will not say
// is still programmed.
TEST_F(ProgramRunTest, ARecordedRunReadsTheUnitsPartIdAndBootloaderVersionAfterItsConnect) {
  ProgramPlan plan;
  plan.pauseBeforeVerify = false;
  plan.files = {{"firmware", "a.hex"}};
  struct Case {
    const char* name;
    bool asked;
    std::map<std::string, std::int32_t> status;
    std::vector<std::string> log;
    RunStage stage;
    std::int32_t part, major, minor;
    const char* connected;  // what the observer was told
  };
  const Case cases[] = {
      {"asked",
       true,
       {},
       {"11 1 38400 1023", "K", "16 a.hex", "19 a.hex", "20 a.hex", "12"},
       RunStage::Done,
       196387,
       2,
       12,
       "196387 2.12"},
      {"not asked: no command for it",
       false,
       {},
       {"11 1 38400 1023", "16 a.hex", "19 a.hex", "20 a.hex", "12"},
       RunStage::Done,
       -1,
       -1,
       -1,
       "-1 -1.-1"},
      {"refused: programmed all the same",
       true,
       {{"K", -18}},
       {"11 1 38400 1023", "K", "16 a.hex", "19 a.hex", "20 a.hex", "12"},
       RunStage::Done,
       -1,
       -1,
       -1,
       "-1 -1.-1"},
      {"a later failure keeps them",
       true,
       {{"19 a.hex", -10}},
       {"11 1 38400 1023", "K", "16 a.hex", "19 a.hex", "failure program", "12"},
       RunStage::Program,
       196387,
       2,
       12,
       "196387 2.12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    library.status = c.status;
    plan.readTargetInfo = c.asked;
    const RunResult r = Run(plan);
    const std::vector<std::string> tail(library.log.begin() + 3, library.log.end());  // after mode, 46, 13
    EXPECT_EQ(tail, c.log);
    EXPECT_EQ(r.stage, c.stage);
    EXPECT_EQ(r.partId, c.part);
    EXPECT_EQ(r.bootMajor, c.major);
    EXPECT_EQ(r.bootMinor, c.minor);
    EXPECT_EQ(recorder.connected, std::vector<std::string>{c.connected}) << "told once, before the first erase";
  }
}
