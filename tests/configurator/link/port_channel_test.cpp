// The port channel over the scripted platform: every result code with its message, the end rules
// of a read, and the time-out arithmetic at its edges.
#include <gtest/gtest.h>

#include <optional>

#include "tests/configurator/link/link_fixture.h"

namespace {

using Outcome = platform::FakeBackend::Outcome;
using platform::RequestStart;
constexpr std::uint32_t Never = platform::FakeBackend::Never;
constexpr std::uint32_t NearWrap = 0xFFFFFFF0u;

class PortChannelTest : public FakeLinkTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(PrinterLink::Open(), 0);  // no USB printer: the scripted COM1
    boxes.boxes.clear();
  }
  void TearDown() override { PrinterLink::Close(); }

  // Every operation closes the events it made and leaves no request behind.
  void ExpectCleanEnd() {
    EXPECT_EQ(fake.eventsCreated, fake.eventsClosed);
    EXPECT_EQ(fake.Outstanding(), 0);
  }
};

struct CodeCase {
  const char* name;
  std::vector<Outcome> script;
  std::uint32_t timeoutMs;
  std::uint32_t startTick;
  int eventFailures;
  int result;
  const char* message;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class WriteCodes : public PortChannelTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(WriteCodes, ResultAndMessage) {
  const CodeCase& c = GetParam();
  fake.writes.assign(c.script.begin(), c.script.end());
  fake.eventFailures = c.eventFailures;
  fake.now = c.startTick;
  const std::uint8_t frame[] = {0x1B, 0x56, 0x4C};
  EXPECT_EQ(PortChannel::Write(frame, 3, c.timeoutMs), c.result);
  if (c.message) {
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, c.message);
    EXPECT_EQ(boxes.boxes[0].kind, dialogs::BoxKind::Application);
  } else {
    EXPECT_TRUE(boxes.boxes.empty());
  }
  ExpectCleanEnd();
}

Outcome WriteOf(std::uint32_t bytes) {
  Outcome o;
  o.bytes = bytes;
  return o;
}

// One case to a line; clang-format would give each field a line of its own.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    PortChannel, WriteCodes,
    ::testing::Values(
        CodeCase{"CompletesAtOnce", {}, 100, 1000, 0, 0, nullptr},
        CodeCase{"FewerBytesThanAskedStillSucceed", {WriteOf(1)}, 100, 1000, 0, 0, nullptr},
        CodeCase{"PendingThenComplete", {Outcome::Pending(40)}, 100, 1000, 0, 0, nullptr},
        CodeCase{"PendingWithoutLimit", {Outcome::Pending(90000)}, 0, 1000, 0, 0, nullptr},
        CodeCase{"EventFails", {}, 100, 1000, 1, -1, "error making write event  -1"},
        CodeCase{"Refused", {Outcome::Refused()}, 100, 1000, 0, -2, "write failed  -2"},
        CodeCase{"StateFails", {Outcome::StateFails(RequestStart::Pending)}, 100, 1000, 0, -3,
                 "write failed (no timeout)  -3"},
        CodeCase{"TimedOut", {Outcome::Pending(Never)}, 100, 1000, 0, -4, "write timed out  -4"},
        CodeCase{"TimedOutAcrossWrap", {Outcome::Pending(Never)}, 100, NearWrap, 0, -5, "write timed out  -5"},
        CodeCase{"BlockingWaitFails", {Outcome::StateFails(RequestStart::Pending)}, 0, 1000, 0, -6,
                 "permanent write failure  -6"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class ReadCodes : public PortChannelTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ReadCodes, ResultAndMessage) {
  const CodeCase& c = GetParam();
  fake.reads.assign(c.script.begin(), c.script.end());
  fake.eventFailures = c.eventFailures;
  fake.now = c.startTick;
  std::uint8_t reply[64];
  std::int32_t received = -1;
  EXPECT_EQ(PortChannel::Read(reply, sizeof reply, 0, received, c.timeoutMs), c.result);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, c.message);
  EXPECT_EQ(boxes.boxes[0].kind, dialogs::BoxKind::Application);
  ExpectCleanEnd();
}

Outcome CompletedButNeverEnds() {
  Outcome o;
  o.delayMs = Never;
  return o;
}

// One case to a line; clang-format would give each field a line of its own.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    PortChannel, ReadCodes,
    ::testing::Values(
        CodeCase{"EventFails", {}, 10, 1000, 1, -1, "error creating event"},
        CodeCase{"Refused", {Outcome::Refused()}, 10, 1000, 0, -2, "error issuing read -2"},
        CodeCase{"PendingStateFails", {Outcome::StateFails(RequestStart::Pending)}, 10, 1000, 0, -2,
                 "error completing read -21"},
        CodeCase{"PendingStateFailsWithoutLimit", {Outcome::StateFails(RequestStart::Pending)}, 0, 1000, 0, -2,
                 "error completing read -21"},
        CodeCase{"CompletedStateFails", {Outcome::StateFails(RequestStart::Completed)}, 10, 1000, 0, -5,
                 "read permanent failure  -5"},
        CodeCase{"PendingTimedOut", {Outcome::Pending(Never)}, 10, 1000, 0, -6, "read timed out -6"},
        CodeCase{"CompletedButStateNeverEnds", {CompletedButNeverEnds()}, 10, 1000, 0, -6, "read timed out -6"},
        CodeCase{"PendingTimedOutAcrossWrap", {Outcome::Pending(Never)}, 10, NearWrap + 5, 0, -7,
                 "read timed out -7"},
        CodeCase{"CompletedBlockingStateFails", {Outcome::StateFails(RequestStart::Completed)}, 0, 1000, 0, -8,
                 "read failed (no timeout) -8"},
        CodeCase{"ReplyIncomplete", {Outcome::Data({0x41})}, 10, 1000, 0, -9, "read timed out -9"},
        CodeCase{"ReplyIncompleteAcrossWrap", {Outcome::Data({0x41})}, 10, NearWrap + 5, 0, -10,
                 "read timed out -10"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct EndCase {
  const char* name;
  std::vector<std::string> requests;  // what each read request delivers; then silence
  std::int32_t expected;
  int result;
  std::string stored;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ReadEnd : public PortChannelTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ReadEnd, EndsOnlyOnTrailingEtxOrExactCount) {
  const EndCase& c = GetParam();
  for (const auto& r : c.requests) fake.reads.push_back(Outcome::Data(Bytes(r)));
  std::uint8_t reply[256];
  std::int32_t received = -1;
  EXPECT_EQ(PortChannel::Read(reply, sizeof reply, c.expected, received, 10), c.result);
  EXPECT_EQ(std::string(reply, reply + received), c.stored);
  ExpectCleanEnd();
}

// One case to a line; clang-format would give each field a line of its own.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    PortChannel, ReadEnd,
    ::testing::Values(
        EndCase{"EtxEndsReply", {"12\x03"}, 0, 0, "12\x03"},
        EndCase{"EtxBeforeCountEndsReply", {"1\x03"}, 10, 0, "1\x03"},
        EndCase{"EtxInsideRequestDoesNotEnd", {"1\x03" "2", "3\x03"}, 0, 0, "1\x03" "23\x03"},
        EndCase{"EtxInsideRequestThenSilence", {"1\x03" "2"}, 0, -9, "1\x03" "2"},
        EndCase{"ExactCountOverRequests", {"AB", "C"}, 3, 0, "ABC"},
        EndCase{"PassingTheCountDoesNotEnd", {"AB"}, 1, -9, "AB"},
        EndCase{"PassingTheCountThenEtx", {"AB", "\x03"}, 1, 0, "AB\x03"},
        EndCase{"WholeRequestCopiedPastCount", {"ABCD\x03"}, 2, 0, "ABCD\x03"},
        EndCase{"WithoutCountOnlyEtxEnds", {"ABC"}, 0, -9, "ABC"},
        EndCase{"EmptyRequestsEndNothing", {"", "", "7\x03"}, 0, 0, "7\x03"},
        EndCase{"EmptyRequestsOnly", {"", ""}, 0, -9, ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(PortChannelTest, ReadNeverStoresPastTheCallersBuffer) {
  struct Guarded {
    std::uint8_t reply[5];
    std::uint8_t guard[64];
  } buffer{};
  std::fill(std::begin(buffer.guard), std::end(buffer.guard), 0xEE);
  fake.reads.push_back(Outcome::Data(Bytes("ABC")));
  fake.reads.push_back(Outcome::Data(Bytes("DEFG\x03")));
  std::int32_t received = -1;
  EXPECT_EQ(PortChannel::Read(buffer.reply, sizeof buffer.reply, 0, received, 10), -11);
  EXPECT_EQ(received, 5);
  EXPECT_EQ(std::string(buffer.reply, buffer.reply + 5), "ABCDE");
  for (std::uint8_t b : buffer.guard) ASSERT_EQ(b, 0xEE);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"reply too long -11"});
  ExpectCleanEnd();
}

TEST_F(PortChannelTest, ReplyFillingTheBufferExactlyIsFine) {
  std::uint8_t reply[3];
  fake.reads.push_back(Outcome::Data(Bytes("AB\x03")));
  std::int32_t received = -1;
  EXPECT_EQ(PortChannel::Read(reply, sizeof reply, 0, received, 10), 0);
  EXPECT_EQ(received, 3);
}

TEST_F(PortChannelTest, ZeroByteWriteCompletes) {
  EXPECT_EQ(PortChannel::Write(nullptr, 0, 100), 0);
  ASSERT_EQ(fake.written.size(), 1u);
  EXPECT_TRUE(fake.written[0].empty());
  EXPECT_TRUE(boxes.boxes.empty());
}

// The time-out passes only when the elapsed time is greater than it: a request that ends on the
// deadline's tick is in time, and a silent one fails on the very next tick, not later.
struct EdgeCase {
  const char* name;
  std::uint32_t startTick;
  std::uint32_t delayMs;
  std::uint32_t timeoutMs;
  bool isRead;
  int result;
  std::optional<std::uint32_t> failedAfterMs;
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class TimeoutEdge : public PortChannelTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(TimeoutEdge, StrictlyGreaterAtTickResolution) {
  const EdgeCase& c = GetParam();
  fake.now = c.startTick;
  int result;
  if (c.isRead) {
    fake.reads.push_back(Outcome::Data(Bytes("ok\x03"), c.delayMs));
    std::uint8_t reply[64];
    std::int32_t received = 0;
    result = PortChannel::Read(reply, sizeof reply, 0, received, c.timeoutMs);
  } else {
    fake.writes.push_back(Outcome::Pending(c.delayMs));
    const std::uint8_t byte = 0x30;
    result = PortChannel::Write(&byte, 1, c.timeoutMs);
  }
  EXPECT_EQ(result, c.result);
  if (c.failedAfterMs) {
    EXPECT_EQ(fake.now - c.startTick, *c.failedAfterMs);
  }
  ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(PortChannel, TimeoutEdge,
                         ::testing::Values(EdgeCase{"WriteEndsOnDeadline", 1000, 100, 100, false, 0, {}},
                                           EdgeCase{"WriteSilentFailsOneTickLater", 1000, Never, 100, false, -4, 101},
                                           EdgeCase{"ReadEndsOnDeadline", 1000, 10, 10, true, 0, {}},
                                           EdgeCase{"ReadSilentFailsOneTickLater", 1000, Never, 10, true, -6, 11},
                                           EdgeCase{"WriteAcrossWrapInTime", NearWrap, 60, 100, false, 0, {}},
                                           EdgeCase{"WriteAcrossWrapFailsWithSecondCode", NearWrap, Never, 100, false,
                                                    -5, 101},
                                           EdgeCase{"ReadAcrossWrapInTime", NearWrap + 5, 15, 20, true, 0, {}},
                                           EdgeCase{"ReadNoLimitWaitsAsLongAsItTakes", 1000, 600000, 0, true, 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that timed out is cancelled before Write returns, so the next operation starts clean.
TEST_F(PortChannelTest, TimedOutRequestIsCancelledBeforeReturn) {
  fake.writes.push_back(Outcome::Pending(Never));
  const std::uint8_t frame[] = {1, 2, 3};
  ASSERT_EQ(PortChannel::Write(frame, 3, 100), -4);
  EXPECT_EQ(fake.cancels, 1);
  EXPECT_EQ(fake.Outstanding(), 0);
  fake.reads.push_back(Outcome::Pending(Never));
  std::uint8_t reply[64];
  std::int32_t received = 0;
  ASSERT_EQ(PortChannel::Read(reply, sizeof reply, 0, received, 10), -6);
  EXPECT_EQ(fake.cancels, 2);
  EXPECT_EQ(fake.Outstanding(), 0);
  EXPECT_EQ(PortChannel::Write(frame, 3, 100), 0);
}

// A silent port does not make the read ask again and again within one tick: it sleeps until the
// deadline, so a 10 ms read takes a couple of requests, not thousands.
TEST_F(PortChannelTest, SilentPortIsNotPolledHot) {
  std::uint8_t reply[64];
  std::int32_t received = 0;
  EXPECT_EQ(PortChannel::Read(reply, sizeof reply, 0, received, 10), -9);
  EXPECT_LE(fake.readRequests, 3);
  EXPECT_EQ(fake.now - 1000, 11u);
}

// A reply that comes after its read timed out must not be read as the answer to the next query: the
// next write first drops input until the line is quiet for a reply pause, and never waits unbounded.
TEST_F(PortChannelTest, AfterATimedOutReadTheLateReplyIsDroppedBeforeTheNextWrite) {
  const std::uint8_t query[] = {0x1B, 0x3F, 0x4C};
  std::uint8_t reply[64];
  std::int32_t received = 0;
  const struct {
    const char* name;
    std::vector<Outcome> arriving;  // what comes in after the time-out
    std::uint32_t lastsMs;          // how long the next write waits for the line to fall quiet
  } cases[] = {
      {"nothing", {}, PortChannel::LateReplyQuietMs},
      {"a late byte 40 ms on", {Outcome::Data({0x07}, 40)}, 40 + PortChannel::LateReplyQuietMs},
      {"a stream that does not stop", std::vector<Outcome>(40, Outcome::Data({0xAA}, 30)),
       PortChannel::LateReplyLimitMs},
  };
  for (const auto& c : cases) {
    fake.reads.assign({Outcome::Pending(Never)});
    ASSERT_EQ(PortChannel::Read(reply, sizeof reply, 1, received, 10), -6) << c.name;
    fake.reads.assign(c.arriving.begin(), c.arriving.end());
    const std::uint32_t before = fake.now;
    ASSERT_EQ(PortChannel::Write(query, 3, 100), 0) << c.name;
    EXPECT_GE(fake.now - before, c.lastsMs) << c.name;
    EXPECT_LE(fake.now - before, c.lastsMs + 30) << c.name;
    // The next query's own reply is what the next read gets.
    fake.reads.assign({Outcome::Data({0x05})});
    ASSERT_EQ(PortChannel::Read(reply, sizeof reply, 1, received, 10), 0) << c.name;
    EXPECT_EQ(reply[0], 0x05) << c.name;
    // Once dropped, nothing is waited for again.
    const std::uint32_t after = fake.now;
    ASSERT_EQ(PortChannel::Write(query, 3, 100), 0);
    EXPECT_EQ(fake.now, after) << c.name;
  }
  ExpectCleanEnd();
}

}  // namespace
