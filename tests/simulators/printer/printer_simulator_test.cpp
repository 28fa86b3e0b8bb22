// The printer simulator as a client on its pseudo-terminal sees it: replies, stored registers, the
// access codes, the paper and state files, and the faults it injects.
#include "simulators/printer/printer_simulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "tests/support/wait_until.h"

namespace {

using simulators::PrinterSimOptions;
using simulators::PrinterSimulator;
using Bytes = std::vector<std::uint8_t>;

// Runs the simulator on a pseudo-terminal and talks to it through a second descriptor, as a real
// client would. Start must come first: it opens the simulator, starts serving and connects client.
// Tests then send frames and compare the bytes that come back, or look at the simulator's own
// registers, paper and frame history. Since it serves while the test runs, the helpers wait on the
// frame count instead of guessing a delay. The last two tests need no terminal and call Feed and
// the argument parser directly.
class PrinterSimTest : public ::testing::Test {
 protected:
  void Start(const PrinterSimOptions& options = {}) {
    printer = std::make_unique<PrinterSimulator>(options);
    std::string error;
    ASSERT_TRUE(printer->Open(error)) << error;
    printer->Start();
    // The path exists only after Open has made the terminal. O_NOCTTY keeps it from becoming the
    // test's controlling terminal, and O_NONBLOCK keeps a read from blocking.
    client = ::open(printer->Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(client, 0);
    termios t{};
    tcgetattr(client, &t);
    // Without raw mode the terminal would echo replies back to the printer, translate line ends
    // and hold input until a newline.
    cfmakeraw(&t);
    tcsetattr(client, TCSANOW, &t);
  }
  // GoogleTest calls this after each test, and one test also calls it by hand between its
  // printers. The client is closed before the printer stops.
  void TearDown() override {
    if (client >= 0) close(client);
    if (printer) printer->Stop();
  }

  void Send(const Bytes& bytes) {
    ASSERT_EQ(write(client, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Everything that arrives until the line has been quiet for quietMs; each read is one chunk.
  Bytes Receive(int quietMs = 60, std::vector<std::size_t>* chunks = nullptr) {
    Bytes bytes;
    pollfd p{client, POLLIN, 0};
    // The time-out starts afresh with each poll, so quietMs counts from the last piece received,
    // not from the start.
    while (poll(&p, 1, quietMs) > 0) {
      std::uint8_t buffer[256];
      const ssize_t n = read(client, buffer, sizeof buffer);
      // After a hangup, poll keeps reporting the descriptor as ready while read gives no data, so
      // the loop must end here.
      if (n <= 0) break;
      bytes.insert(bytes.end(), buffer, buffer + n);
      if (chunks) chunks->push_back(static_cast<std::size_t>(n));
    }
    return bytes;
  }

  // Sends a frame and takes its reply, which the printer has written by the time it counts the frame.
  Bytes Exchange(const Bytes& frame) {
    // The count is taken before sending, because the printer may handle the frame before the next
    // statement runs. The wait relies on the history growing: once it holds FrameHistory frames
    // its size stays the same, so a test has to stay below that number.
    const std::size_t before = printer->Frames().size();
    Send(frame);
    EXPECT_TRUE(testing_support::WaitUntil([&] { return printer->Frames().size() > before; }));
    return Receive(20);
  }

  // Sends a frame that gets no reply and waits until the printer has handled it.
  void SendFrame(const Bytes& frame) {
    const std::size_t before = printer->Frames().size();
    Send(frame);
    // ASSERT is possible here because the function returns void; Exchange returns bytes and has to
    // use EXPECT.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return printer->Frames().size() > before; }));
  }

  std::unique_ptr<PrinterSimulator> printer;
  int client = -1;
};

TEST_F(PrinterSimTest, QueriesAnswerByTheirRange) {
  Start();
  // The text reply repeats the three query bytes, then gives six characters and ETX: 10 bytes in
  // all.
  Bytes model{0x1B, 0x3F, 0x30};
  for (char c : std::string("KV5310")) model.push_back(static_cast<std::uint8_t>(c));
  model.push_back(0x03);
  // The ids sit at the edges of the ranges: 0x6F still answers with one byte while 0x70 gets
  // nothing, and 0x2F lies just below 0x30, which answers with text. Unanswered queries count as
  // frames too, otherwise Exchange would time out on them.
  const struct {
    std::uint8_t id;
    Bytes reply;
  } cases[] = {{0x30, model}, {0x4C, {0x05}}, {0x61, {0x18}}, {0x6F, {0x0F}}, {0x40, {}}, {0x70, {}}, {0x2F, {}}};
  for (const auto& c : cases) EXPECT_EQ(Exchange({0x1B, 0x3F, c.id}), c.reply) << int(c.id);
}

TEST_F(PrinterSimTest, SetFramesStoreUnlessLockedAndCodesSwitchTheLock) {
  PrinterSimOptions options;
  options.unlockCode = "UNLK2345";
  options.lockCode = "LOCK6789";
  Start(options);
  // The two bytes after 0x28 are the length, low byte first: 0x09 0x00 is 9, the id 0x40 plus
  // eight code characters. The shorter set frames below carry 2, an id and one value.
  const Bytes lock{0x1B, 0x28, 0x09, 0x00, 0x40, 'L', 'O', 'C', 'K', '6', '7', '8', '9'};
  const Bytes unlock{0x1B, 0x28, 0x09, 0x00, 0x40, 'U', 'N', 'L', 'K', '2', '3', '4', '5'};
  const Bytes wrongCode{0x1B, 0x28, 0x09, 0x00, 0x40, 'U', 'N', 'L', 'K', '0', '0', '0', '0'};

  EXPECT_EQ(Exchange({0x1B, 0x28, 0x02, 0x00, 0x4C, 0x00}), Bytes{});
  EXPECT_EQ(Exchange({0x1B, 0x3F, 0x4C}), Bytes{0x00});
  Send(lock);
  EXPECT_EQ(Exchange({0x1B, 0x28, 0x02, 0x00, 0x4C, 0x09}), Bytes{});
  EXPECT_TRUE(printer->Locked());
  // A set frame gets no reply whether it is stored or not, so only the register shows that 0x09
  // was ignored and 0x00 kept.
  EXPECT_EQ(printer->Register(0x4C), 0x00);
  // This code has the right length and id, so only its text can be the reason for the refusal.
  SendFrame(wrongCode);
  EXPECT_TRUE(printer->Locked());
  Send(unlock);
  EXPECT_EQ(Exchange({0x1B, 0x28, 0x02, 0x00, 0x4C, 0x09}), Bytes{});
  EXPECT_FALSE(printer->Locked());
  EXPECT_EQ(printer->Register(0x4C), 0x09);
}

TEST_F(PrinterSimTest, TextGoesToPaperAndEnqAnswersTheStatus) {
  // The process id in the name keeps test runs at the same time from sharing a file.
  const std::string paper = std::filesystem::temp_directory_path() / ("kv5300-paper-" + std::to_string(getpid()));
  std::filesystem::remove(paper);
  PrinterSimOptions options;
  options.status = 0x5A;
  options.paperFile = paper;
  Start(options);
  // The last byte, 0x05, asks for the status. It is answered with 0x5A and does not appear on the
  // paper.
  EXPECT_EQ(Exchange({'t', 'e', 's', 't', 'i', 'n', 'g', 0x0A, 0x0A, 0x05}), Bytes{0x5A});
  EXPECT_EQ(printer->Paper(), "testing\n\n");
  std::stringstream text;
  // The file is read while the printer is still running, so the text must reach it without waiting
  // for Stop.
  text << std::ifstream(paper).rdbuf();
  EXPECT_EQ(text.str(), "testing\n\n");
  std::filesystem::remove(paper);
}

TEST_F(PrinterSimTest, StateFileKeepsRegistersBetweenRuns) {
  const std::string state = std::filesystem::temp_directory_path() / ("kv5300-state-" + std::to_string(getpid()));
  std::filesystem::remove(state);
  PrinterSimOptions options;
  options.stateFile = state;
  Start(options);
  Exchange({0x1B, 0x28, 0x02, 0x00, 0x57, 0x2A});
  close(client);
  // Marks the descriptor as closed, so that TearDown does not close the same number again.
  client = -1;
  // The first printer is finished before the second one opens the same state file. TearDown stops
  // it once more, so Stop has to accept a second call.
  printer->Stop();

  PrinterSimulator second(options);
  std::string error;
  ASSERT_TRUE(second.Open(error)) << error;
  EXPECT_EQ(second.Register(0x57), 0x2A);
  // This register was never set, so it still has the 0x05 that a new printer answers with.
  EXPECT_EQ(second.Register(0x4C), 0x05);
  std::filesystem::remove(state);
}

TEST_F(PrinterSimTest, StateFileThatCannotBeWrittenIsRefusedAtOpen) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("kv5300-state-dir-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  PrinterSimOptions options;
  options.stateFile = folder / "missing" / "state";  // its folder does not exist
  PrinterSimulator refused(options);
  std::string error;
  // Open itself fails, before a client could send settings that would be lost. The message must
  // name both the path and the system's reason.
  EXPECT_FALSE(refused.Open(error));
  EXPECT_NE(error.find(options.stateFile), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

  // A save that fails while serving is kept for the program to report, and cleared by one that works.
  std::filesystem::create_directories(folder);
  options.stateFile = folder / "state";
  Start(options);
  EXPECT_EQ(printer->SaveError(), "");
  std::filesystem::create_directory(folder / "state.tmp");  // the temporary file cannot be made
  // A set frame triggers a save. The frame is still handled and counted although the save fails,
  // and the error stays readable afterwards.
  SendFrame({0x1B, 0x28, 0x02, 0x00, 0x57, 0x2A});
  EXPECT_NE(printer->SaveError().find("state.tmp"), std::string::npos) << printer->SaveError();
  std::filesystem::remove(folder / "state.tmp");
  SendFrame({0x1B, 0x28, 0x02, 0x00, 0x57, 0x2B});
  EXPECT_EQ(printer->SaveError(), "");
  std::filesystem::remove_all(folder);
}

TEST_F(PrinterSimTest, FaultsShapeTheReplies) {
  PrinterSimOptions options;
  options.garbage = true;
  options.split = true;
  Start(options);
  // A stray byte, the echoed query, "FW 3.07" and ETX, in more than one piece. A loaded machine may
  // join all pieces before the reader wakes, so the split has to show in one of a few replies.
  std::size_t mostChunks = 0;
  // At most five tries, ending early once a reply has come in two or more pieces. Each try also
  // checks the reply: 1 stray byte + 3 query bytes + 7 characters + ETX = 12.
  for (int attempt = 0; attempt < 5 && mostChunks < 2; ++attempt) {
    std::vector<std::size_t> chunks;
    Send({0x1B, 0x3F, 0x31});
    const Bytes reply = Receive(60, &chunks);
    ASSERT_EQ(reply.size(), 12u);
    EXPECT_EQ(reply.front(), PrinterSimulator::StrayByte);
    EXPECT_EQ(reply.back(), 0x03);
    mostChunks = std::max(mostChunks, chunks.size());
  }
  EXPECT_GE(mostChunks, 2u);
}

TEST_F(PrinterSimTest, SilentDelayedAndHangingUpPrinters) {
  {
    PrinterSimOptions options;
    options.silent = true;
    Start(options);
    EXPECT_EQ(Exchange({0x1B, 0x3F, 0x4C}), Bytes{});
    TearDown();
  }
  {
    PrinterSimOptions options;
    options.delayMs = 150;
    Start(options);
    Send({0x1B, 0x3F, 0x4C});
    EXPECT_EQ(Receive(100), Bytes{});  // not within the first 100 ms
    EXPECT_EQ(Receive(200), Bytes{0x05});
    TearDown();
  }
  {
    // Only the chosen register answers late; the others at once.
    PrinterSimOptions options;
    options.delayMs = 150;
    options.delayedId = 0x56;
    Start(options);
    EXPECT_EQ(Exchange({0x1B, 0x3F, 0x4C}), Bytes{0x05});
    Send({0x1B, 0x3F, 0x56});
    EXPECT_EQ(Receive(100), Bytes{});
    EXPECT_EQ(Receive(200), Bytes{0x03});
    TearDown();
  }
  {
    // Gone silent after two frames: the second is still answered, then nothing is answered or taken.
    PrinterSimOptions options;
    options.silentAfter = 2;
    Start(options);
    EXPECT_EQ(Exchange({0x1B, 0x3F, 0x4C}), Bytes{0x05});
    EXPECT_EQ(Exchange({0x1B, 0x3F, 0x4C}), Bytes{0x05});
    Send({0x1B, 0x28, 0x02, 0x00, 0x4C, 9});
    EXPECT_EQ(Exchange({0x1B, 0x3F, 0x4C}), Bytes{});
    EXPECT_EQ(printer->Register(0x4C), 5);
    EXPECT_FALSE(printer->HungUp());
    TearDown();
  }
  {
    // Zero frames: the first byte already hangs up, unanswered.
    PrinterSimOptions options;
    options.hangupAfter = 0;
    Start(options);
    Send({0x1B, 0x3F, 0x4C});
    EXPECT_TRUE(testing_support::WaitUntil([&] { return printer->HungUp(); }));
    EXPECT_EQ(Receive(20), Bytes{});
    TearDown();
  }
  {
    PrinterSimOptions options;
    options.hangupAfter = 1;
    Start(options);
    EXPECT_EQ(Exchange({0x1B, 0x3F, 0x4C}), Bytes{0x05});
    EXPECT_FALSE(printer->HungUp());
    Send({0x1B, 0x3F, 0x4C});
    EXPECT_TRUE(testing_support::WaitUntil([&] { return printer->HungUp(); }));
    pollfd p{client, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 200), 1);
    EXPECT_TRUE(p.revents & (POLLHUP | POLLERR)) << p.revents;
  }
}

TEST(PrinterSimulatorFramesTest, KeepsABoundedHistoryOfTheLatestFrames) {
  PrinterSimulator printer({});
  // Ten frames more than the history holds: those with i from 0 to 9 are dropped, so the oldest
  // one left ends in 10.
  const std::size_t total = PrinterSimulator::FrameHistory + 10;
  for (std::size_t i = 0; i < total; ++i) {
    // The last byte is i modulo 256, which is why the final check casts total - 1 in the same way.
    const Bytes frame{0x1B, 0x28, 0x02, 0x00, 0x41, static_cast<std::uint8_t>(i)};
    printer.Feed(frame.data(), frame.size());
  }
  const std::vector<Bytes> frames = printer.Frames();
  ASSERT_EQ(frames.size(), PrinterSimulator::FrameHistory);
  EXPECT_EQ(frames.front().back(), 10u);  // the ten oldest went
  EXPECT_EQ(frames.back().back(), static_cast<std::uint8_t>(total - 1));
}

TEST(PrinterSimArgumentsTest, ParsesOptionsAndRefusesBadOnes) {
  const char* good[] = {"sim",      "--status",       "5A", "--baud",       "9600", "--split",        "--unlock-code",
                        "UNLK2345", "--hangup-after", "3",  "--delay-only", "4C",   "--silent-after", "7"};
  PrinterSimOptions options;
  std::string error;
  bool help = false;
  ASSERT_TRUE(simulators::ParsePrinterSimArguments(14, const_cast<char**>(good), options, error, help)) << error;
  EXPECT_EQ(options.delayedId, 0x4C);
  EXPECT_EQ(options.status, 0x5A);
  EXPECT_EQ(options.baud, 9600u);
  EXPECT_TRUE(options.split);
  EXPECT_EQ(options.unlockCode, "UNLK2345");
  EXPECT_EQ(options.hangupAfter, 3);
  EXPECT_EQ(options.silentAfter, 7);
  for (std::vector<const char*> bad : {std::vector<const char*>{"sim", "--status", "1FF"},
                                       {"sim", "--lock-code", "SHORT"},
                                       {"sim", "--baud", "fast"},
                                       {"sim", "extra"},
                                       {"sim", "--delay-only", "70"},
                                       {"sim", "--bogus"}}) {
    PrinterSimOptions ignored;
    EXPECT_FALSE(simulators::ParsePrinterSimArguments(static_cast<int>(bad.size()), const_cast<char**>(bad.data()),
                                                      ignored, error, help))
        << bad[1];
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
