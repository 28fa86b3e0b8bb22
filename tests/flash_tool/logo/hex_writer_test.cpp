// HexWriter: the record texts, the state after each code, flushing, the return to the start state.
#include "flash_tool/logo/hex_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/flash_tool/logo/logo_test_support.h"

namespace {

using HexWriter::Emit;
using HexWriter::HexData;
using HexWriter::HexEnd;
using HexWriter::HexExtAddress;
using HexWriter::HexFlush;

using Calls = std::vector<std::pair<std::int32_t, std::uint32_t>>;

// Collects what the writer writes in memory.
class Capture {
 public:
  // The stream stores the addresses of buffer_ and size_ and updates both on flush or close.
  // stream_ is declared after them so that their initializers run first and do not wipe what
  // open_memstream sets.
  Capture() : stream_(open_memstream(&buffer_, &size_)) {}
  ~Capture() {
    // Close comes before free, because the stream owns and may still write to the buffer until it
    // is closed.
    std::fclose(stream_);
    std::free(buffer_);
  }
  std::FILE* Stream() { return stream_; }
  // What was written since the last Take.
  std::string Take() {
    // buffer_ and size_ are up to date only after a flush.
    std::fflush(stream_);
    std::string text(buffer_, size_);
    std::fclose(stream_);
    std::free(buffer_);
    buffer_ = nullptr;
    size_ = 0;
    // A fresh stream makes the next Take start empty instead of repeating earlier text.
    stream_ = open_memstream(&buffer_, &size_);
    return text;
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};

// Returns just the text these calls wrote. The writer's own state carries over to the next Feed,
// so a sequence can be split across several calls.
std::string Feed(Capture& capture, const Calls& calls) {
  for (const auto& [code, value] : calls) Emit(capture.Stream(), code, value);
  return capture.Take();
}

Calls DataCalls(const std::vector<std::uint32_t>& bytes) {
  Calls calls;
  for (std::uint32_t b : bytes) calls.push_back({HexData, b});
  return calls;
}

Calls operator+(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Calls Flush = {{HexFlush, 0}};
const Calls End = {{HexEnd, 0}};

// An openRecord of -1 means that no record is open; the first data record of an image then starts
// at 0x8000.
bool IsStartState(const HexWriter::StateView& s) {
  return s.openRecord == -1 && s.address == 0x8000 && s.digitCount == 0 && s.runningSum == 0;
}

class HexWriterTest : public ::testing::Test {
 protected:
  // The state is process-wide: every test starts from the end of an image, which is the start state.
  void SetUp() override {
    // The end code resets the writer whatever state an earlier test left, and Take throws away the
    // end record it writes.
    Emit(capture.Stream(), HexEnd, 0);
    capture.Take();
    ASSERT_TRUE(IsStartState(HexWriter::State()));
  }
  Capture capture;
};

struct TextCase {
  const char* name;
  Calls calls;
  std::string expected;
};

TEST_F(HexWriterTest, WritesTheRecordsOfEachCallSequence) {
  const std::string zeros64(64, '0');
  // The last byte of a record brings the sum of all its bytes to zero modulo 256. For data 01 02
  // 03 the sum 03+80+00+00+01+02+03 is 0x89, giving 77. In the extended address case the caller
  // passes that byte itself: 02+00+00+04+00+05 is 0x0B, giving F5.
  const std::vector<TextCase> cases = {
      {"extended linear address",
       {{HexExtAddress, 0x00}, {HexExtAddress, 0x05}, {HexExtAddress, 0xF5}, {HexFlush, 0}},
       ":020000040005F5\r\n"},
      {"three bytes then flush", DataCalls({0x01, 0x02, 0x03}) + Flush, ":0380000001020377\r\n"},
      {"checksum of 0x80 or more", DataCalls({0xFF}) + Flush, ":01800000FF80\r\n"},
      {"32 bytes: full record, flush writes nothing", DataCalls(std::vector<std::uint32_t>(32, 0x00)) + Flush,
       ":20800000" + zeros64 + "60\r\n"},
      {"33 bytes: full record and one of 1 byte",
       DataCalls(std::vector<std::uint32_t>(32, 0x00)) + DataCalls({0x01}) + Flush,
       ":20800000" + zeros64 + "60\r\n:01802000015E\r\n"},
      {"flush keeps the address", DataCalls({0x01}) + Flush + DataCalls({0x02}) + Flush,
       ":01800000017E\r\n:01800100027C\r\n"},
      {"value cut to its low 8 bits", DataCalls({0x1FF, 0x300}) + Flush, ":02800000FF007F\r\n"},
      {"flush with no record open", Flush + Flush, ""},
      {"codes 2, 3 and 99 do nothing, even inside a record",
       DataCalls({0x01}) + Calls{{2, 0x55}, {3, 0x55}, {99, 0x55}} + DataCalls({0x02, 0x03}) + Flush,
       ":0380000001020377\r\n"},
      {"end of file", End, ":00000001FF\r\n"},
      {"end drops an unflushed record", DataCalls({0x01, 0x02}) + End + DataCalls({0x03}) + Flush,
       ":00000001FF\r\n:01800000037C\r\n"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(Feed(capture, c.calls), c.expected) << c.name;
    // Brings the writer back to its start state for the next case; the text this writes is
    // ignored.
    Feed(capture, Flush + End);
  }
}

struct StateCase {
  const char* name;
  Calls before;
  // Kept apart from the preparing calls so that its output and its effect on the state can be
  // checked alone.
  std::pair<std::int32_t, std::uint32_t> call;
  std::string written;
  // Holds the type of the record left open: 0 for data, 4 for extended address, -1 for none.
  std::int32_t openAfter;
};

TEST_F(HexWriterTest, EachCodeWritesAndLeavesTheOpenRecordAsItsStateTableSays) {
  // Extended address bytes are written at once, while data bytes are held back until a flush or
  // the 32nd byte, because the record begins with its byte count. For 32 bytes of 0x11 the sum
  // 0x20+0x80+0x220 ends in C0, giving the checksum 40.
  const std::vector<StateCase> cases = {
      {"none, ext address", {}, {HexExtAddress, 0x00}, ":0200000400", 4},
      {"ext open, ext address", {{HexExtAddress, 0x00}}, {HexExtAddress, 0x05}, "05", 4},
      {"ext open, flush",
       {{HexExtAddress, 0x00}, {HexExtAddress, 0x05}, {HexExtAddress, 0xF5}},
       {HexFlush, 0},
       "\r\n",
       -1},
      {"none, data", {}, {HexData, 0xAB}, "", 0},
      {"data open, data", DataCalls({0x01}), {HexData, 0x02}, "", 0},
      {"data open, 32nd byte",
       DataCalls(std::vector<std::uint32_t>(31, 0x11)),
       {HexData, 0x11},
       ":20800000" + std::string(64, '1') + "40\r\n",
       -1},
      {"data open, flush", DataCalls({0x01}), {HexFlush, 0}, ":01800000017E\r\n", -1},
      {"none, flush", {}, {HexFlush, 0}, "", -1},
      {"data open, end", DataCalls({0x01, 0x02}), {HexEnd, 0}, ":00000001FF\r\n", -1},
      {"ext open, end", {{HexExtAddress, 0x00}}, {HexEnd, 0}, ":00000001FF\r\n", -1},
  };
  for (const StateCase& c : cases) {
    // The text of the preparing calls is dropped here, so the next check sees the output of one
    // call.
    Feed(capture, c.before);
    EXPECT_EQ(Feed(capture, {c.call}), c.written) << c.name;
    EXPECT_EQ(HexWriter::State().openRecord, c.openAfter) << c.name;
    // Ending must also restore the address, digit count and running sum, which openRecord alone
    // would not show.
    if (c.call.first == HexEnd) {
      EXPECT_TRUE(IsStartState(HexWriter::State())) << c.name;
    }
    Feed(capture, Flush + End);
  }
}

TEST_F(HexWriterTest, SecondImageAfterEndIsByteForByteAFreshWritersImage) {
  Calls image = Calls{{HexExtAddress, 0x00}, {HexExtAddress, 0x02}, {HexExtAddress, 0xF8}} + Flush;
  // 77 bytes make two full records and one of 13. The values pass 255 from i = 37 on, where 259 is
  // cut to 3, so the cut to eight bits is covered as well.
  for (std::uint32_t i = 0; i < 77; ++i) image.push_back({HexData, i * 7});
  image = image + Flush + End;
  const std::string first = Feed(capture, image);
  EXPECT_TRUE(IsStartState(HexWriter::State()));
  // Any address, sum or digits left over from the first image would make this text differ.
  EXPECT_EQ(Feed(capture, image), first);

  // Every line ends in CR LF and the records read back to the bytes given.
  const logo_test::HexFile file = logo_test::ParseHex(first);
  ASSERT_TRUE(file.valid) << file.problem;
  // One extended address record, three data records and the end record. The third data record
  // starts 64 bytes in, at 0x8040.
  ASSERT_EQ(file.records.size(), 1u + 3u + 1u);
  EXPECT_EQ(file.records[3].address, 0x8040u);
  EXPECT_EQ(file.records[3].data.size(), 13u);
  logo_test::Bytes data;
  ASSERT_TRUE(logo_test::ContiguousImage(file, data));
  for (std::size_t i = 0; i < data.size(); ++i) ASSERT_EQ(data[i], static_cast<std::uint8_t>(i * 7)) << i;
}

TEST_F(HexWriterTest, BytesBeyondAddress0xFFFFAreDroppedNotWrittenWithAWideAddress) {
  // 32768 bytes fill 0x8000 to 0xFFFF exactly, as 1024 records of 32 bytes with the last at
  // 0xFFE0. The last record is full, so no flush is needed to write it.
  const std::string full = Feed(capture, DataCalls(std::vector<std::uint32_t>(32768, 0x5A)));
  const logo_test::HexFile file = logo_test::ParseHex(full);
  ASSERT_TRUE(file.valid) << file.problem;
  ASSERT_EQ(file.records.size(), 1024u);
  EXPECT_EQ(file.records.back().address, 0xFFE0u);
  // The next address would be 0x10000, which does not fit the four address digits of a record, so
  // neither the bytes nor the flush write anything.
  EXPECT_EQ(Feed(capture, DataCalls({0x01, 0x02}) + Flush), "");
  // Ending still works after dropped bytes and makes the writer ready for another image.
  EXPECT_EQ(Feed(capture, End), ":00000001FF\r\n");
  EXPECT_TRUE(IsStartState(HexWriter::State()));
}

}  // namespace
