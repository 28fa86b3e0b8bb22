// kv5300 flash for production lines, end to end against simulated controllers served by this test
// process: JSON progress, every file checked before the port opens, several ports at once.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "isp/hex_image.h"
#include "simulators/target/target_simulator.h"
#include "tests/cli/flash/kv5300_process.h"
#include "tests/flash_tool/handlers/failure_table.h"
#include "tests/isp/hex_fixture.h"
#include "tests/support/wait_until.h"

namespace {

using cli_test::Kv5300;
using cli_test::Kv5300Process;
using cli_test::ProgramRun;
using cli_test::Slurp;
using testing_support::WaitUntil;

const std::string Examples = std::string(KV5300_EXAMPLES) + "/firmware";

class FlashLine : public ::testing::Test {
 protected:
  // A KV5310, as kv5300 flash expects by default.
  simulators::TargetSimulator& StartTarget(const simulators::TargetOptions& options = KV5310()) {
    sims_.push_back(std::make_unique<simulators::TargetSimulator>());
    std::string error;
    EXPECT_TRUE(sims_.back()->Start(options, error)) << error;
    return *sims_.back();
  }
  static simulators::TargetOptions KV5310() {
    simulators::TargetOptions o;
    o.modelCode = 1023;
    return o;
  }
  // Named per process, as kv5300 flash names it back (an absolute path without doubled slashes).
  static std::string Path(const std::string& name) {
    std::string dir = ::testing::TempDir();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir + std::to_string(::getpid()) + "_" + name;
  }
  std::string File(const std::string& name, const std::string& text) { return isp_test::WriteFile(Path(name), text); }
  // Every byte the file gives is in the simulator's flash (beyond the remapped vectors).
  static void ExpectProgrammed(simulators::TargetSimulator& sim, const std::string& path) {
    isp::HexImage image;
    ASSERT_EQ(isp::ReadHexFile(path, 0x40000, image).error, isp::HexError::None);
    const std::vector<std::uint8_t> flash = sim.Flash();
    for (std::uint32_t a = 0x40; a < image.End(); ++a) {
      if (image.Given(a) && flash[a] != image.At(a)) FAIL() << path << " differs at 0x" << std::hex << a;
    }
  }

  std::vector<std::unique_ptr<simulators::TargetSimulator>> sims_;
};

using Json = nlohmann::json;

// The member's text; "" when it is missing or not text.
std::string Text(const Json& object, const char* name) {
  const auto member = object.find(name);
  return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}

// The member's whole number; otherwise when it is missing or not one.
int Int(const Json& object, const char* name, int otherwise = 0) {
  const auto member = object.find(name);
  return member != object.end() && member->is_number_integer() ? member->get<int>() : otherwise;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<Json> JsonLines(const std::string& out) {
  std::vector<Json> objects;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    Json object = Json::parse(line, nullptr, false);
    EXPECT_FALSE(object.is_discarded()) << "not JSON: " << line;
    EXPECT_TRUE(object.is_object()) << line;
    objects.push_back(object.is_object() ? std::move(object) : Json::object());
  }
  return objects;
}

// Each port's objects, in order.
std::map<std::string, std::vector<Json>> ByPort(const std::vector<Json>& lines) {
  std::map<std::string, std::vector<Json>> ports;
  for (const Json& o : lines) ports[Text(o, "port")].push_back(o);
  return ports;
}

// A port's lines start with its one "start" and end with its one result, "done" or "failure"; returns
// the result.
Json ExpectOneResultAtTheEnd(const std::vector<Json>& lines) {
  if (lines.empty()) {
    ADD_FAILURE() << "no line for this port";
    return {};
  }
  int starts = 0, results = 0;
  for (const Json& o : lines) {
    const std::string event = Text(o, "event");
    starts += event == "start" ? 1 : 0;
    results += event == "done" || event == "failure" ? 1 : 0;
  }
  EXPECT_EQ(Text(lines.front(), "event"), "start");
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(results, 1);
  const std::string last = Text(lines.back(), "event");
  EXPECT_TRUE(last == "done" || last == "failure") << "the last line is " << last;
  return lines.back();
}

// The gang's children, as /proc lists them.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::istringstream in(Slurp("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children"));
  std::vector<pid_t> children;
  for (pid_t pid; in >> pid;) children.push_back(pid);
  return children;
}

// The child that runs this port, or -1.
pid_t ChildFor(pid_t gang, const std::string& port) {
  for (pid_t child : ChildrenOf(gang)) {
    if (Slurp("/proc/" + std::to_string(child) + "/cmdline").find('\0' + port + '\0') != std::string::npos) {
      return child;
    }
  }
  return -1;
}

// A HEX file whose first open waits until the test releases it (the shim built beside this test,
// preloaded into kv5300), so the test knows where the program is: inside its file check.
class HeldOpen {
 public:
  HeldOpen(std::string path, const std::string& text) : path_(std::move(path)) {
    Remove();
    isp_test::WriteFile(path_, text);
  }
  ~HeldOpen() {
    Remove();
    ::unlink(path_.c_str());
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  const std::string& Path() const { return path_; }
  // For Kv5300Process: the shim preloaded, and told which file to hold. Under AddressSanitizer a
  // preloaded library comes before the sanitizer's own in the list of libraries, which it must be
  // told to accept.
  std::vector<std::string> Environment() const {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {std::string("LD_PRELOAD=") + KV5300_HELD_OPEN_SHIM, "KV5300_TEST_HELD_OPEN=" + path_,
            std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
  }
  // True once a process waits in its open.
  bool WaitForOpen() const {
    return WaitUntil([&] { return std::filesystem::exists(path_ + ".waiting"); });
  }
  // Lets it open the file.
  bool Release() const {
    int fd = -1;
    const bool opened = WaitUntil(
        [&] { return (fd = ::open((path_ + ".release").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; });
    if (opened) ::close(fd);
    return opened;
  }

 private:
  void Remove() const {
    ::unlink((path_ + ".waiting").c_str());
    ::unlink((path_ + ".release").c_str());
  }
  std::string path_;
};

TEST_F(FlashLine, JsonProgressLinesFollowEachOtherInOrder) {
  auto& sim = StartTarget();
  const ProgramRun r = Kv5300({"flash", "--port", sim.Path(), "--progress", "json", "--verify", "compare", "--firmware",
                               Examples + "/firmware.hex", "--headers", Examples + "/headers.hex"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Json> lines = JsonLines(r.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Text(lines.front(), "event"), "start");
  EXPECT_EQ(Text(lines.front(), "verify"), "compare");
  EXPECT_EQ(Int(lines.front(), "baud"), 38400);
  EXPECT_EQ(Text(lines.back(), "event"), "done");
  EXPECT_EQ(Text(lines.back(), "text"), "Programming Complete");
  EXPECT_EQ(r.err.find("Programming Complete"), std::string::npos) << "said once, in JSON: " << r.err;

  std::vector<std::string> phases;
  int lastPercent = -1;
  for (const Json& o : lines) {
    EXPECT_EQ(Text(o, "port"), sim.Path());
    const std::string event = Text(o, "event");
    if (event == "phase") {
      phases.push_back(Text(o, "file") + " " + Text(o, "phase"));
      lastPercent = -1;
    } else if (event == "progress") {
      ASSERT_FALSE(phases.empty()) << "a phase is announced before its progress";
      EXPECT_EQ(Text(o, "file") + " " + Text(o, "phase"), phases.back());
      const int percent = Int(o, "percent", -1);
      EXPECT_GT(percent, lastPercent) << "each step moves on";
      EXPECT_LT(percent, 100);
      lastPercent = percent;
      EXPECT_TRUE(o.contains("address") && o.at("address").is_number());
    } else {
      EXPECT_TRUE(&o == &lines.front() || &o == &lines.back()) << "start and done only at the ends";
    }
  }
  const std::vector<std::string> expected = {"firmware erasing", "firmware programming", "firmware verifying",
                                             "headers erasing",  "headers programming",  "headers verifying"};
  EXPECT_EQ(phases, expected);
}

TEST_F(FlashLine, AFailingRunsJsonEndsWithItsFailure) {
  simulators::TargetOptions options = KV5310();
  options.refuse = "E";
  auto& sim = StartTarget(options);
  const ProgramRun r = Kv5300(
      {"flash", "--port", sim.Path(), "--progress", "json", "--headers", Examples + "/headers.hex"});
  EXPECT_EQ(r.status, 1);
  const std::vector<Json> lines = JsonLines(r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(Text(lines.front(), "event"), "start");
  const Json& last = lines.back();
  EXPECT_EQ(Text(last, "event"), "failure");
  EXPECT_EQ(Text(last, "stage"), "erase");
  EXPECT_EQ(Int(last, "status"), -18);
  EXPECT_EQ(Text(last, "text"), failure_table::Text(1, -18));
  EXPECT_TRUE(Contains(Text(last, "detail"), "'E 12 12'")) << Text(last, "detail");
}

TEST_F(FlashLine, ABadFileEndsTheRunBeforeThePortOpens) {
  struct Case {
    std::string name;
    std::string fonts;  // the second file
    std::string detail;
  };
  const Case cases[] = {
      {"checksum", File("bad.hex", isp_test::HexRecord(0x100, 0, {1, 2, 3}) + ":0100000011EF\r\n:00000001FF\r\n"),
       "fonts file " + Path("bad.hex") + " line 2: record checksum EF, expected EE"},
      {"missing", Path("missing.hex"), "fonts file cannot open " + Path("missing.hex")},
      {"outside", File("outside.hex", isp_test::HexText(0x3FFF0, std::vector<std::uint8_t>(32, 1))),
       "data at 0x40000 lies outside the flash of the KV5310"},
      {"empty", File("empty.hex", ":00000001FF\r\n"), "fonts file " + Path("empty.hex") + " has no data records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& sim = StartTarget();
    const ProgramRun r = Kv5300(
        {"flash", "--port", sim.Path(), "--firmware", Examples + "/firmware.hex", "--fonts", c.fonts});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.detail), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("HEX file refused - nothing was erased or programmed"), std::string::npos) << r.err;
    EXPECT_EQ(sim.BytesReceived(), 0u) << "the simulator saw no byte";
  }
  // The JSON form says so too.
  auto& sim = StartTarget();
  const ProgramRun r = Kv5300({"flash", "--port", sim.Path(), "--progress", "json", "--headers", Path("missing.hex")});
  EXPECT_EQ(r.status, 1);
  const std::vector<Json> lines = JsonLines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(Text(lines[1], "event"), "failure");
  EXPECT_EQ(Text(lines[1], "stage"), "check");
  EXPECT_EQ(Int(lines[1], "status"), -15);
  EXPECT_EQ(sim.BytesReceived(), 0u);

  // And so does every port's of several.
  auto& other = StartTarget();
  const ProgramRun gang = Kv5300(
      {"flash", "--port", sim.Path(), "--port", other.Path(), "--progress", "json", "--headers", Path("missing.hex")});
  EXPECT_EQ(gang.status, 1);
  const auto ports = ByPort(JsonLines(gang.out));
  ASSERT_EQ(ports.size(), 2u) << gang.out;
  for (const auto& [port, objects] : ports) {
    SCOPED_TRACE(port);
    const Json result = ExpectOneResultAtTheEnd(objects);
    EXPECT_EQ(Text(result, "stage"), "check");
    EXPECT_EQ(Int(result, "status"), -15);
    EXPECT_TRUE(Contains(Text(result, "detail"), "missing.hex")) << gang.out;
  }
  EXPECT_EQ(other.BytesReceived(), 0u);
}

// Firmware and fonts in one sector: the fonts' erase clears the firmware there, and the run ends with
// both in the flash, read back or compared, on one port or several. The JSON progress counts the
// chunk that carries the firmware again as one of the fonts' planned steps.
TEST_F(FlashLine, FilesSharingASectorBothLand) {
  // The firmware in sector 1; the fonts at the end of sector 0 and after the firmware in sector 1.
  const std::string firmware = File("shared_fw.hex", isp_test::HexText(0x1000, isp_test::Pattern(0x800, 41)));
  const std::string end = ":00000001FF\r\n";
  const std::string head = isp_test::HexText(0xF00, isp_test::Pattern(0x100, 42));
  const std::string fonts = File("shared_fonts.hex", head.substr(0, head.size() - end.size()) +
                                                         isp_test::HexText(0x1800, isp_test::Pattern(0x100, 43)));
  struct Case {
    const char* name;
    int ports;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"read back", 1, {}},
      {"compare, JSON", 1, {"--verify", "compare", "--progress", "json"}},
      {"two ports, compare", 2, {"--verify", "compare"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"flash", "--firmware", firmware, "--fonts", fonts};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::vector<simulators::TargetSimulator*> targets;
    for (int i = 0; i < c.ports; ++i) {
      targets.push_back(&StartTarget());
      targets.back()->SetFlash(isp_test::Pattern(0x40000, 44));  // programmed before
      args.insert(args.end(), {"--port", targets.back()->Path()});
    }
    const ProgramRun r = Kv5300(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (simulators::TargetSimulator* target : targets) {
      ExpectProgrammed(*target, firmware);
      ExpectProgrammed(*target, fonts);
    }
    if (c.options.size() < 4) continue;
    std::vector<std::string> steps;
    for (const Json& o : JsonLines(r.out)) {
      if (Text(o, "event") != "progress" || Text(o, "file") != "fonts") continue;
      steps.push_back(Text(o, "phase") + " " + std::to_string(Int(o, "address")) + " " +
                      std::to_string(Int(o, "percent")));
    }
    const std::vector<std::string> expected = {"erasing 0 0",         "erasing 4096 50",  "programming 3840 0",
                                               "programming 4096 50", "verifying 3840 0", "verifying 4096 50"};
    EXPECT_EQ(steps, expected);
  }
}

// Two files that give one address two values are refused before anything is sent, on every port.
TEST_F(FlashLine, FilesThatGiveOneByteTwoValuesAreRefusedBeforeThePortOpens) {
  const std::vector<std::uint8_t> bytes = isp_test::Pattern(0x800, 44);
  const std::string firmware = File("conflict_fw.hex", isp_test::HexText(0x0, bytes));
  const std::string fonts = File("conflict_fonts.hex",
                                 isp_test::HexText(0x7FF, {static_cast<std::uint8_t>(~bytes[0x7FF]), 1}));
  auto& first = StartTarget();
  auto& second = StartTarget();
  for (const std::vector<std::string>& ports :
       {std::vector<std::string>{first.Path()}, std::vector<std::string>{first.Path(), second.Path()}}) {
    SCOPED_TRACE(ports.size());
    std::vector<std::string> args = {"flash", "--firmware", firmware, "--fonts", fonts, "--verify", "compare"};
    for (const std::string& port : ports) args.insert(args.end(), {"--port", port});
    const ProgramRun r = Kv5300(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("fonts file " + fonts + " gives 0x"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" at 0x7FF, where the firmware file " + firmware + " gives 0x"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(sector 0): one run cannot program both"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("HEX file refused - nothing was erased or programmed"), std::string::npos) << r.err;
  }
  EXPECT_EQ(first.BytesReceived() + second.BytesReceived(), 0u) << "no byte was sent";
}

TEST_F(FlashLine, SeveralPortsAtOnceEachGetTheirOwnResult) {
  auto& first = StartTarget();
  simulators::TargetOptions refusing = KV5310();
  refusing.refuse = "E";
  auto& second = StartTarget(refusing);
  auto& third = StartTarget();
  const std::string headers = Examples + "/headers.hex";
  const ProgramRun r = Kv5300({"flash", "--port", first.Path(), "--port", second.Path(), "--port", third.Path(),
                               "--baud", "115200", "--verify", "compare", "--headers", headers});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  // The table: one row per port with its result.
  auto row = [&](const std::string& port) {
    const std::size_t at = r.out.rfind("\n" + port + " ");
    if (at == std::string::npos) return std::string();
    return r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
  };
  EXPECT_NE(r.out.find("PORT"), std::string::npos) << r.out;
  EXPECT_NE(row(first.Path()).find("Programming Complete"), std::string::npos) << r.out;
  EXPECT_NE(row(second.Path()).find("Invalid command sent (erasing) - the target answered 'E 12 12' with code 1"),
            std::string::npos)
      << r.out;
  EXPECT_NE(row(third.Path()).find("Programming Complete"), std::string::npos) << r.out;
  EXPECT_NE(row(first.Path()).find(" s "), std::string::npos) << "each row has its time: " << row(first.Path());
  ExpectProgrammed(first, headers);
  ExpectProgrammed(third, headers);
}

TEST_F(FlashLine, CtrlCCancelsEveryPortAndWaitsForEach) {
  simulators::TargetOptions slow = KV5310();
  slow.baud = 9600;
  auto& first = StartTarget(slow);
  auto& second = StartTarget(slow);
  Kv5300Process run({"flash", "--port", first.Path(), "--port", second.Path(), "--baud", "9600", "--firmware",
                     Examples + "/firmware.hex"});
  // Both runs are under way.
  ASSERT_TRUE(WaitUntil([&] { return first.BytesReceived() > 0 && second.BytesReceived() > 0; }));
  run.Signal(SIGINT);
  const ProgramRun r = run.Wait();
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  for (const std::string& port : {first.Path(), second.Path()}) {
    const std::size_t at = r.out.rfind("\n" + port + " ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.substr(at, r.out.find('\n', at + 1) - at).find("Cancelled ("), std::string::npos) << r.out;
  }
}

// A Ctrl-C while the files are still being checked: the run says "Cancelled" and never opens the port.
TEST_F(FlashLine, CtrlCDuringTheFileCheckCancelsTheRunBeforeThePortOpens) {
  auto& sim = StartTarget();
  const HeldOpen headers(Path("held_headers.hex"), Slurp(Examples + "/headers.hex"));
  Kv5300Process run({"flash", "--port", sim.Path(), "--progress", "json", "--headers", headers.Path()},
                    cli_test::Kv5300Program(), headers.Environment());
  ASSERT_TRUE(headers.WaitForOpen());
  run.Signal(SIGINT);
  ASSERT_TRUE(headers.Release());
  const ProgramRun r = run.Wait();
  EXPECT_EQ(r.status, 1) << "ended by the signal instead of its result: " << r.err;
  const std::vector<Json> lines = JsonLines(r.out);
  ASSERT_FALSE(lines.empty());
  const Json result = ExpectOneResultAtTheEnd(lines);
  EXPECT_EQ(Text(result, "event"), "failure");
  EXPECT_EQ(Text(result, "text"), failure_table::Text(0, -20));
  EXPECT_EQ(Int(result, "status"), -20);
  EXPECT_EQ(sim.BytesReceived(), 0u);
}

// Whatever a port's process does (finishes, is killed, ends without a word), its JSON lines end with
// exactly one result.
TEST_F(FlashLine, EveryPortsJsonEndsWithOneResultWhateverItsProcessDid) {
  auto& finishing = StartTarget();
  simulators::TargetOptions slow = KV5310();
  slow.baud = 9600;
  auto& killed = StartTarget(slow);
  // Refused by the port's own process after its "start", on stderr only.
  const std::string tooLong = "/dev/" + std::string(1000, 'x');
  Kv5300Process run({"flash", "--port", finishing.Path(), "--port", killed.Path(), "--port", tooLong, "--baud", "9600",
                     "--progress", "json", "--headers", Examples + "/headers.hex"});
  ASSERT_TRUE(WaitUntil([&] { return killed.BytesReceived() > 0; }));
  const pid_t child = ChildFor(run.Pid(), killed.Path());
  ASSERT_GT(child, 0);
  ::kill(child, SIGKILL);
  const ProgramRun r = run.Wait();
  EXPECT_EQ(r.status, 1);

  struct Expected {
    std::string port, event, text, detail;
  };
  const Expected expected[] = {
      {finishing.Path(), "done", "Programming Complete", ""},
      {killed.Path(), "failure", "kv5300 flash for this port ended without a result (signal 9)", ""},
      {tooLong, "failure", "kv5300 flash for this port ended without a result (exit status 2)",
       "kv5300 flash: --port path longer than 999 characters"},
  };
  auto ports = ByPort(JsonLines(r.out));
  EXPECT_EQ(ports.size(), 3u) << r.out;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.text);
    const Json result = ExpectOneResultAtTheEnd(ports[e.port]);
    EXPECT_EQ(Text(result, "event"), e.event);
    EXPECT_EQ(Text(result, "text"), e.text);
    EXPECT_EQ(Text(result, "detail").substr(0, e.detail.size()), e.detail);
  }
  EXPECT_EQ(Text(ports[tooLong].back(), "stage"), "connect");
  ExpectProgrammed(finishing, Examples + "/headers.hex");
}

// Ports whose process cannot be started: the program's own file is gone (a package upgrade, say)
// while the files are checked. Each still gets its start and its result.
TEST_F(FlashLine, APortWhoseProcessCannotStartGetsItsResult) {
  const std::string program = Path("kv5300_to_be_removed");
  std::filesystem::copy_file(std::string(KV5300_BIN_DIR) + "/kv5300", program,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  auto& first = StartTarget();
  auto& second = StartTarget();
  const HeldOpen headers(Path("held_gang_headers.hex"), Slurp(Examples + "/headers.hex"));
  Kv5300Process run({"flash", "--port", first.Path(), "--port", second.Path(), "--progress", "json", "--headers",
                     headers.Path()},
                    program, headers.Environment());
  ASSERT_TRUE(headers.WaitForOpen());
  ASSERT_EQ(::unlink(program.c_str()), 0);
  ASSERT_TRUE(headers.Release());
  const ProgramRun r = run.Wait();
  EXPECT_EQ(r.status, 1) << r.err;
  const auto ports = ByPort(JsonLines(r.out));
  ASSERT_EQ(ports.size(), 2u) << r.out;
  for (const auto& [port, objects] : ports) {
    SCOPED_TRACE(port);
    const Json result = ExpectOneResultAtTheEnd(objects);
    EXPECT_EQ(Text(result, "event"), "failure");
    EXPECT_EQ(Text(result, "text"), "not started");
    EXPECT_TRUE(Text(result, "detail").starts_with("cannot start kv5300 flash for this port: "))
        << Text(result, "detail");
  }
  EXPECT_EQ(first.BytesReceived() + second.BytesReceived(), 0u);
}

// While it lives, this process's orphaned descendants become its children.
class OrphansComeHere {
 public:
  OrphansComeHere() { EXPECT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  ~OrphansComeHere() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  OrphansComeHere(const OrphansComeHere&) = delete;
  OrphansComeHere& operator=(const OrphansComeHere&) = delete;
};

// poll() refuses more descriptors than the process may open; with the limit lowered under the gang's
// feet it fails there. The gang then cancels every run, still gives each its result, and reaps every
// child: none is left to this test, which takes in orphans meanwhile.
TEST_F(FlashLine, AFailingPollStillEndsEveryRunAndReapsEveryChild) {
  simulators::TargetOptions slow = KV5310();
  slow.baud = 9600;
  auto& first = StartTarget(slow);
  auto& second = StartTarget(slow);
  const OrphansComeHere orphansComeHere;
  Kv5300Process run({"flash", "--port", first.Path(), "--port", second.Path(), "--baud", "9600", "--progress", "json",
                     "--firmware", Examples + "/firmware.hex"});
  ASSERT_TRUE(WaitUntil([&] { return first.BytesReceived() > 0 && second.BytesReceived() > 0; }));
  const std::vector<pid_t> children = ChildrenOf(run.Pid());
  EXPECT_EQ(children.size(), 2u);
  rlimit limit{};
  ASSERT_EQ(::prlimit(run.Pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
  const rlimit before = limit;
  limit.rlim_cur = 1;
  ASSERT_EQ(::prlimit(run.Pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
  // Once poll has failed the limit goes back, so that the program can open files again as it ends
  // (a sanitizer's leak check does).
  EXPECT_TRUE(WaitUntil([&] { return run.Err().find("(poll: ") != std::string::npos; })) << run.Err();
  ::prlimit(run.Pid(), RLIMIT_NOFILE, &before, nullptr);
  const ProgramRun r = run.Wait();

  for (pid_t child : children) {
    const pid_t waited = ::waitpid(child, nullptr, WNOHANG);
    EXPECT_TRUE(waited < 0 && errno == ECHILD) << "child " << child << " was left behind";
    if (waited == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  }
  EXPECT_EQ(r.status, 1);
  const auto ports = ByPort(JsonLines(r.out));
  ASSERT_EQ(ports.size(), 2u) << r.out;
  for (const auto& [port, objects] : ports) {
    SCOPED_TRACE(port);
    const Json result = ExpectOneResultAtTheEnd(objects);
    EXPECT_TRUE(Text(result, "text").starts_with("Cancelled (")) << Text(result, "text");
  }
}

}  // namespace
