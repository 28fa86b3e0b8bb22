// The protocol pieces of the library on their own: UU lines, block checksums, answers with and
// without echo, RESEND in both directions, the HEX reader, and the chunk and sector plans.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "isp/bootloader_client.h"
#include "isp/hex_image.h"
#include "isp/model_codes.h"
#include "isp/programming_session.h"
#include "isp/target_model.h"
#include "isp/uu_codec.h"
#include "tests/isp/hex_fixture.h"
#include "tests/support/portable_test_system.h"

namespace {

using isp::ClientError;

// A line whose answers are given in advance; records what the host sent.
class ScriptedLine : public isp::IspLine {
 public:
  // The script is taken by value and moved in, so a caller that passes a const case's deque keeps
  // its own copy untouched while ReadLine empties this one.
  explicit ScriptedLine(std::deque<std::string> incoming) : incoming_(std::move(incoming)) {}
  bool Write(std::string_view bytes) override {
    // Writes are appended and never cleared, so a test compares the whole conversation in order,
    // including what was repeated.
    sent += bytes;
    return true;
  }
  // Hands out one scripted line per call, without a line end. Blank entries are skipped first, and
  // a used-up script times out at once, so the time limit plays no part.
  isp::ReadStatus ReadLine(std::string& line, int) override {
    while (!incoming_.empty() && incoming_.front().empty()) incoming_.pop_front();
    if (incoming_.empty()) return isp::ReadStatus::Timeout;
    line = incoming_.front();
    incoming_.pop_front();
    return isp::ReadStatus::Line;
  }
  // The answers are queued before the client sends anything. If this emptied the queue, a client
  // that clears old input before a command would lose them.
  void DropInput() override {}
  std::string Name() const override { return "scripted"; }
  std::size_t Unread() const { return incoming_.size(); }
  std::string sent;

 private:
  std::deque<std::string> incoming_;
};

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

TEST(IspUuLine, EncodesKnownLines) {
  struct Case {
    std::vector<std::uint8_t> data;
    std::string line;
  };
  // The first character is the byte count plus 32, then each three bytes become four 6-bit values
  // plus 32. "Cat" is 0x43 0x61 0x74, which splits into 16, 54, 5 and 52 and gives "0V%T" after
  // "#" (35 = 32 + 3). The count lets the decoder drop the padding again.
  const Case cases[] = {
      {Bytes({'C', 'a', 't'}), "#0V%T"}, {Bytes({0, 0, 0}), "#````"},  // zero values go as back-quotes, never as blanks
      {Bytes({0x41}), "!00``"},                                        // short last group padded with zero bytes
      {Bytes({0x41, 0x42}), "\"04(`"},   {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), "$_____P``"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isp::UuEncodeLine(c.data.data(), c.data.size()), c.line);
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(isp::UuDecodeLine(c.line, back)) << c.line;
    EXPECT_EQ(back, c.data) << c.line;
  }
}

TEST(IspUuLine, RoundTripsEveryLineLength) {
  for (std::size_t n = 1; n <= isp::UuLineBytes; ++n) {
    const auto data = isp_test::Pattern(n, static_cast<unsigned>(n));
    const std::string line = isp::UuEncodeLine(data.data(), n);
    // Each started group of three bytes takes four characters. For n = 4 the integer division
    // gives (4 + 2) / 3 = 2 groups, so 1 + 8 = 9 characters.
    EXPECT_EQ(line.size(), 1 + (n + 2) / 3 * 4);
    EXPECT_EQ(line.find(' '), std::string::npos) << "blank in line of " << n;
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(isp::UuDecodeLine(line, back));
    EXPECT_EQ(back, data);
  }
}

TEST(IspUuLine, RefusesMalformedLines) {
  // In order: no length; one byte announced but a single character given; three of four
  // characters; a length of 46 ("N" is 78) with the 64 characters it would need, so only the
  // length is wrong; "a" (97), which lies above the back-quote (96); and a blank, which means zero
  // bytes.
  for (const std::string& line : std::vector<std::string>{"", "!0", "#0V%", "N" + std::string(64, 'A'), "#0V%a", " "}) {
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(isp::UuDecodeLine(line, out)) << "'" << line << "'";
  }
}

TEST(IspDataBlock, ChecksumIsTheSumOfRawBytesAfterTheLastLine) {
  // 255 + 255 + 1 = 511 shows that the sum is not cut to eight bits. The temporary vector lives
  // until the call has returned, so its data pointer stays valid.
  EXPECT_EQ(isp::BlockChecksum(Bytes({255, 255, 1}).data(), 3), 511u);
  const auto data = isp_test::Pattern(100, 7);
  const std::string block = isp::EncodeBlock(data.data(), data.size());
  // 45 + 45 + 10 bytes: three lines, then the checksum.
  const std::string expected = isp::UuEncodeLine(data.data(), 45) + "\r\n" + isp::UuEncodeLine(data.data() + 45, 45) +
                               "\r\n" + isp::UuEncodeLine(data.data() + 90, 10) + "\r\n" +
                               std::to_string(isp::BlockChecksum(data.data(), 100)) + "\r\n";
  EXPECT_EQ(block, expected);
}

TEST(IspCommandAnswer, ParsesWithAndWithoutEcho) {
  struct Case {
    const char* command;
    // Number of lines the command must deliver after the code 0. A refused command may bring lines
    // without any being asked for, as the "I" and "M" cases show.
    int dataLines;
    std::deque<std::string> incoming;
    ClientError error;
    // Stays 0 for a garbled or silent answer too, so the code alone does not tell success; the
    // error has to be looked at first.
    int code;
    std::vector<std::string> data;
  };
  // An echo is recognised by being equal to the command, and the next line is then the code. A
  // first line that is neither echo nor number is garbled. A missing data line after code 0 counts
  // as silence, just like no answer at all.
  const Case cases[] = {
      {"A 0", 0, {"A 0", "0"}, ClientError::None, 0, {}},
      {"A 0", 0, {"0"}, ClientError::None, 0, {}},
      {"J", 1, {"J", "0", "196387"}, ClientError::None, 0, {"196387"}},
      {"J", 1, {"0", "", "196389"}, ClientError::None, 0, {"196389"}},
      {"P 3 3", 0, {"P 3 3", "9"}, ClientError::Refused, 9, {}},
      {"I 1 1", 0, {"8", "16", "4294967040"}, ClientError::Refused, 8, {"16", "4294967040"}},
      {"M 0 64 4", 0, {"10", "2"}, ClientError::Refused, 10, {"2"}},
      {"P 1 1", 0, {"Synchronized"}, ClientError::Garbled, 0, {}},
      {"P 1 1", 0, {}, ClientError::Silent, 0, {}},
      {"J", 1, {"0"}, ClientError::Silent, 0, {}},
  };
  for (const Case& c : cases) {
    ScriptedLine line(c.incoming);
    isp::BootloaderClient client(line, 0);
    const isp::Reply r = client.Command(c.command, c.dataLines);
    EXPECT_EQ(r.error, c.error) << c.command;
    EXPECT_EQ(r.code, c.code) << c.command;
    EXPECT_EQ(r.data, c.data) << c.command;
    // The command goes out exactly once, also when the answer is silence or garbage; repeating it
    // is not done at this level.
    EXPECT_EQ(line.sent, std::string(c.command) + "\r\n");
    EXPECT_EQ(line.Unread(), 0u) << c.command << ": the answer's lines must all be taken";
  }
}

TEST(IspDataExchange, WriteResendsABlockUpToThreeTimes) {
  const auto data = isp_test::Pattern(8, 3);
  // Eight bytes fit one UU line, so the block is that line and the checksum line.
  const std::string block = isp::EncodeBlock(data.data(), data.size());
  struct Case {
    std::deque<std::string> incoming;
    ClientError error;
    // Counts the first sending too: three repeats make four blocks, and a fourth RESEND ends the
    // write with ResendExhausted. A refused command leads to no block at all.
    int blocksSent;
  };
  const Case cases[] = {
      {{"0", "OK"}, ClientError::None, 1},
      {{"0", "RESEND", "OK"}, ClientError::None, 2},
      // An echo of the block's lines is not an answer.
      {{"0", block.substr(0, block.find("\r\n")), "OK"}, ClientError::None, 1},
      {{"0", "RESEND", "RESEND", "RESEND", "OK"}, ClientError::None, 4},
      {{"0", "RESEND", "RESEND", "RESEND", "RESEND"}, ClientError::ResendExhausted, 4},
      {{"0", "NONSENSE"}, ClientError::Garbled, 1},
      {{"5"}, ClientError::Refused, 0},
  };
  for (const Case& c : cases) {
    ScriptedLine line(c.incoming);
    isp::BootloaderClient client(line, 0);
    EXPECT_EQ(client.WriteRam(0x40000200, data.data(), data.size()).error, c.error);
    // The address goes out in decimal: 0x40000200 is 1073741824 + 512 = 1073742336. The command
    // stands once in the expected text, as a RESEND repeats only the block.
    std::string expected = "W 1073742336 8\r\n";
    for (int i = 0; i < c.blocksSent; ++i) expected += block;
    EXPECT_EQ(line.sent, expected);
  }
}

TEST(IspDataExchange, ReadAsksAgainForABlockWhoseChecksumIsWrong) {
  const auto data = isp_test::Pattern(948, 5);  // 900 + 48: two blocks
  std::deque<std::string> incoming = {"0"};
  // Scripts one block as the target would send it: lines of up to 45 bytes, then the checksum
  // line. 900 bytes make 20 lines, and 48 bytes make one of 45 and one of 3. The last argument is
  // added to the true checksum, so anything but 0 spoils it.
  auto addBlock = [&](std::size_t from, std::size_t n, int checksumError) {
    for (std::size_t i = 0; i < n; i += 45) {
      incoming.push_back(isp::UuEncodeLine(data.data() + from + i, std::min<std::size_t>(45, n - i)));
    }
    incoming.push_back(
        std::to_string(isp::BlockChecksum(data.data() + from, n) + static_cast<std::uint32_t>(checksumError)));
  };
  addBlock(0, 900, 0);
  addBlock(900, 48, 1);
  addBlock(900, 48, 0);
  ScriptedLine line(incoming);
  isp::BootloaderClient client(line, 0);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(client.ReadMemory(0x1000, 948, out).Ok());
  // The refused copy of the second block must not stay in the output, or it would hold 948 + 48 =
  // 996 bytes.
  EXPECT_EQ(out, data);
  // One answer per received block: OK for the first, RESEND for the spoiled second, OK for its
  // repeat. The R command, with 0x1000 written as 4096, is not sent again.
  EXPECT_EQ(line.sent, "R 4096 948\r\nOK\r\nRESEND\r\nOK\r\n");
}

TEST(IspHexReader, ReadsRecordsAndRefusesBadOnes) {
  using isp::HexError;
  using isp_test::HexRecord;
  const std::string eof = ":00000001FF\r\n";
  struct Case {
    const char* name;
    std::string text;
    std::uint32_t limit;
    HexError error;
    std::uint32_t address;  // a byte the file must give when it reads
    std::uint8_t value;
  };
  const Case cases[] = {
      {"plain data", HexRecord(0x10, 0, {1, 2, 3}) + eof, 0x40000, HexError::None, 0x12, 3},
      {"linear address", HexRecord(0, 4, {0, 2}) + HexRecord(0x8000, 0, {0xAB}) + eof, 0x40000, HexError::None, 0x28000,
       0xAB},
      {"segment address", HexRecord(0, 2, {0x10, 0}) + HexRecord(4, 0, {0xCD}) + eof, 0x40000, HexError::None, 0x10004,
       0xCD},
      {"start addresses ignored",
       HexRecord(0, 3, {0, 0, 0, 0}) + HexRecord(0, 5, {0, 0, 0, 0}) + HexRecord(0, 0, {7}) + eof, 0x40000,
       HexError::None, 0, 7},
      {"lower-case digits and LF only", ":0100000011ee\n:00000001ff\n", 0x40000, HexError::None, 0, 0x11},
      {"record checksum", ":0100000011EF\r\n" + eof, 0x40000, HexError::Malformed, 0, 0},
      {"length byte", ":0200000011EE\r\n" + eof, 0x40000, HexError::Malformed, 0, 0},
      {"not hex", ":01000000G1EE\r\n" + eof, 0x40000, HexError::Malformed, 0, 0},
      {"no colon", "0100000011EE\r\n" + eof, 0x40000, HexError::Malformed, 0, 0},
      {"unknown type", HexRecord(0, 6, {1}) + eof, 0x40000, HexError::Malformed, 0, 0},
      {"no end record", HexRecord(0, 0, {1}), 0x40000, HexError::Malformed, 0, 0},
      {"beyond the flash", HexRecord(0, 4, {0, 4}) + HexRecord(0, 0, {1}) + eof, 0x40000, HexError::OutsideFlash, 0, 0},
      {"last byte crosses the end", HexRecord(0, 4, {0, 3}) + HexRecord(0xFFFF, 0, {1, 2}) + eof, 0x40000,
       HexError::OutsideFlash, 0, 0},
      {"bootloader area", HexRecord(0, 4, {0, 7}) + HexRecord(0xD000, 0, {1}) + eof, 0x7D000, HexError::OutsideFlash, 0,
       0},
      {"a record repeating earlier bytes", HexRecord(0x10, 0, {1, 2, 3}) + HexRecord(0x11, 0, {2, 3}) + eof, 0x40000,
       HexError::None, 0x12, 3},
      {"a record giving one byte another value", HexRecord(0x10, 0, {1, 2, 3}) + HexRecord(0x12, 0, {4}) + eof, 0x40000,
       HexError::Malformed, 0, 0},
      {"the same address through another base",
       HexRecord(0, 2, {0x10, 0}) + HexRecord(4, 0, {5}) + HexRecord(0, 4, {0, 1}) + HexRecord(4, 0, {6}) + eof,
       0x40000, HexError::Malformed, 0, 0},
      {"binary bytes", std::string(1, '\0') + "\x7F\x01:" + eof, 0x40000, HexError::Malformed, 0, 0},
      {"a line no record can fill", ":" + std::string(2000, '0') + "\r\n" + eof, 0x40000, HexError::Malformed, 0, 0},
      {"text after the end record", HexRecord(0, 0, {9}) + eof + "anything" + std::string(1, '\0'), 0x40000,
       HexError::None, 0, 9},
  };
  for (const Case& c : cases) {
    isp::HexImage image;
    const isp::HexResult r = isp::ParseHex(c.text, c.limit, "t.hex", image);
    EXPECT_EQ(r.error, c.error) << c.name << ": " << r.detail;
    if (c.error == HexError::None) {
      EXPECT_TRUE(image.Given(c.address)) << c.name;
      EXPECT_EQ(image.At(c.address), c.value) << c.name;
    } else {
      EXPECT_NE(r.detail.find("t.hex line"), std::string::npos) << c.name << ": " << r.detail;
    }
  }
}

TEST(IspHexReader, NamesTheLineOfABadChecksum) {
  isp::HexImage image;
  const auto r = isp::ParseHex(isp_test::HexRecord(0, 0, {1}) + ":0100000011EF\r\n:00000001FF\r\n", 0x1000, "fw.hex",
                               image);
  EXPECT_EQ(r.detail, "fw.hex line 2: record checksum EF, expected EE");
}

TEST(IspHexReader, NamesTheLineOfTheRecordThatGivesAByteASecondValue) {
  using isp_test::HexRecord;
  isp::HexImage image;
  const auto r = isp::ParseHex(HexRecord(0x100, 0, {1, 2}) + HexRecord(0x200, 0, {3}) + HexRecord(0x101, 0, {7}) +
                                   ":00000001FF\r\n",
                               0x1000, "fw.hex", image);
  EXPECT_EQ(r.error, isp::HexError::Malformed);
  EXPECT_EQ(r.detail,
            "fw.hex line 3: gives 0x07 at 0x101, where an earlier record gave 0x02: the file says two things for one "
            "address");
}

// The bytes this process has read from files so far, where the system counts them (Linux); else 0.
std::uint64_t BytesReadSoFar() {
  std::uint64_t count = 0;
#ifdef __linux__
  std::FILE* io = std::fopen("/proc/self/io", "r");
  if (!io) return 0;
  unsigned long long rchar = 0;
  if (std::fscanf(io, "rchar: %llu", &rchar) == 1) count = rchar;
  std::fclose(io);
#endif
  return count;
}

// A file is read as a stream and given up as soon as it cannot be a HEX file of the printer's flash:
// neither its size nor what follows decides how much is read.
TEST(IspHexReader, StopsReadingAFileAtTheFirstSignThatItIsNoHexFile) {
  const std::string dir = testing_support::MakeTempFolder("kv5300-hex");
  // 2 GB of zero bytes that take no room on the disk.
  const std::string sparse = isp_test::WriteFile(dir + "/sparse.hex", "");
  std::filesystem::resize_file(sparse, 2'000'000'000);
  const std::string afterTheEnd = isp_test::WriteFile(dir + "/after_end.hex", isp_test::HexText(0x40, {5, 6}));
  std::filesystem::resize_file(afterTheEnd, 2'000'000'000);
  // The same record again and again, each time taken, past the largest file of the largest flash.
  std::string repeated;
  const std::string record = isp_test::HexRecord(0x100, 0, isp_test::Pattern(32, 1));
  while (repeated.size() <= isp::HexFileLimit) repeated += record;
  const std::string endless = isp_test::WriteFile(dir + "/endless.hex", repeated + ":00000001FF\r\n");
  struct Case {
    std::string path;
    isp::HexError error;
    std::string detail;
    std::uint64_t mostRead;  // bytes
  };
  const Case cases[] = {
      {sparse, isp::HexError::Malformed, sparse + " line 1: a record must start with ':'", 65536},
      {afterTheEnd, isp::HexError::None, "", 65536},
      {endless, isp::HexError::Malformed,
       endless + " line " + std::to_string(isp::HexFileLimit / record.size() + 1) +
           ": the file goes on past 16 MiB without an end-of-file record, more than any HEX file of the printer's "
           "flash",
       isp::HexFileLimit + 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    isp::HexImage image;
    const std::uint64_t before = BytesReadSoFar();
    const isp::HexResult r = isp::ReadHexFile(c.path, 0x40000, image);
    EXPECT_EQ(r.error, c.error) << r.detail;
    EXPECT_EQ(r.detail, c.detail);
    EXPECT_LE(BytesReadSoFar() - before, c.mostRead) << "read no further than needed";
  }
  std::filesystem::remove_all(dir);
}

TEST(IspHexReader, FilesThatCannotBeOpened) {
  isp::HexImage image;
  EXPECT_EQ(isp::ReadHexFile("/nonexistent/fw.hex", 0x1000, image).error, isp::HexError::Unopenable);
  EXPECT_EQ(isp::ReadHexFile(::testing::TempDir(), 0x1000, image).error, isp::HexError::Unopenable);
#ifndef _WIN32
  // Opening a FIFO would wait for a writer that never comes.
  const std::string dir = testing_support::MakeTempFolder("kv5300-hex");
  const std::string fifo = dir + "/fifo.hex";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const isp::HexResult r = isp::ReadHexFile(fifo, 0x1000, image);
  EXPECT_EQ(r.error, isp::HexError::Unopenable);
  EXPECT_EQ(r.detail, fifo + " is a FIFO, not a HEX file");
  std::filesystem::remove_all(dir);
#endif
}

TEST(IspProgrammingPlan, ChunksStayInsideTheirWindowInTheCopySizes) {
  struct Case {
    // The end is exclusive: 0x10 to 0x20 sets 16 bytes, which the plan widens to the smallest copy
    // size, 256 bytes from 0x0.
    std::uint32_t from, to;  // bytes the file gives
    std::vector<isp::Chunk> chunks;
  };
  // Windows are 4096 bytes long. 0xE00 to 0xF80 is 384 bytes and takes a 512-byte copy that ends
  // exactly at 0x1000. 0xFF0 to 0x1010 crosses that border, so it becomes two chunks, the first
  // with its start rounded down to 0xF00.
  const Case cases[] = {
      {0x10, 0x20, {{0x0, 256}}},
      {0x100, 0x400, {{0x100, 1024}}},
      {0xE00, 0xF80, {{0xE00, 512}}},
      {0x700, 0xF00, {{0x0, 4096}}},  // 2 kB from 0x700 would leave the window: the 4 kB copy starts at 0
      {0xFF0, 0x1010, {{0xF00, 256}, {0x1000, 256}}},
      {0x28000, 0x28C00, {{0x28000, 4096}}},
  };
  for (const Case& c : cases) {
    isp::HexImage image;
    ASSERT_TRUE(image.Allocate(0x40000));
    for (std::uint32_t a = c.from; a < c.to; ++a) image.Set(a, 0);
    const auto chunks = isp::PlanChunks(image);
    ASSERT_EQ(chunks.size(), c.chunks.size()) << std::hex << c.from;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_EQ(chunks[i].address, c.chunks[i].address) << std::hex << c.from;
      EXPECT_EQ(chunks[i].size, c.chunks[i].size) << std::hex << c.from;
    }
  }
}

TEST(IspProgrammingPlan, SectorsOfBothModels) {
  struct Case {
    std::int32_t model;
    std::uint32_t address;
    int sector;  // -1: outside the usable flash
  };
  // Addresses are picked on both sides of a border, such as 0x7FFF in sector 7 and 0x8000 in
  // sector 8, and at the end of the usable flash. Model codes used here must be known ones, as
  // FindModel gives nullptr for others.
  const Case cases[] = {
      {1023, 0x0, 0},      {1023, 0x7FFF, 7},   {1023, 0x8000, 8},   {1023, 0x28000, 12}, {1023, 0x3FFFF, 14},
      {1023, 0x40000, -1}, {1024, 0x77FFF, 21}, {1024, 0x78000, 22}, {1024, 0x7CFFF, 26}, {1024, 0x7D000, -1},
  };
  for (const Case& c : cases) {
    const auto sector = isp::FindModel(c.model)->SectorAt(c.address);
    EXPECT_EQ(sector ? sector->number : -1, c.sector) << c.model << " 0x" << std::hex << c.address;
  }
  EXPECT_EQ(isp::FindModel(1023)->partId, 196387u);
  EXPECT_EQ(isp::FindModel(1024)->partId, 196389u);
  EXPECT_EQ(isp::FindModel(1025), nullptr);
}

TEST(IspModelNames, NamesAndCodesGoBothWaysThroughOneTable) {
  // Letter case does not matter, but the whole name must match: a shorter or longer name, an empty
  // one or the number itself gives no code.
  const std::pair<const char*, std::optional<isp::ModelCode>> names[] = {
      {"KV5310", 1023},        {"kv5320", 1024},          {"Kv5310", 1023},   {"KV5330", std::nullopt},
      {"KV531", std::nullopt}, {"KV53100", std::nullopt}, {"", std::nullopt}, {"1023", std::nullopt},
  };
  for (const auto& [name, code] : names) EXPECT_EQ(isp::ModelCodeFromName(name), code) << name;
  EXPECT_STREQ(isp::ModelName(1023), "KV5310");
  EXPECT_STREQ(isp::ModelName(1024), "KV5320");
  EXPECT_EQ(isp::ModelName(1025), nullptr);
  // Walks the name table itself, so an added model is compared with its target model without a
  // change to this test.
  for (const isp::NamedModel& model : isp::Models) {
    EXPECT_STREQ(isp::FindModel(model.code)->name, model.name);
  }
}

TEST(IspProgrammingPlan, VectorWordMakesTheVectorsSumToZero) {
  isp::HexImage image;
  ASSERT_TRUE(image.Allocate(0x1000));
  // Only the first word given: the rest count as erased flash.
  for (std::uint32_t a = 0; a < 4; ++a) image.Set(a, static_cast<std::uint8_t>(0x10 + a));
  isp::FixVectorChecksum(image);
  std::uint32_t sum = 0;
  for (std::uint32_t w = 0; w < 8; ++w) {
    std::uint32_t v = 0;
    for (std::uint32_t b = 0; b < 4; ++b) v |= std::uint32_t{image.At(w * 4 + b)} << (8 * b);
    sum += v;
  }
  EXPECT_EQ(sum, 0u);
  // The computed word must also count as given, because the chunk plan is built from given bytes.
  EXPECT_TRUE(image.Given(0x14));
}

}  // namespace
