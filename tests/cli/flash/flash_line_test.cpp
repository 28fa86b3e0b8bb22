// kv5300 flash for production lines, end to end against simulated controllers served by this test
// process: JSON progress, every file checked before the port opens, several ports at once.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include "isp/hex_image.h"
#include "simulators/target/target_simulator.h"
#include "tests/cli/flash/kv5300_process.h"
#include "tests/isp/hex_fixture.h"

namespace {

using cli_test::Kv5300;
using cli_test::Kv5300Process;
using cli_test::ProgramRun;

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

std::vector<QJsonObject> JsonLines(const std::string& out) {
  std::vector<QJsonObject> objects;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << "not JSON: " << line;
    EXPECT_TRUE(doc.isObject()) << line;
    objects.push_back(doc.object());
  }
  return objects;
}

TEST_F(FlashLine, JsonProgressLinesFollowEachOtherInOrder) {
  auto& sim = StartTarget();
  const ProgramRun r = Kv5300({"flash", "--port", sim.Path(), "--progress", "json", "--verify", "compare", "--firmware",
                               Examples + "/firmware.hex", "--headers", Examples + "/headers.hex"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<QJsonObject> lines = JsonLines(r.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front().value("event").toString(), "start");
  EXPECT_EQ(lines.front().value("verify").toString(), "compare");
  EXPECT_EQ(lines.front().value("baud").toInt(), 38400);
  EXPECT_EQ(lines.back().value("event").toString(), "done");
  EXPECT_EQ(lines.back().value("text").toString(), "Programming Complete");

  std::vector<std::string> phases;
  int lastPercent = -1;
  for (const QJsonObject& o : lines) {
    EXPECT_EQ(o.value("port").toString().toStdString(), sim.Path());
    const QString event = o.value("event").toString();
    if (event == "phase") {
      phases.push_back(o.value("file").toString().toStdString() + " " + o.value("phase").toString().toStdString());
      lastPercent = -1;
    } else if (event == "progress") {
      ASSERT_FALSE(phases.empty()) << "a phase is announced before its progress";
      EXPECT_EQ(o.value("file").toString().toStdString() + " " + o.value("phase").toString().toStdString(),
                phases.back());
      const int percent = o.value("percent").toInt(-1);
      EXPECT_GT(percent, lastPercent) << "each step moves on";
      EXPECT_LT(percent, 100);
      lastPercent = percent;
      EXPECT_TRUE(o.value("address").isDouble());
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
  const std::vector<QJsonObject> lines = JsonLines(r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front().value("event").toString(), "start");
  const QJsonObject& last = lines.back();
  EXPECT_EQ(last.value("event").toString(), "failure");
  EXPECT_EQ(last.value("stage").toString(), "erase");
  EXPECT_EQ(last.value("status").toInt(), -18);
  EXPECT_EQ(last.value("text").toString(), "Invalid command sent (erasing)");
  EXPECT_TRUE(last.value("detail").toString().contains("'E 12 12'")) << last.value("detail").toString().toStdString();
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
  const std::vector<QJsonObject> lines = JsonLines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[1].value("event").toString(), "failure");
  EXPECT_EQ(lines[1].value("stage").toString(), "check");
  EXPECT_EQ(lines[1].value("status").toInt(), -15);
  EXPECT_EQ(sim.BytesReceived(), 0u);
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
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  run.Signal(SIGINT);
  const ProgramRun r = run.Wait();
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  for (const std::string& port : {first.Path(), second.Path()}) {
    const std::size_t at = r.out.rfind("\n" + port + " ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.substr(at, r.out.find('\n', at + 1) - at).find("Cancelled ("), std::string::npos) << r.out;
  }
}

}  // namespace
