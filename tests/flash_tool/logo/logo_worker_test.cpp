// LogoWorker and the logo image: header, entries, head and tail filters, model lines, record layout,
// replacing LOGO.HEX, and every refused input leaving the old LOGO.HEX as it was.
#include "flash_tool/logo/logo_worker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/posting.h"
#include "flash_tool/job_messages.h"
#include "flash_tool/logo/hex_writer.h"
#include "flash_tool/logo/logo_file.h"
#include "tests/flash_tool/logo/logo_test_support.h"

namespace {

using logo_test::Bytes;
using logo_test::Filler;
using logo_test::With;

constexpr std::uint8_t Esc = 0x1B;

// done starts at 99 and messages at 0, so a conversion that posts nothing leaves both as they are
// and cannot look like one that reported its end.
struct Outcome {
  dialogs::WParam done = 99;
  std::string errorText;
  int messages = 0;
};

// Runs one conversion of the given slots (empty optional: empty slot) on the worker's own procedure.
class LogoWorkerTest : public ::testing::Test {
 protected:
  // Slot i is written to LOGO(i+1).PRN in the test's folder and its path put in logoPaths[i]. An
  // empty optional leaves the path empty, while an empty Bytes still writes a file, one of zero
  // length, which is a different case for the worker. There is no check of i against logoPaths, so
  // a test must not give more slots than the job has.
  Outcome Convert(const std::vector<std::optional<Bytes>>& slots, ModelCode model = isp::ModelKV5310) {
    LogoJob job;
    job.window = &window;
    job.modelCode = model;
    job.outputPath = dir.Path("LOGO.HEX");
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (!slots[i]) continue;
      job.logoPaths[i] = dir.Path("LOGO" + std::to_string(i + 1) + ".PRN");
      logo_test::WriteFile(job.logoPaths[i], *slots[i]);
    }
    return Run(job);
  }

  // Calls the worker directly on the test's own thread, so what it posted is read from the queue
  // after it has returned. The loop takes messages until none is left: the last wParam wins, the
  // count shows a second report, and the next conversion of the same test starts with an empty
  // queue.
  Outcome Run(LogoJob& job) {
    EXPECT_EQ(LogoWorker(&job), 0u);
    Outcome outcome;
    while (auto m = window.TryTake()) {
      ++outcome.messages;
      EXPECT_EQ(m->message, WM_JOB_DONE);
      EXPECT_EQ(m->lParam, 0);
      outcome.done = m->wParam;
    }
    outcome.errorText = job.errorText;
    // The writer is back at its start after every conversion, failed or not.
    const HexWriter::StateView s = HexWriter::State();
    // State() is asked of the class, not of an object, so consecutive conversions share it. An
    // open record or an advanced address left behind would carry over into the next image.
    EXPECT_TRUE(s.openRecord == -1 && s.address == 0x8000 && s.digitCount == 0 && s.runningSum == 0);
    return outcome;
  }

  logo_test::HexFile ReadHex() { return logo_test::ParseHex(logo_test::ReadText(dir.Path("LOGO.HEX"))); }

  // The image bytes of LOGO.HEX, checked for one address line first, contiguous data, one end line last.
  Bytes ReadImage() {
    const logo_test::HexFile file = ReadHex();
    EXPECT_TRUE(file.valid) << file.problem;
    Bytes image;
    // front() and back() below need at least one record, so an unusable file ends here with an
    // empty image. EXPECT does not stop the function, and callers must check the size before they
    // index the result.
    if (!file.valid) return image;
    EXPECT_EQ(file.records.front().type, 4);
    EXPECT_EQ(file.records.back().text, ":00000001FF");
    EXPECT_TRUE(logo_test::ContiguousImage(file, image));
    return image;
  }

  // Googletest builds a new fixture for each test, but the conversions inside one test share this
  // folder and queue. A LOGO.HEX or LOGOn.PRN from an earlier case is still there in the next
  // unless the test clears the folder.
  logo_test::TempDir dir;
  dialogs::MessageQueue window;
};

// An entry as the image must hold it: "Logo0", the slot digit, the length, the filtered bytes.
Bytes Entry(char digit, const Bytes& given, std::size_t fileLength) {
  // The digit counts from zero, so the logo of slot 3 carries '2'. The length takes two bytes, low
  // byte first: 300 is 0x012C and is stored as 2C 01. Two bytes hold at most 65535.
  Bytes entry = {'L',
                 'o',
                 'g',
                 'o',
                 '0',
                 static_cast<std::uint8_t>(digit),
                 static_cast<std::uint8_t>(fileLength & 0xFF),
                 static_cast<std::uint8_t>(fileLength >> 8)};
  entry.insert(entry.end(), given.begin(), given.end());
  return entry;
}

// The checks cover the 128 header bytes without a gap: 6 + 7 + 3 reach offset 16, 15 + 14 + 3
// reach 48, the 39 of the notice reach 87, 7 more reach 94, and '&' with 33 zeros ends at 128. A
// field that grows or shrinks shifts every later check.
TEST_F(LogoWorkerTest, HeaderHoldsItsFieldsAtTheirOffsets) {
  ASSERT_EQ(Convert({Filler(24)}).done, JobDoneConversion);
  const Bytes image = ReadImage();
  ASSERT_EQ(image.size(), 128u + 8u + 24u);
  const std::string header(image.begin(), image.begin() + 128);
  EXPECT_EQ(header.substr(0, 6), "KVLG01");
  EXPECT_EQ(header.substr(6, 7), std::string(7, '\0'));
  // The explicit length 3 keeps the trailing zero byte; built from the literal alone, the string
  // would stop before it.
  EXPECT_EQ(header.substr(13, 3), std::string("\r\n\0", 3));
  EXPECT_EQ(header.substr(16, 15), "KVLG_??? REV ??");
  EXPECT_EQ(header.substr(31, 14), std::string(14, '\0'));
  EXPECT_EQ(header.substr(45, 3), std::string("\r\n\0", 3));
  // The wording of the notice is left open: its 39 characters only have to be printable ASCII and
  // must not begin with a space.
  const std::string notice = header.substr(48, 39);
  for (char c : notice) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << notice;
  EXPECT_NE(notice.front(), ' ');
  EXPECT_EQ(header.substr(87, 7), std::string("\0\0\0\0\r\n\0", 7));
  EXPECT_EQ(header[94], '&');
  EXPECT_EQ(header.substr(95), std::string(33, '\0'));
}

struct ImageCase {
  const char* name;
  std::vector<std::optional<Bytes>> slots;
  std::vector<Bytes> entries;  // expected after the header
};

TEST_F(LogoWorkerTest, EntriesCarryTheLogosWithHeadAndTailCommandsCleared) {
  const Bytes plain30 = Filler(30);
  const Bytes plain40 = Filler(40);
  const Bytes plain300 = Filler(300);
  // ESC @ ESC J n at the head; ESC j n ESC @ at the tail.
  const Bytes framed = With(With(Filler(50), 0, {Esc, '@', Esc, 'J', 5}), -5, {Esc, 'j', 7, Esc, '@'});
  // Clearing sets only the command letter to 0. The ESC before it and the parameter bytes 5 and 7
  // stay, so the logo keeps its 50 bytes and the length in its entry still holds.
  const Bytes framedGiven = With(With(Filler(50), 0, {Esc, 0, Esc, 0, 5}), -5, {Esc, 0, 7, Esc, 0});
  // 24 bytes: 16 head and 8 tail, no middle; the tail's first predecessor is byte 15.
  const Bytes short24 = With(With(Filler(24), 1, {Esc, 'T'}), 15, {Esc, '@', Esc, 'j'});
  // Bytes 0 to 15 are the head and 16 to 23 the tail. 'T' at 2 is cleared as a head command; '@'
  // at 16 is cleared as a tail command although its ESC at 15 lies in the head, and 'j' at 18
  // follows the ESC at 17.
  const Bytes short24Given = With(With(Filler(24), 1, {Esc, 0}), 15, {Esc, 0, Esc, 0});
  // The commands of the other end, and all of them in the middle, stay.
  const Bytes wrongEnds = With(With(With(Filler(60), 3, {Esc, 'j'}), 30, {Esc, '@', Esc, 'J', Esc, 'T'}), -6,
                               {Esc, 'T', Esc, 'J'});
  // ESC at byte 15 and 'J' at byte 16: the letter is in the middle.
  const Bytes escAt15 = With(Filler(40), 15, {Esc, 'J'});
  // An ESC that is itself a cleared letter's neighbour: ESC ESC @ clears only the '@'.
  const Bytes doubleEsc = With(Filler(30), 2, {Esc, Esc, '@'});
  // The ESC bytes stand at 2 and 3 and the '@' at 4. The second ESC makes the '@' a command and
  // must itself survive.
  const Bytes doubleEscGiven = With(Filler(30), 2, {Esc, Esc, 0});

  // An empty slot adds no entry, yet the later logos keep their own digit: with slots 1 and 3
  // filled, the second entry carries '2', not '1'.
  const std::vector<ImageCase> cases = {
      {"logo 1 alone", {plain30}, {Entry('0', plain30, 30)}},
      {"logos 1 and 3", {plain30, std::nullopt, plain40}, {Entry('0', plain30, 30), Entry('2', plain40, 40)}},
      {"three logos",
       {plain30, plain40, framed},
       {Entry('0', plain30, 30), Entry('1', plain40, 40), Entry('2', framedGiven, 50)}},
      {"24-byte logo", {short24}, {Entry('0', short24Given, 24)}},
      {"300 bytes: length 2C 01", {plain300}, {Entry('0', plain300, 300)}},
      {"ESC @ ESC J at the head, ESC j n ESC @ at the tail", {framed}, {Entry('0', framedGiven, 50)}},
      {"ESC j at the head, ESC T at the tail, all in the middle", {wrongEnds}, {Entry('0', wrongEnds, 60)}},
      {"ESC at byte 15, J at byte 16", {escAt15}, {Entry('0', escAt15, 40)}},
      {"ESC ESC @", {doubleEsc}, {Entry('0', doubleEscGiven, 30)}},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Convert(c.slots);
    ASSERT_EQ(outcome.done, JobDoneConversion) << outcome.errorText;
    EXPECT_EQ(outcome.messages, 1);
    const Bytes image = ReadImage();
    Bytes expected;
    for (const Bytes& entry : c.entries) expected.insert(expected.end(), entry.begin(), entry.end());
    // ReadImage gives an empty image when the file is unusable, and begin() + 128 would then point
    // past its end, so this check has to stop the test first.
    ASSERT_GE(image.size(), 128u);
    EXPECT_EQ(Bytes(image.begin() + 128, image.end()), expected);
  }
}

TEST_F(LogoWorkerTest, ModelChoosesTheExtendedLinearAddressLine) {
  // The last byte makes the record's sum zero modulo 256: 02 + 04 + 05 is 0x0B and gives F5, 02 +
  // 04 + 02 is 0x08 and gives F8. Code 7 is neither of the two named models and must get the same
  // line as the KV5310.
  const std::vector<std::pair<ModelCode, std::string>> cases = {{isp::ModelKV5320, ":020000040005F5"},
                                                                {isp::ModelKV5310, ":020000040002F8"},
                                                                {7, ":020000040002F8"}};
  for (const auto& [model, line] : cases) {
    ASSERT_EQ(Convert({Filler(24)}, model).done, JobDoneConversion);
    EXPECT_EQ(ReadHex().records.front().text, line) << model;
  }
}

// The image is 128 + 8 + 100 = 236 bytes, which is 7 times 32 and 12 left over. With the address
// line and the end line that makes ten records, the short one at 0x8000 + 7 * 0x20 = 0x80E0.
TEST_F(LogoWorkerTest, HeaderAndA100ByteLogoMakeSevenFullRecordsAndOneOf12Bytes) {
  ASSERT_EQ(Convert({Filler(100)}).done, JobDoneConversion);
  const logo_test::HexFile file = ReadHex();
  ASSERT_TRUE(file.valid) << file.problem;
  ASSERT_EQ(file.records.size(), 1u + 8u + 1u);
  for (std::size_t i = 1; i <= 7; ++i) {
    EXPECT_EQ(file.records[i].address, 0x8000u + 0x20u * (i - 1));
    EXPECT_EQ(file.records[i].data.size(), 32u);
  }
  EXPECT_EQ(file.records[8].address, 0x80E0u);
  EXPECT_EQ(file.records[8].data.size(), 12u);
  EXPECT_EQ(file.records[8].text.substr(0, 9), ":0C80E000");
  EXPECT_EQ(file.records[9].text, ":00000001FF");
}

// This is the largest image accepted: 128 + 3 * (8 + 10872) = 32768 bytes, or 1024 records of 32.
// The last begins at 0xFFE0 and ends at 0xFFFF, the highest offset one address line can serve. One
// byte more is refused in the failure cases below.
TEST_F(LogoWorkerTest, ThreeLogosOf10872BytesFillTheImageToAddress0xFFFF) {
  const Bytes logo = Filler(10872);
  ASSERT_EQ(Convert({logo, logo, logo}).done, JobDoneConversion);
  const logo_test::HexFile file = ReadHex();
  ASSERT_TRUE(file.valid) << file.problem;
  ASSERT_EQ(file.records.size(), 1u + 1024u + 1u);
  EXPECT_EQ(file.records[1024].address, 0xFFE0u);
  EXPECT_EQ(ReadImage().size(), 32768u);
}

TEST_F(LogoWorkerTest, ExistingLogoHexIsReplacedWholeAndKeepsItsMode) {
  const std::string output = dir.Path("LOGO.HEX");
  // Three different modes are tried because a file created with one fixed mode could match by
  // chance, but not all three times.
  for (const mode_t mode : {0600, 0640, 0604}) {
    // The old content is far longer than the new HEX text, so a file overwritten in place without
    // being cut would keep a tail of 'x' that ReadImage rejects.
    logo_test::WriteFile(output, Bytes(5000, 'x'));
    ASSERT_EQ(chmod(output.c_str(), mode), 0);
    ASSERT_EQ(Convert({Filler(24)}).done, JobDoneConversion);
    EXPECT_EQ(ReadImage().size(), 128u + 8u + 24u);
    // Only the output and the logo may remain: a working file left behind by the replacement would
    // show up here.
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"LOGO.HEX", "LOGO1.PRN"}));
    struct stat info {};
    ASSERT_EQ(stat(output.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
  }
}

struct FailureCase {
  const char* name;
  std::vector<std::optional<Bytes>> slots;
  std::string reason;  // part of the error text after the file's path
  int fileSlot;        // slot whose path the text names; 0: LOGO.HEX
};

TEST_F(LogoWorkerTest, RefusedInputFailsWithItsReasonAndLeavesTheOldLogoHex) {
  const Bytes old = {':', '0', '0', '0', '0', '0', '0', '0', '1', 'F', 'F', '\r', '\n'};
  // The last two cases pass the length limits of a logo and fail on the sum: 128 + 8 + 65535 =
  // 65671, and the full image of 32768 with one byte more is 32769. The full image is only
  // exceeded at slot 3, so that file is the one named.
  const std::vector<FailureCase> cases = {
      {"empty logo", {Filler(30), Bytes{}}, " is empty", 2},
      {"logo of 23 bytes", {Filler(23)}, " is too short: it has 23 bytes, a logo needs at least 24", 1},
      {"logo of 65536 bytes", {Filler(65536)}, " is too long: it has 65536 bytes or more", 1},
      {"logo of 65535 bytes fits its entry but not the image",
       {Filler(65535)},
       " does not fit: with it the logo image reaches 65671 bytes",
       1},
      {"image one byte over",
       {Filler(10872), Filler(10872), Filler(10873)},
       " does not fit: with it the logo image reaches 32769 bytes",
       3},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases fill different numbers of slots, and a logo left from the case before would upset the
    // comparison of names.
    dir.Clear();
    logo_test::WriteFile(dir.Path("LOGO.HEX"), old);
    // Each slot counts as a file here, which holds because these cases have no empty optional; one
    // added with a gap would need its name left out.
    const std::set<std::string> before = [&] {
      std::set<std::string> names = {"LOGO.HEX"};
      for (std::size_t i = 0; i < c.slots.size(); ++i) names.insert("LOGO" + std::to_string(i + 1) + ".PRN");
      return names;
    }();
    const Outcome outcome = Convert(c.slots);
    EXPECT_EQ(outcome.done, JobDoneConversionFailed);
    EXPECT_EQ(outcome.messages, 1);
    const std::string named = "Logo file " + dir.Path("LOGO" + std::to_string(c.fileSlot) + ".PRN");
    // Searching from position 0 only makes this a test of the beginning: the text may go on after
    // the reason.
    EXPECT_EQ(outcome.errorText.rfind(named + c.reason, 0), 0u) << outcome.errorText;
    EXPECT_EQ(logo_test::ReadFile(dir.Path("LOGO.HEX")), old);
    EXPECT_EQ(dir.Names(), before);
  }
}

TEST_F(LogoWorkerTest, LogoThatCannotBeOpenedOrReadIsNamedInTheFailure) {
  logo_test::WriteFile(dir.Path("LOGO.HEX"), Bytes(10, 'x'));
  std::filesystem::create_directory(dir.Path("FOLDER.PRN"));
  std::vector<std::pair<std::string, std::string>> cases = {
      {"MISSING.PRN", "Cannot open logo file " + dir.Path("MISSING.PRN") + ": No such file or directory"},
      {"FOLDER.PRN", "Logo file " + dir.Path("FOLDER.PRN") + " is a folder, not a logo print file"},
  };
  std::set<std::string> names = {"FOLDER.PRN", "LOGO.HEX"};
#ifndef _WIN32
  // Not opened at all: the open of a FIFO would wait for a writer that never comes.
  ASSERT_EQ(::mkfifo(dir.Path("FIFO.PRN").c_str(), 0600), 0);
  cases.emplace_back("FIFO.PRN", "Logo file " + dir.Path("FIFO.PRN") + " is a FIFO, not a logo print file");
  names.insert("FIFO.PRN");
#endif
  // The folder is not reset between cases, since each refusal has to leave both the names and the
  // old LOGO.HEX untouched for the next one.
  for (const auto& [name, error] : cases) {
    LogoJob job;
    job.window = &window;
    job.outputPath = dir.Path("LOGO.HEX");
    job.logoPaths[0] = dir.Path(name);
    const Outcome outcome = Run(job);
    EXPECT_EQ(outcome.done, JobDoneConversionFailed);
    EXPECT_EQ(outcome.errorText, error);
    EXPECT_EQ(logo_test::ReadFile(dir.Path("LOGO.HEX")), Bytes(10, 'x'));
    EXPECT_EQ(dir.Names(), names);
  }
}

TEST_F(LogoWorkerTest, OutputThatCannotBeCreatedOrReplacedFails) {
  // A folder that does not exist, and a folder standing where LOGO.HEX should go.
  logo_test::WriteFile(dir.Path("A.PRN"), Filler(30));
  std::filesystem::create_directory(dir.Path("LOGO.HEX"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.Path("NOWHERE/LOGO.HEX"), "Cannot create " + dir.Path("NOWHERE/LOGO.HEX") + ": No such file or directory"},
      {dir.Path("LOGO.HEX"), "Cannot replace " + dir.Path("LOGO.HEX") + ": Is a directory"},
  };
  for (const auto& [output, error] : cases) {
    LogoJob job;
    job.window = &window;
    job.outputPath = output;
    job.logoPaths[0] = dir.Path("A.PRN");
    const Outcome outcome = Run(job);
    EXPECT_EQ(outcome.done, JobDoneConversionFailed);
    EXPECT_EQ(outcome.errorText, error);
    // The second case fails only when the result is to take its final place, so this also shows
    // that nothing written before that point stays in the folder.
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"A.PRN", "LOGO.HEX"}));
  }
}

TEST_F(LogoWorkerTest, OutputThatCannotBeWrittenWholeFailsAndKeepsTheOldFile) {
  // A file size limit makes the writes fail part-way, as a full disk would.
  logo_test::WriteFile(dir.Path("LOGO.HEX"), Bytes(10, 'x'));
  // Both files are written before the limit is set, because the limit holds for the whole process
  // and this logo alone is larger than 1000 bytes. Its image of 2136 bytes needs over 4272 hex
  // digits, well past the limit.
  logo_test::WriteFile(dir.Path("A.PRN"), Filler(2000));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write return the error that the
  // message must carry.
  const auto savedHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  // Only the soft limit is lowered; the hard one stays, so the saved value can be set again
  // without special rights.
  limited.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  LogoJob job;
  job.window = &window;
  job.outputPath = dir.Path("LOGO.HEX");
  job.logoPaths[0] = dir.Path("A.PRN");
  const Outcome outcome = Run(job);
  // The limit is lifted before the signal gets its old handler back, so at no moment can a write
  // over the limit end the test program.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, savedHandler);
  EXPECT_EQ(outcome.done, JobDoneConversionFailed);
  EXPECT_EQ(outcome.errorText, "Cannot write " + dir.Path("LOGO.HEX") + ": File too large");
  EXPECT_EQ(logo_test::ReadFile(dir.Path("LOGO.HEX")), Bytes(10, 'x'));
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"A.PRN", "LOGO.HEX"}));
}

// A result of 0 stands for both an empty file and one that is too long, and the stream's end flag
// tells them apart. It must therefore be read before fclose.
TEST(ReadLogoFileTest, ReturnsTheLengthOnlyWhenTheWholeFileFits) {
  logo_test::TempDir dir;
  std::vector<unsigned char> buffer(LogoReadBufferSize);
  const std::vector<std::pair<std::size_t, std::int32_t>> cases = {{0, 0},         {1, 1},     {24, 24},
                                                                   {65535, 65535}, {65536, 0}, {70000, 0}};
  for (const auto& [size, expected] : cases) {
    const Bytes bytes = Filler(size);
    logo_test::WriteFile(dir.Path("F"), bytes);
    std::FILE* file = std::fopen(dir.Path("F").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadLogoFile(file, buffer.data()), expected) << size;
    // An empty file has met its end; one that did not fit has not.
    EXPECT_EQ(std::feof(file) != 0, size < LogoReadBufferSize) << size;
    std::fclose(file);
    if (expected > 0) {
      // The buffer is reused from case to case, so only the first bytes, as many as the file has,
      // are compared.
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.begin())) << size;
    }
  }
}

}  // namespace
