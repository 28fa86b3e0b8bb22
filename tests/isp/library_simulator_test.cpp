// libkv5300isp through its C API against the simulated controller on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "isp/hex_image.h"
#include "isp/kv5300isp.h"
#include "isp/model_codes.h"
#include "isp/programming_session.h"
#include "simulators/target/target_simulator.h"
#include "tests/isp/hex_fixture.h"
#include "tests/support/wait_until.h"

namespace {

using isp::ModelKV5310;
using isp::ModelKV5320;
using isp_test::HexText;
using isp_test::Pattern;
using isp_test::WriteFile;

// Collects the progress reports of the library's calls as (code, value) pairs in the order they
// arrive, so a test can compare the whole sequence at once.
struct Calls {
  std::vector<std::pair<int, int>> progress;
};

// The context pointer carries the fixture's Calls through the C interface, which has no other way
// to reach the test object. The third number is dropped, so no test here depends on it. The tests
// that pass this callback see their calls run to the end with its answer of 1.
std::int32_t Record(std::int32_t code, std::int32_t value, std::int32_t, void* context) {
  static_cast<Calls*>(context)->progress.emplace_back(code, value);
  return 1;
}

// Holds one simulated controller and drives the library through the order the tests rely on:
// StartTarget, Connect, then Erase, Program and Verify for a file. The C interface takes no
// handle, so connection, verify mode and cancel state belong to the process and have to be put
// back between tests.
class LibraryAgainstTarget : public ::testing::Test {
 protected:
  // Runs after a fatal assertion too, so a test that stops halfway leaves no open connection
  // behind. The verify mode outlives connections and runs; without the reset, a test that chose
  // compare mode would change the verify of the tests after it.
  void TearDown() override {
    Kv5300Isp_Disconnect();
    Kv5300Isp_SetVerifyMode(KV5300ISP_VERIFY_READBACK);
    sim_.Stop();
  }

  // Starts the simulator and maps COM2 onto its line.
  void StartTarget(const simulators::TargetOptions& options) {
    std::string error;
    ASSERT_TRUE(sim_.Start(options, error)) << error;
    ::setenv("KV5300_COM2", sim_.Path().c_str(), 1);
    // Clears a cancel left from before: a cancel holds over further connects until a run begins,
    // and every Connect would return -20 without this.
    Kv5300Isp_BeginRun();
    Kv5300Isp_SetOptions(1, "C:\\fmtest.fmd");
  }

  // Port 2 is the default because StartTarget maps the simulator's line there. Gives back the bare
  // status, 1 for success and a negative number for a failure; the wording of a failure comes from
  // Kv5300Isp_LastFailure.
  std::int32_t Connect(std::int32_t model, std::int32_t baud = 38400, std::int32_t port = 2) {
    std::uint32_t block[2] = {0, 0};
    return Kv5300Isp_Connect(12.0, port, baud, model, 0, 0, 0, 1, 200, 200, 0, 115200, block)->status;
  }
  // The file decides which sectors are cleared: those its data touches, each reported to Record as
  // code 1 with the sector number.
  std::int32_t Erase(const std::string& path) {
    return Kv5300Isp_Erase(-2, 0, 1, Record, &calls_, path.c_str())->status;
  }
  // Reports code 3 with the address of each chunk sent. Chunks begin at multiples of 0x1000, so
  // data at 0x800 is reported as 0x0.
  std::int32_t Program(const std::string& path) {
    return Kv5300Isp_Program(path.c_str(), 0, 0, 0, 1, 0, 0, 0, 0, 0, Record, &calls_)->status;
  }
  // Reports code 6 with the chunk address, whether the verify mode reads the flash back or relies
  // on compares made while programming.
  std::int32_t Verify(const std::string& path) { return Kv5300Isp_Verify(path.c_str(), 1, Record, &calls_)->status; }

  // Writes the data as a hex file beginning at the base address and returns its path. The same
  // name gives the same path within a process, so tests may reuse names from round to round.
  std::string File(const std::string& name, std::uint32_t base, const std::vector<std::uint8_t>& data) {
    // Tests of this program may run side by side in separate processes: files named per process.
    return WriteFile(::testing::TempDir() + "/" + std::to_string(::getpid()) + "_" + name, HexText(base, data));
  }

  // Reused by tests that loop over cases: each round stops it at the end, so that the next
  // StartTarget begins with its own options.
  simulators::TargetSimulator sim_;
  // Grows over all calls of a test until the test clears it, so an expected list normally covers
  // erase, program and verify together.
  Calls calls_;
};

// Compares the simulator's flash with the files directly after the library's own verify has
// passed, so a fault shared by program and verify would still show.
TEST_F(LibraryAgainstTarget, ProgramsThreeFilesInOneConnectionForBothModels) {
  struct Layout {
    std::int32_t model;
    std::uint32_t firmware, fonts, headers;
  };
  // The KV5320 fonts end near the top of the usable flash: 0x7B800 plus 6000 bytes is 0x7CF70,
  // below the limit of 0x7D000. Its headers lie below its fonts, so the files are not programmed
  // in ascending order of address.
  for (const Layout& l : {Layout{ModelKV5310, 0x0, 0x10000, 0x28000}, Layout{ModelKV5320, 0x0, 0x7B800, 0x58000}}) {
    SCOPED_TRACE(l.model);
    simulators::TargetOptions options;
    // The simulator has to report the part id of the model asked for, since a connect to the other
    // model ends with -5.
    options.modelCode = l.model;
    StartTarget(options);
    // Each path is kept with its start address, which later tells the firmware, at 0, from the
    // files that carry no vectors.
    const std::vector<std::pair<std::string, std::uint32_t>> files = {
        {File("fw.hex", l.firmware, Pattern(9000, 1)), l.firmware},
        {File("fonts.hex", l.fonts, Pattern(6000, 2)), l.fonts},
        {File("headers.hex", l.headers, Pattern(3000, 3)), l.headers},
    };
    ASSERT_EQ(Connect(l.model), 1) << Kv5300Isp_LastFailure()->detail;
    for (const auto& f : files) {
      ASSERT_EQ(Erase(f.first), 1) << Kv5300Isp_LastFailure()->detail;
      ASSERT_EQ(Program(f.first), 1) << Kv5300Isp_LastFailure()->detail;
      ASSERT_EQ(Verify(f.first), 1) << Kv5300Isp_LastFailure()->detail;
    }
    Kv5300Isp_Disconnect();

    const std::vector<std::uint8_t> flash = sim_.Flash();
    for (const auto& f : files) {
      isp::HexImage image;
      // The expected bytes come from reading the file again, with 0x7D000 as the upper limit for
      // its addresses.
      ASSERT_EQ(isp::ReadHexFile(f.first, 0x7D000, image).error, isp::HexError::None);
      // Programming puts a checksum into the vectors, so the flash differs from the file in that
      // word. The expected image needs the same change before it is compared.
      if (f.second == 0) isp::FixVectorChecksum(image);
      for (std::uint32_t a = image.Lowest(); a < image.End(); ++a) {
        // Addresses between the lowest and the highest that the file leaves out have no expected
        // value and are passed over.
        if (image.Given(a)) {
          ASSERT_EQ(flash[a], image.At(a)) << f.first << " at 0x" << std::hex << a;
        }
      }
    }
    // Adds the first eight 32-bit words, 0x0 to 0x1F, low byte first. Unsigned addition wraps at
    // 2^32, and the checksum word is chosen so that the total comes out as exactly 0.
    std::uint32_t vectorSum = 0;
    for (std::uint32_t a = 0; a < 0x20; a += 4) {
      // The top byte is widened to unsigned before the shift, because a byte of 0x80 or more
      // shifted by 24 would not fit a signed int.
      vectorSum += flash[a] | flash[a + 1] << 8 | flash[a + 2] << 16 | std::uint32_t{flash[a + 3]} << 24;
    }
    EXPECT_EQ(vectorSum, 0u) << "the vector word makes the code valid";
    sim_.Stop();
  }
}

// Two files of one connection in one sector: the second file's erase clears the first file's bytes
// there, and its program writes them again beside its own and its verify checks them, whichever way
// it verifies. Sectors that the second file does not touch are neither erased nor written again.
TEST_F(LibraryAgainstTarget, FilesSharingASectorBothLand) {
  // Places two files in one flash and says which progress the second one must cause; the first
  // file's progress is not compared.
  struct Layout {
    const char* name;
    std::uint32_t firmwareAt, firmwareSize, fontsAt, fontsSize;
    std::vector<std::pair<int, int>> fontsProgress;
  };
  // In the first layout the firmware fills 0x0-0x7FF and the fonts 0x800-0x8FF, so the fonts cost
  // sector 0 and the chunk at 0x0. In the second the firmware ends at 0x17FF and the fonts start
  // at 0x1800: sector 1 and the chunk at 0x1000 are repeated, and sector 0 must not appear.
  const Layout layouts[] = {
      {"sector 0 shared, one window", 0x0, 0x800, 0x800, 0x100, {{1, 0}, {3, 0x0}, {6, 0x0}}},
      {"sector 1 shared, sector 0 the firmware's alone",
       0x0,
       0x1800,
       0x1800,
       0x100,
       {{1, 1}, {3, 0x1000}, {6, 0x1000}}},
  };
  for (const std::int32_t mode : {KV5300ISP_VERIFY_READBACK, KV5300ISP_VERIFY_COMPARE}) {
    for (const Layout& l : layouts) {
      SCOPED_TRACE(std::string(l.name) + (mode == KV5300ISP_VERIFY_COMPARE ? ", compare" : ", read-back"));
      // Set before the connect, so that the copies of this connection are already made under the
      // chosen mode.
      ASSERT_EQ(Kv5300Isp_SetVerifyMode(mode), 1);
      StartTarget({});
      // Old contents that differ from both files make a sector that was not erased, or bytes that
      // were not written again, visible in the comparison.
      sim_.SetFlash(Pattern(0x80000, 30));  // an earlier program everywhere
      const std::string firmware = File("shared_fw.hex", l.firmwareAt, Pattern(l.firmwareSize, 31));
      const std::string fonts = File("shared_fonts.hex", l.fontsAt, Pattern(l.fontsSize, 32));
      ASSERT_EQ(Connect(ModelKV5320), 1) << Kv5300Isp_LastFailure()->detail;
      for (const std::string& path : {firmware, fonts}) {
        // Emptied before each file, so that after the loop only the fonts' progress is left to
        // compare.
        calls_.progress.clear();
        ASSERT_EQ(Erase(path), 1) << Kv5300Isp_LastFailure()->detail;
        ASSERT_EQ(Program(path), 1) << Kv5300Isp_LastFailure()->detail;
        ASSERT_EQ(Verify(path), 1) << Kv5300Isp_LastFailure()->detail;
      }
      EXPECT_EQ(calls_.progress, l.fontsProgress);
      Kv5300Isp_Disconnect();

      const std::vector<std::uint8_t> flash = sim_.Flash();
      isp::HexImage image;
      ASSERT_EQ(isp::ReadHexFile(firmware, 0x7D000, image).error, isp::HexError::None);
      isp::FixVectorChecksum(image);
      // Covers the whole firmware, including the part that the second erase cleared: in the second
      // layout 0x1000-0x17FF must have been written twice.
      for (std::uint32_t a = 0; a < l.firmwareSize; ++a) {
        ASSERT_EQ(flash[a], image.At(a)) << "firmware at 0x" << std::hex << a;
      }
      const std::vector<std::uint8_t> fontBytes = Pattern(l.fontsSize, 32);
      EXPECT_TRUE(std::equal(fontBytes.begin(), fontBytes.end(), flash.begin() + l.fontsAt));
      sim_.Stop();
    }
  }
}

// Fixes the order and meaning of the reports: first every sector erased, then every chunk written,
// then every chunk verified.
TEST_F(LibraryAgainstTarget, ReportsSectorsThenChunkAddresses) {
  StartTarget({});
  // The data runs from 0x7000 to 0x87FF and so crosses the boundary at 0x8000, which gives two
  // sectors and two chunks.
  const std::string path = File("two.hex", 0x7000, Pattern(0x1800, 4));  // sectors 7 and 8
  ASSERT_EQ(Connect(ModelKV5320), 1);
  ASSERT_EQ(Erase(path), 1);
  ASSERT_EQ(Program(path), 1);
  ASSERT_EQ(Verify(path), 1);
  const std::vector<std::pair<int, int>> expected = {{1, 7},      {1, 8},      {3, 0x7000},
                                                     {3, 0x8000}, {6, 0x7000}, {6, 0x8000}};
  EXPECT_EQ(calls_.progress, expected);
}

// Guards against an erase or a copy that reaches too far, by filling the whole flash first and
// comparing every byte outside the file's sector afterwards.
TEST_F(LibraryAgainstTarget, AFileInSector12LeavesEveryOtherSectorAsItWas) {
  simulators::TargetOptions options;
  options.modelCode = ModelKV5310;
  StartTarget(options);
  std::vector<std::uint8_t> before = Pattern(0x40000, 9);
  sim_.SetFlash(before);
  const std::string path = File("logo.hex", 0x28100, Pattern(700, 5));
  ASSERT_EQ(Connect(ModelKV5310), 1);
  ASSERT_EQ(Erase(path), 1);
  ASSERT_EQ(Program(path), 1);
  ASSERT_EQ(Verify(path), 1);
  const std::vector<std::uint8_t> after = sim_.Flash();
  for (std::uint32_t a = 0; a < 0x40000; ++a) {
    // Sector 12 is 32 KB long, 0x28000 to 0x2FFFF, unlike the 4 KB sectors at the bottom of the
    // flash. Erasing it clears all of it, although the file needs 700 bytes.
    if (a >= 0x28000 && a < 0x30000) continue;
    ASSERT_EQ(after[a], before[a]) << "changed outside sector 12 at 0x" << std::hex << a;
  }
  // This address is in the sector but 0x100 bytes in front of the file's first byte, so it must
  // hold the erased value and not the earlier contents.
  EXPECT_EQ(after[0x28000], 0xFF) << "sector 12 was erased";
  EXPECT_EQ(after[0x28100], Pattern(700, 5)[0]);
}

// A resend is settled inside the library: the caller sees the same status of 1 as on a clean line.
TEST_F(LibraryAgainstTarget, SurvivesResendInBothDirections) {
  simulators::TargetOptions options;
  options.resendOnce = true;
  StartTarget(options);
  const std::string path = File("fw.hex", 0x1000, Pattern(2000, 6));
  ASSERT_EQ(Connect(ModelKV5320), 1);
  EXPECT_EQ(Erase(path), 1);
  EXPECT_EQ(Program(path), 1) << Kv5300Isp_LastFailure()->detail;
  EXPECT_EQ(Verify(path), 1) << Kv5300Isp_LastFailure()->detail;
}

// Runs every case through the same chain of calls and checks both where it stopped and with which
// status, since one status can come from different stages: -18 occurs while connecting, erasing
// and verifying.
TEST_F(LibraryAgainstTarget, EachFailureHasItsStatus) {
  enum Stage { Connecting, Erasing, Programming, Verifying };
  // One way to fail: how the target behaves, what is passed to Connect, which file is used, and
  // the call expected to fail.
  struct Case {
    const char* name;
    simulators::TargetOptions options;
    std::int32_t model;
    std::int32_t baud;
    std::int32_t port;
    std::string file;  // "" for a good two-chunk file
    Stage stage;
    std::int32_t status;
  };
  // Turns a change into a full set of options starting from the defaults, so that a table row
  // names just what differs.
  auto with = [](auto change) {
    simulators::TargetOptions o;
    change(o);
    return o;
  };
  const std::string dir = ::testing::TempDir() + "/" + std::to_string(::getpid());
  // The first record's bytes 01, 00, 00, 00, 11 and EF add up to 0x101. A valid record's low byte
  // is 00, which would need EE at the end.
  const std::string badChecksum = WriteFile(dir + "_bad.hex", ":0100000011EF\r\n:00000001FF\r\n");
  // 0x40000 is the first address beyond the KV5310's flash, so the file itself is well formed and
  // fails for that model's size.
  const std::string outside = File("outside.hex", 0x40000, Pattern(16, 1));
  // Ports 3 and 5 fail differently: 5 is refused as a number with -5, while 3 is accepted and
  // fails with -2 because the path mapped to it below does not exist.
  const Case cases[] = {
      {"no sync", with([](auto& o) { o.noSync = true; }), ModelKV5320, 38400, 2, "", Connecting, -3},
      {"unknown model", {}, 1999, 38400, 2, "", Connecting, -5},
      {"baud", {}, ModelKV5320, 14400, 2, "", Connecting, -5},
      {"port 5", {}, ModelKV5320, 38400, 5, "", Connecting, -5},
      {"part id of the other model", {}, ModelKV5310, 38400, 2, "", Connecting, -5},
      {"port cannot be opened", {}, ModelKV5320, 38400, 3, "", Connecting, -2},
      {"refused unlock", with([](auto& o) { o.refuse = "U"; }), ModelKV5320, 38400, 2, "", Connecting, -18},
      {"unopenable file", {}, ModelKV5320, 38400, 2, dir + "_missing.hex", Erasing, -15},
      {"bad record checksum", {}, ModelKV5320, 38400, 2, badChecksum, Erasing, -11},
      {"data outside the flash", with([](auto& o) { o.modelCode = ModelKV5310; }), ModelKV5310, 38400, 2, outside,
       Erasing, -5},
      {"refused erase", with([](auto& o) { o.refuse = "E"; }), ModelKV5320, 38400, 2, "", Erasing, -18},
      {"refused copy", with([](auto& o) { o.refuse = "C"; }), ModelKV5320, 38400, 2, "", Programming, -10},
      // A, J, U to connect; P, E to erase; W, P, C for the first chunk: the next W meets a dead line.
      {"hang-up mid-program", with([](auto& o) { o.hangupAfter = 8; }), ModelKV5320, 38400, 2, "", Programming, -7},
      {"refused read", with([](auto& o) { o.refuse = "R"; }), ModelKV5320, 38400, 2, "", Verifying, -18},
      {"corrupt read-back", with([](auto& o) { o.corruptReadback = true; }), ModelKV5320, 38400, 2, "", Verifying, -17},
  };
  ::setenv("KV5300_COM3", (dir + "_no-such-port").c_str(), 1);
  // Runs from 0x2000 to 0x3387 and so needs two chunks; the hang-up case depends on the second
  // one, as its line dies after the first chunk's copy.
  const std::string good = File("good.hex", 0x2000, Pattern(5000, 8));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartTarget(c.options);
    const std::string path = c.file.empty() ? good : c.file;
    std::int32_t status = Connect(c.model, c.baud, c.port);
    // Moved on just before each call and left alone once a call fails, so at the end it names the
    // call that produced the status.
    Stage stage = Connecting;
    if (status == 1) {
      stage = Erasing;
      status = Erase(path);
    }
    if (status == 1) {
      stage = Programming;
      status = Program(path);
    }
    if (status == 1) {
      stage = Verifying;
      status = Verify(path);
    }
    EXPECT_EQ(stage, c.stage);
    EXPECT_EQ(status, c.status) << Kv5300Isp_LastFailure()->detail;
    EXPECT_NE(Kv5300Isp_LastFailure()->detail[0], '\0') << "a failure says what failed";
    Kv5300Isp_Disconnect();
    sim_.Stop();
  }
}

// Checks the wording as well as the status: the detail gives the part id the controller reported,
// not that of the model asked for.
TEST_F(LibraryAgainstTarget, AWrongModelIsNamed) {
  StartTarget({});  // a KV5320
  EXPECT_EQ(Connect(ModelKV5310), -5);
  EXPECT_STREQ(Kv5300Isp_LastFailure()->detail, "the controller is a KV5320, not a KV5310 (part id 196389)");
}

// Separates a target that says nothing, where the call has to wait out its time limit, from one
// that answers with rubbish, where waiting would gain nothing. Both give the same status for the
// same command, apart from the time taken.
TEST_F(LibraryAgainstTarget, SilenceAndNoiseEndInTheTablesStatus) {
  enum Stage { Connecting, Erasing, Programming, Verifying };
  struct Case {
    const char* name;
    // The command letters at which the simulator keeps silent or sends noise; other commands are
    // answered normally, so the earlier stages succeed.
    std::string silentOn, garbageOn;
    Stage stage;
    std::int32_t status;
    int timeoutMs;  // how long the failing call waits for silence
  };
  // Erasing gets 5000 ms, the other commands 1000 ms. A silent part id is waited for once: three
  // waits would take 3000 ms and break the upper bound of 1900 ms.
  const Case cases[] = {
      {"silent part id", "J", "", Connecting, -3, 1000},        {"silent erase", "E", "", Erasing, -7, 5000},
      {"silent copy", "C", "", Programming, -7, 1000},          {"silent read", "R", "", Verifying, -2, 1000},
      {"noise for the part id", "", "J", Connecting, -3, 0},    {"noise for the erase", "", "E", Erasing, -7, 0},
      {"noise for the RAM write", "", "W", Programming, -7, 0}, {"noise for the read", "", "R", Verifying, -2, 0},
  };
  // Small enough for one sector and one chunk, so the failing command is met the first time it is
  // sent.
  const std::string path = File("small.hex", 0x3000, Pattern(600, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simulators::TargetOptions options;
    options.silentOn = c.silentOn;
    options.garbageOn = c.garbageOn;
    StartTarget(options);
    Stage stage = Connecting;
    auto began = std::chrono::steady_clock::now();
    std::int32_t status = Connect(ModelKV5320);
    // Does nothing once a call has failed, and restarts the clock before each call it makes. The
    // time measured at the end is therefore that of the failing call alone.
    auto step = [&](Stage next, auto call) {
      if (status != 1) return;
      stage = next;
      began = std::chrono::steady_clock::now();
      status = call();
    };
    step(Erasing, [&] { return Erase(path); });
    step(Programming, [&] { return Program(path); });
    step(Verifying, [&] { return Verify(path); });
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    EXPECT_EQ(stage, c.stage);
    EXPECT_EQ(status, c.status) << Kv5300Isp_LastFailure()->detail;
    if (c.timeoutMs > 0) {
      EXPECT_GE(waited.count(), c.timeoutMs) << "silence is waited out";
      // The 900 ms allow for the exchanges before the silent one and for a busy machine, and still
      // stay under a second full wait of 1000 ms.
      EXPECT_LT(waited.count(), c.timeoutMs + 900) << "and no longer";
    } else {
      // A connect meeting noise tries twice more on a port opened again, each time after 200 ms of quiet.
      EXPECT_LT(waited.count(), c.stage == Connecting ? 900 + 2 * 200 : 900) << "noise fails at once";
    }
    Kv5300Isp_Disconnect();
    sim_.Stop();
  }
}

// The delay of 400 ms is below the 1000 ms limit for a single answer, although the delays together
// exceed it: the limit applies to each answer and not to a whole call.
TEST_F(LibraryAgainstTarget, SlowAnswersWithinTheTimeOutSucceed) {
  simulators::TargetOptions options;
  options.answerDelayMs = 400;
  StartTarget(options);
  const std::string path = File("small.hex", 0x3000, Pattern(600, 3));
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(Connect(ModelKV5320), 1) << Kv5300Isp_LastFailure()->detail;
  EXPECT_EQ(Erase(path), 1) << Kv5300Isp_LastFailure()->detail;
  EXPECT_EQ(Program(path), 1) << Kv5300Isp_LastFailure()->detail;
  EXPECT_EQ(Verify(path), 1) << Kv5300Isp_LastFailure()->detail;
  // A, J, U, P, E, W, its block, P, C, R, its block: each answer 400 ms late.
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(11 * 400));
}

TEST_F(LibraryAgainstTarget, HigherBaudRatesProgramAndVerify) {
  for (std::int32_t baud : {57600, 115200, 230400}) {
    SCOPED_TRACE(baud);
    simulators::TargetOptions options;
    // The simulator is told the same rate as the connect, so both ends agree on the speed under
    // test.
    options.baud = static_cast<std::uint32_t>(baud);
    StartTarget(options);
    // Starts at 0x1F00 and ends at 0x21BB, across the boundary at 0x2000, so that even this short
    // file takes two sectors and two chunks.
    const std::string path = File("fast.hex", 0x1F00, Pattern(700, 5));
    ASSERT_EQ(Connect(ModelKV5320, baud), 1) << Kv5300Isp_LastFailure()->detail;
    EXPECT_EQ(Erase(path), 1) << Kv5300Isp_LastFailure()->detail;
    EXPECT_EQ(Program(path), 1) << Kv5300Isp_LastFailure()->detail;
    EXPECT_EQ(Verify(path), 1) << Kv5300Isp_LastFailure()->detail;
    Kv5300Isp_Disconnect();
    sim_.Stop();
  }
}

// In compare mode the checking is done during Program, and Verify merely confirms it. That
// knowledge belongs to one connection, which the second half of the test shows.
TEST_F(LibraryAgainstTarget, CompareModeChecksEachCopyAndReadsNothingBack) {
  ASSERT_EQ(Kv5300Isp_SetVerifyMode(KV5300ISP_VERIFY_COMPARE), 1);
  StartTarget({});
  // Covers the remapped vectors, which a compare must leave out.
  const std::string path = File("fw.hex", 0x0, Pattern(5000, 7));
  ASSERT_EQ(Connect(ModelKV5320), 1);
  ASSERT_EQ(Erase(path), 1) << Kv5300Isp_LastFailure()->detail;
  ASSERT_EQ(Program(path), 1) << Kv5300Isp_LastFailure()->detail;
  std::uint64_t writtenBefore = 0, readBefore = 0, written = 0, read = 0;
  // Taken right before Verify, so that the equality below speaks of that call alone and not of the
  // traffic for connect, erase and program.
  Kv5300Isp_LineCounts(&writtenBefore, &readBefore);
  ASSERT_EQ(Verify(path), 1) << Kv5300Isp_LastFailure()->detail;
  Kv5300Isp_LineCounts(&written, &read);
  EXPECT_EQ(written, writtenBefore) << "nothing read back";
  EXPECT_EQ(read, readBefore);
  // The code 6 reports still come although nothing crosses the line, so a caller's progress
  // display works alike in both modes.
  const std::vector<std::pair<int, int>> expected = {{1, 0}, {1, 1}, {3, 0x0}, {3, 0x1000}, {6, 0x0}, {6, 0x1000}};
  EXPECT_EQ(calls_.progress, expected);
  const std::vector<std::uint8_t> flash = sim_.Flash();
  // The last byte of the file, as 5000 is 0x1388. It lies in the second chunk, far from the
  // vectors that programming alters.
  EXPECT_EQ(flash[0x1387], Pattern(5000, 7)[0x1387]);

  // A file that this connection did not program and compare is read back after all.
  Kv5300Isp_Disconnect();
  ASSERT_EQ(Connect(ModelKV5320), 1);
  EXPECT_EQ(Verify(path), 1) << Kv5300Isp_LastFailure()->detail;
  Kv5300Isp_LineCounts(&written, &read);
  EXPECT_GT(read, 5000u) << "read back";
}

// The mode decides which call notices the same damage: with compare Program fails with -10, with
// read-back Program succeeds and Verify fails with -17.
TEST_F(LibraryAgainstTarget, AWrongByteInACopyFailsEitherCheck) {
  struct Case {
    std::int32_t mode;
    // The verify status of the compare case is not looked at, because Verify is not called after a
    // failed Program.
    std::int32_t programStatus, verifyStatus;
    const char* detail;
  };
  const Case cases[] = {
      {KV5300ISP_VERIFY_COMPARE, -10, 0, "flash at 0x2000 differs from the data copied there"},
      {KV5300ISP_VERIFY_READBACK, 1, -17, "read-back at 0x2000"},
  };
  const std::string path = File("two.hex", 0x2000, Pattern(5000, 8));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(Kv5300Isp_SetVerifyMode(c.mode), 1);
    simulators::TargetOptions options;
    options.corruptCopy = true;
    StartTarget(options);
    ASSERT_EQ(Connect(ModelKV5320), 1);
    ASSERT_EQ(Erase(path), 1);
    EXPECT_EQ(Program(path), c.programStatus);
    if (c.programStatus == 1) {
      EXPECT_EQ(Verify(path), c.verifyStatus);
    }
    EXPECT_NE(std::string(Kv5300Isp_LastFailure()->detail).find(c.detail), std::string::npos)
        << Kv5300Isp_LastFailure()->detail;
    Kv5300Isp_Disconnect();
    sim_.Stop();
  }
  // A mode that does not exist is refused with a status and not taken as one of the two.
  EXPECT_EQ(Kv5300Isp_SetVerifyMode(7), -5);
}

// A chunk made up of 0xFF may be left out of programming when this connection has erased its
// sector, because the flash then reads 0xFF there already.
TEST_F(LibraryAgainstTarget, ChunksThatErasedFlashAlreadyHoldsAreNotSent) {
  StartTarget({});
  // Old contents everywhere, so that a chunk left out without a real erase would show as wrong
  // bytes.
  sim_.SetFlash(Pattern(0x80000, 11));
  // Sector 1 (0x1000-0x1FFF): data, then 0x1800 bytes of explicit 0xFF reaching into sector 2.
  std::vector<std::uint8_t> data = Pattern(0x800, 12);
  // The file now covers 0x1000-0x2FFF. The chunk at 0x1000 is half data and has to be sent; the
  // one at 0x2000 is 0xFF throughout and is the one that may be skipped.
  data.resize(0x2000, 0xFF);
  const std::string path = File("padded.hex", 0x1000, data);
  ASSERT_EQ(Connect(ModelKV5320), 1);
  // Without an erase on this connection nothing is taken for granted: every chunk goes.
  ASSERT_EQ(Program(path), 1) << Kv5300Isp_LastFailure()->detail;
  // The extra parentheses keep the commas of the type and the braces from being read as separators
  // of the macro's arguments.
  EXPECT_EQ(calls_.progress, (std::vector<std::pair<int, int>>{{3, 0x1000}, {3, 0x2000}}));
  calls_.progress.clear();
  ASSERT_EQ(Erase(path), 1);
  ASSERT_EQ(Program(path), 1) << Kv5300Isp_LastFailure()->detail;
  ASSERT_EQ(Verify(path), 1) << Kv5300Isp_LastFailure()->detail;
  // Code 3 appears for 0x1000 alone, while code 6 appears for both chunks: leaving a chunk unsent
  // does not excuse it from the check.
  const std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 2}, {3, 0x1000}, {6, 0x1000}, {6, 0x2000}};
  EXPECT_EQ(calls_.progress, expected) << "the all-0xFF chunk of sector 2 is left to the erase, and read back";
  const std::vector<std::uint8_t> flash = sim_.Flash();
  EXPECT_EQ(flash[0x2000], 0xFF);
  EXPECT_EQ(flash[0x2FFF], 0xFF);
  EXPECT_EQ(flash[0x3000], Pattern(0x80000, 11)[0x3000]) << "sector 3 untouched";
}

// The file exists and is valid, so the missing connection is the sole reason for the -7 from each
// call.
TEST_F(LibraryAgainstTarget, CallsWithoutAConnectionAreRefused) {
  const std::string path = File("fw.hex", 0x0, Pattern(64, 1));
  Kv5300Isp_BeginRun();
  Kv5300Isp_Disconnect();
  EXPECT_EQ(Erase(path), -7);
  EXPECT_EQ(Program(path), -7);
  EXPECT_EQ(Verify(path), -7);
}

TEST_F(LibraryAgainstTarget, CancelFromAnotherThreadEndsTheCallInProgress) {
  // While the connect still tries to synchronise.
  simulators::TargetOptions silent;
  // A target that does not synchronise keeps the connect trying, which leaves time for the cancel
  // to arrive during the call.
  silent.noSync = true;
  StartTarget(silent);
  std::thread canceller([this] {
    // Once the connect's first synchronisation bytes have reached the target.
    EXPECT_TRUE(testing_support::WaitUntil([this] { return sim_.BytesReceived() > 0; }));
    Kv5300Isp_Cancel();
  });
  // The connect blocks this thread while the other one cancels; -20 sets the cancel apart from the
  // -3 of a target that stays silent.
  EXPECT_EQ(Connect(ModelKV5320), -20);
  canceller.join();
  EXPECT_EQ(Connect(ModelKV5320), -20) << "a cancel holds until the next run begins";
  sim_.Stop();

  // While a chunk crawls over a slow line.
  simulators::TargetOptions slow;
  // The low rate stretches the programming: 8192 bytes take several seconds, so the cancel falls
  // inside the call and not after it.
  slow.baud = 9600;
  StartTarget(slow);
  const std::string path = File("big.hex", 0x0, Pattern(8192, 2));
  ASSERT_EQ(Connect(ModelKV5320), 1);
  ASSERT_EQ(Erase(path), 1);
  std::uint64_t beforeProgram = 0;
  // The baseline leaves out what connect and erase have sent, so the other thread reacts to
  // Program's own bytes. Either counter may be passed as null.
  Kv5300Isp_LineCounts(&beforeProgram, nullptr);
  std::thread later([beforeProgram] {
    // Once the first chunk is on its way, at 9600 baud the rest takes seconds.
    EXPECT_TRUE(testing_support::WaitUntil([beforeProgram] {
      std::uint64_t written = 0;
      Kv5300Isp_LineCounts(&written, nullptr);
      return written > beforeProgram + 64;
    }));
    Kv5300Isp_Cancel();
  });
  EXPECT_EQ(Program(path), -20);
  later.join();
  // Ends the cancelled state, without which the connect below would return -20 again.
  Kv5300Isp_BeginRun();

  // The cancel left the controller inside a W exchange; the next run still finds it.
  Kv5300Isp_Disconnect();
  EXPECT_EQ(Connect(ModelKV5320), 1) << Kv5300Isp_LastFailure()->detail;
}

TEST_F(LibraryAgainstTarget, APortPathNamedThroughTheLibraryTakesThePlaceOfTheMapping) {
  StartTarget({});
  ::setenv("KV5300_COM4", "/nonexistent/kv5300-com4", 1);
  // The environment names a path for COM4 that does not exist, so the connect below can succeed
  // only through the path given here.
  ASSERT_EQ(Kv5300Isp_SetPortPath(4, sim_.Path().c_str()), 1);
  EXPECT_EQ(Connect(ModelKV5320, 38400, 4), 1) << Kv5300Isp_LastFailure()->detail;
  Kv5300Isp_Disconnect();
  // Given back: COM4 is the environment's again.
  ASSERT_EQ(Kv5300Isp_SetPortPath(4, ""), 1);
  EXPECT_EQ(Connect(ModelKV5320, 38400, 4), -2);
  // The path in the detail proves that the environment's mapping was used again, and not merely
  // that some open failed.
  EXPECT_NE(std::string(Kv5300Isp_LastFailure()->detail).find("/nonexistent/kv5300-com4"), std::string::npos)
      << Kv5300Isp_LastFailure()->detail;
  ::unsetenv("KV5300_COM4");

  // Port numbers 0 and 5 and a path of 1000 characters are refused with -5 at once, before any
  // connect tries them.
  EXPECT_EQ(Kv5300Isp_SetPortPath(0, sim_.Path().c_str()), -5);
  EXPECT_EQ(Kv5300Isp_SetPortPath(5, sim_.Path().c_str()), -5);
  EXPECT_EQ(Kv5300Isp_SetPortPath(4, std::string(1000, 'p').c_str()), -5);
}

// A controller that an earlier session left in command mode does not answer '?' in the usual way.
// The connect has to recognise it, with echo on or off and even with half a command already in its
// input.
TEST_F(LibraryAgainstTarget, AControllerLeftInCommandModeIsFoundAndProgrammed) {
  struct Case {
    const char* name;
    bool echoOff;
    std::string pending;  // part of a line that an earlier session left
  };
  // The pending texts have no line end, so the first bytes of the new connect meet a command that
  // was begun but not finished.
  const Case cases[] = {
      {"echo on", false, ""},
      {"echo off", true, ""},
      {"echo off, a line cut short", true, "P 3"},
      {"echo on, a line cut short", false, "W 1073742336"},
  };
  const std::string path = File("fw.hex", 0x0, Pattern(5000, 7));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simulators::TargetOptions options;
    options.startInCommandMode = true;
    options.startEchoOff = c.echoOff;
    options.startPendingLine = c.pending;
    StartTarget(options);
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(Connect(ModelKV5320), 1) << Kv5300Isp_LastFailure()->detail;
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(2000))
        << "found well before the 25 tries of '?' run out";
    ASSERT_EQ(Erase(path), 1) << Kv5300Isp_LastFailure()->detail;
    ASSERT_EQ(Program(path), 1) << Kv5300Isp_LastFailure()->detail;
    ASSERT_EQ(Verify(path), 1) << Kv5300Isp_LastFailure()->detail;
    // The first byte of the second chunk, clear of the vectors that programming changes.
    EXPECT_EQ(sim_.Flash()[0x1000], Pattern(5000, 7)[0x1000]);
    Kv5300Isp_Disconnect();
    sim_.Stop();
  }

  // A controller that stays synchronised, as a real one does, is found again by the next run,
  // with echo off as the first run left it.
  simulators::TargetOptions real;
  real.staySynchronised = true;
  StartTarget(real);
  // The simulator keeps running between the two rounds, so the second connect meets exactly the
  // state that the first run left.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(Connect(ModelKV5320), 1) << Kv5300Isp_LastFailure()->detail;
    ASSERT_EQ(Erase(path), 1) << Kv5300Isp_LastFailure()->detail;
    ASSERT_EQ(Program(path), 1) << Kv5300Isp_LastFailure()->detail;
    Kv5300Isp_Disconnect();
  }
}

// Noise may be a passing fault, so the connect is repeated before it gives up. The detail must
// keep both what was received and how often it was tried: the first try and two more make the 3.
TEST_F(LibraryAgainstTarget, NoiseFailsTheConnectAfterTheRetries) {
  struct Case {
    const char* name;
    simulators::TargetOptions options;
    const char* noise;  // what the detail quotes
  };
  simulators::TargetOptions sync, partId;
  sync.garbageSync = true;
  partId.garbageOn = "J";
  const Case cases[] = {
      {"noise for '?'", sync, "instead of \"Synchronized\""},
      {"noise for the part id", partId, "to 'J' is not a return code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartTarget(c.options);
    // Read before the connect, to show afterwards that the tries really reached the target.
    std::uint64_t before = sim_.BytesReceived();
    EXPECT_EQ(Connect(ModelKV5320), -3);
    const std::string detail = Kv5300Isp_LastFailure()->detail;
    EXPECT_NE(detail.find(c.noise), std::string::npos) << detail;
    EXPECT_NE(detail.find("3 times, with " + sim_.Path() + " opened again each time"), std::string::npos) << detail;
    EXPECT_GT(sim_.BytesReceived(), before);
    sim_.Stop();
  }
}

// Covers the three sources of an answer: no connection, a first request over the line, and a
// repeated one that is served without traffic.
TEST_F(LibraryAgainstTarget, TargetInfoNamesThePartAndTheBootloaderVersion) {
  // The starting values are ones a successful call would replace, which makes an unwanted or a
  // missing write visible.
  std::int32_t part = 0, major = -1, minor = -1;
  Kv5300Isp_BeginRun();
  EXPECT_EQ(Kv5300Isp_TargetInfo(&part, &major, &minor)->status, -7) << "not connected";
  EXPECT_EQ(part, 0) << "nothing written on a failure";

  StartTarget({});
  ASSERT_EQ(Connect(ModelKV5320), 1);
  std::uint64_t afterFirst = 0, afterSecond = 0;
  ASSERT_EQ(Kv5300Isp_TargetInfo(&part, &major, &minor)->status, 1) << Kv5300Isp_LastFailure()->detail;
  EXPECT_EQ(part, 196389);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 12);
  Kv5300Isp_LineCounts(&afterFirst, nullptr);
  // Null is accepted for values the caller does not want. The count of bytes sent stays the same,
  // so this answer comes from what the first call learned.
  EXPECT_EQ(Kv5300Isp_TargetInfo(nullptr, nullptr, &minor)->status, 1);
  Kv5300Isp_LineCounts(&afterSecond, nullptr);
  EXPECT_EQ(afterSecond, afterFirst) << "the version is asked for once a connection";
  Kv5300Isp_Disconnect();
  sim_.Stop();

  simulators::TargetOptions refusing;
  // The connect still succeeds with 'K' refused, which shows that the version is asked for by
  // TargetInfo and not while connecting.
  refusing.refuse = "K";
  StartTarget(refusing);
  ASSERT_EQ(Connect(ModelKV5320), 1);
  EXPECT_EQ(Kv5300Isp_TargetInfo(&part, &major, &minor)->status, -18);
  EXPECT_NE(std::string(Kv5300Isp_LastFailure()->detail).find("'K'"), std::string::npos);
}

// A probe asks whether anything is there, without starting a run. It therefore has its own status
// values and must leave the controller and the last failure as they were.
TEST_F(LibraryAgainstTarget, AProbeTellsAnsweringSilentAndMissingPorts) {
  struct Case {
    const char* name;
    simulators::TargetOptions options;
    std::int32_t status;
  };
  simulators::TargetOptions commandMode, silent, noisy;
  commandMode.startInCommandMode = true;
  commandMode.startEchoOff = true;
  silent.noSync = true;
  noisy.garbageSync = true;
  // Noise counts as answering, since a probe needs a sign of life and not a correct reply; a
  // connect to the same target would fail.
  const Case cases[] = {
      {"waiting for '?'", {}, KV5300ISP_PROBE_ANSWERING},
      {"in command mode", commandMode, KV5300ISP_PROBE_ANSWERING},
      {"noise", noisy, KV5300ISP_PROBE_ANSWERING},
      {"silent", silent, KV5300ISP_PROBE_SILENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartTarget(c.options);
    const auto began = std::chrono::steady_clock::now();
    const Kv5300IspResult* probe = Kv5300Isp_Probe(2, 38400);
    EXPECT_EQ(probe->status, c.status) << probe->detail;
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1500)) << "a probe is brief";
    // The probe's outcome is read from its own result. The last failure keeps the 1 it has after
    // BeginRun, even when the probe found silence.
    EXPECT_EQ(Kv5300Isp_LastFailure()->status, 1) << "a probe is no failure of a run";
    sim_.Stop();
  }

  // A probe changes nothing: a controller it found waiting for '?' (one that stays synchronised, as a
  // real one does) still synchronises at the first try of the next connect.
  simulators::TargetOptions real;
  real.staySynchronised = true;
  StartTarget(real);
  ASSERT_EQ(Kv5300Isp_Probe(2, 38400)->status, KV5300ISP_PROBE_ANSWERING);
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(Connect(ModelKV5320), 1) << Kv5300Isp_LastFailure()->detail;
  // A controller disturbed by the probe would need further tries, and the time limit is tight
  // enough to reveal them.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(250));
  // Its port held by the run: cannot be opened.
  EXPECT_EQ(Kv5300Isp_Probe(2, 38400)->status, -2);
  Kv5300Isp_Disconnect();
  EXPECT_EQ(Kv5300Isp_Probe(2, 38400)->status, KV5300ISP_PROBE_ANSWERING) << "in command mode after the run";

  ::setenv("KV5300_COM3", "/nonexistent/kv5300-com3", 1);
  const Kv5300IspResult* missing = Kv5300Isp_Probe(3, 38400);
  EXPECT_EQ(missing->status, KV5300ISP_PROBE_NO_PORT);
  EXPECT_NE(std::string(missing->detail).find("/nonexistent/kv5300-com3"), std::string::npos) << missing->detail;
  ::unsetenv("KV5300_COM3");
  // A port number or baud rate outside the supported ones is refused with -5, just as Connect
  // refuses it.
  EXPECT_EQ(Kv5300Isp_Probe(5, 38400)->status, -5);
  EXPECT_EQ(Kv5300Isp_Probe(2, 14400)->status, -5);
  Kv5300Isp_Cancel();
  // A cancel stops probes as well as runs, so a caller that polls has to begin a new run before it
  // probes again.
  EXPECT_EQ(Kv5300Isp_Probe(2, 38400)->status, -20);
  // TearDown does not clear a cancel, so the test does it itself.
  Kv5300Isp_BeginRun();
}

// Plays a production line: wait for a unit, program it, wait until it is gone, and go on to the
// next. Probing is what tells the loop that a unit has come or left.
TEST_F(LibraryAgainstTarget, UnitsOneAfterAnotherEachBlankAfterTheGap) {
  simulators::TargetOptions options;
  options.units = 3;
  options.gapMs = 300;
  options.unplugAfterMs = 400;
  options.staySynchronised = true;
  StartTarget(options);
  const std::string path = File("unit.hex", 0x2000, Pattern(3000, 5));
  auto probe = [] { return Kv5300Isp_Probe(2, 38400)->status; };
  // Holds no real time until the first run has ended, which is why the gap is checked from the
  // second unit on.
  std::chrono::steady_clock::time_point lastRunEnded{};
  for (int unit = 1; unit <= 3; ++unit) {
    SCOPED_TRACE(unit);
    ASSERT_TRUE(testing_support::WaitUntil([&] { return probe() == KV5300ISP_PROBE_ANSWERING; }));
    if (unit > 1) {
      EXPECT_GE(std::chrono::steady_clock::now() - lastRunEnded, std::chrono::milliseconds(options.gapMs))
          << "the next unit answers only after the gap";
    }
    EXPECT_EQ(sim_.Unit(), unit);
    const std::vector<std::uint8_t> flash = sim_.Flash();
    // Looks at the flash before the connect, so that contents carried over from the previous unit
    // would be found. The range ends at 0x7D000, the limit used for files.
    EXPECT_TRUE(std::all_of(flash.begin(), flash.begin() + 0x7D000, [](std::uint8_t b) { return b == 0xFF; }))
        << "each unit comes blank";
    ASSERT_EQ(Connect(ModelKV5320), 1) << Kv5300Isp_LastFailure()->detail;
    ASSERT_EQ(Erase(path), 1) << Kv5300Isp_LastFailure()->detail;
    ASSERT_EQ(Program(path), 1) << Kv5300Isp_LastFailure()->detail;
    ASSERT_EQ(Verify(path), 1) << Kv5300Isp_LastFailure()->detail;
    Kv5300Isp_Disconnect();
    lastRunEnded = std::chrono::steady_clock::now();
    EXPECT_EQ(sim_.Flash()[0x2000], Pattern(3000, 5)[0]);
    // Probing it while it is still there keeps it no longer than its run did.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return probe() == KV5300ISP_PROBE_SILENT; }));
    EXPECT_EQ(sim_.UnitsGone(), unit);
  }
  EXPECT_EQ(probe(), KV5300ISP_PROBE_SILENT) << "no fourth unit";
  // Unit numbers start at 1, and 0 means that none is attached.
  EXPECT_EQ(sim_.Unit(), 0);
}

// Uses a check on its own, apart from any programming, and looks at three things: the verdict, the
// first differing address, and that the flash is unchanged.
TEST_F(LibraryAgainstTarget, ACheckReadsBackWithoutWritingAndBlankChecksTellEachSector) {
  simulators::TargetOptions options;
  options.modelCode = ModelKV5310;
  StartTarget(options);
  // Sector 1, and the vectors, which the check cannot see: a file that differs only there holds.
  std::vector<std::uint8_t> data = Pattern(0x1100, 3);
  const std::string programmed = File("held.hex", 0x0, data);
  data[0x10] ^= 0xFF;
  const std::string vectorsDiffer = File("vectors.hex", 0x0, data);
  // The earlier change at 0x10 is still in the data, so this file differs in two places. The check
  // must pass over the one in the vectors and report 0x1050.
  data[0x1050] ^= 0x01;
  const std::string differs = File("differs.hex", 0x0, data);
  // Lies in a sector that is never programmed here, so the comparison meets erased flash and fails
  // at the file's first byte.
  const std::string elsewhere = File("elsewhere.hex", 0x9000, Pattern(600, 4));

  ASSERT_EQ(Kv5300Isp_ConnectAnyModel(2, 38400, 1, 200, 200)->status, 1) << Kv5300Isp_LastFailure()->detail;
  std::int32_t part = 0;
  ASSERT_EQ(Kv5300Isp_TargetInfo(&part, nullptr, nullptr)->status, 1);
  EXPECT_EQ(part, 196387) << "the part id chose the model";
  ASSERT_EQ(Erase(programmed), 1);
  ASSERT_EQ(Program(programmed), 1);
  // Taken after programming and compared after all the checks, to catch a check that erases or
  // writes.
  const std::vector<std::uint8_t> before = sim_.Flash();

  struct Case {
    std::string path;
    std::int32_t status;
    std::uint32_t differsAt;
  };
  const Case cases[] = {{programmed, 1, 0}, {vectorsDiffer, 1, 0}, {differs, -17, 0x1050}, {elsewhere, -17, 0x9000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts at 0 in each round, so an address from the previous case cannot pass for this one's;
    // files that hold leave it at 0.
    std::uint32_t at = 0;
    EXPECT_EQ(Kv5300Isp_CheckFile(c.path.c_str(), 1, Record, &calls_, &at)->status, c.status)
        << Kv5300Isp_LastFailure()->detail;
    EXPECT_EQ(at, c.differsAt);
  }
  EXPECT_EQ(sim_.Flash(), before) << "a check writes nothing";
  // Callback, context and address may all be null. The connection is still open here, so the -15
  // comes from the file that cannot be opened.
  EXPECT_EQ(Kv5300Isp_CheckFile((::testing::TempDir() + "/none.hex").c_str(), 0, nullptr, nullptr, nullptr)->status,
            -15);

  std::vector<int> blank;
  for (int sector = 0; sector < 15; ++sector) {
    // Starts at a value that is neither answer, so a sector whose result was not written would be
    // missing from the list.
    std::int32_t isBlank = -1;
    ASSERT_EQ(Kv5300Isp_BlankCheck(sector, &isBlank)->status, 1) << sector;
    if (isBlank == 1) blank.push_back(sector);
  }
  // Sectors 0 and 1 hold the programmed file. A sector counts as not blank even when only its
  // beginning is used, as with the 0x100 bytes in sector 1.
  EXPECT_EQ(blank, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  std::int32_t isBlank = -1;
  EXPECT_EQ(Kv5300Isp_BlankCheck(1, &isBlank)->status, 1);
  EXPECT_EQ(Kv5300Isp_BlankCheck(15, &isBlank)->status, -5) << "a KV5310 has sectors 0-14";
  Kv5300Isp_Disconnect();
  EXPECT_EQ(Kv5300Isp_BlankCheck(0, &isBlank)->status, -7);
  EXPECT_EQ(Kv5300Isp_CheckFile(programmed.c_str(), 0, nullptr, nullptr, nullptr)->status, -7);
}

TEST(IspLibraryVersion, TextAtOffset64) {
  // The version is returned as a block of bytes with the text 64 bytes in; the text must end with
  // a zero byte, because the string is built from a bare pointer.
  const auto* record = reinterpret_cast<const char*>(Kv5300Isp_Version());
  EXPECT_EQ(std::string(record + 64), KV5300_PROJECT_VERSION);
}

}  // namespace
