// The simulated bootloader fed byte by byte: synchronisation and echo, the command rules, flash and
// RAM behaviour, the data exchange with RESEND, persistence and the faults it injects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "isp/uu_codec.h"
#include "simulators/target/target_bootloader.h"

namespace {

using simulators::TargetBootloader;
using simulators::TargetOptions;

// Drives one simulated controller in memory: bytes go in through Feed, and the target's output
// callback collects the reply. Since out is emptied before the bytes are fed, a returned string
// holds the reply to that call alone. Tests that need command mode call Ready first, then send
// lines with Say or a W with its data through Write, and compare the replies or look straight into
// boot.Flash(). Echo decides how a reply looks: until "A 0" has been accepted, the line sent comes
// back ahead of its answer.
class Bootloader {
 public:
  explicit Bootloader(const TargetOptions& options = {}) {
    std::string error;
    // The callback holds this, so a Bootloader has to stay where it was built; a copy would still
    // append to the out of the original. A failure is reported with EXPECT because the ASSERT
    // macros return from the function, which a constructor does not allow.
    EXPECT_TRUE(boot.Init(
        options, [this](const std::string& t, simulators::TargetOutput) { out += t; }, error))
        << error;
  }
  // Bytes in, what the target sent back out.
  std::string Feed(const std::string& bytes) {
    out.clear();
    boot.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return out;
  }
  std::string Say(const std::string& line) { return Feed(line + "\r\n"); }
  // Synchronised, echo off, and unlocked unless asked otherwise.
  void Ready(bool unlock = true) {
    // The order is fixed: '?' wakes the target, and the two handshake lines must be accepted
    // before a command is. The replies are not checked here, so a broken handshake shows up as
    // wrong answers later in the test.
    Feed("?");
    Say("Synchronized");
    Say("12000");
    Say("A 0");
    // Without this, P still answers 0, but E, C and G answer 15.
    if (unlock) Say("U 23130");
  }
  // Returns the answer to the W line followed by the answer to each block, so 256 bytes give
  // "0\r\nOK\r\n". Nothing is repeated on RESEND: the target then still waits for that block, and
  // the caller has to send it.
  std::string Write(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    std::string answers = Say("W " + std::to_string(address) + " " + std::to_string(data.size()));
    // With 1000 bytes the first pass sends 900 and the second the remaining 100.
    for (std::size_t i = 0; i < data.size(); i += isp::UuBlockBytes) {
      answers += Feed(isp::EncodeBlock(data.data() + i, std::min(isp::UuBlockBytes, data.size() - i)));
    }
    return answers;
  }

  TargetBootloader boot;
  std::string out;
};

// Byte i is i * 31 + seed modulo 256. As 31 is odd, 256 bytes in a row are all different, so a
// shifted or swapped byte shows up in a comparison.
std::vector<std::uint8_t> Data(std::size_t n, int seed) {
  std::vector<std::uint8_t> d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(i * 31 + static_cast<std::size_t>(seed));
  return d;
}

TEST(TargetSync, HandshakeThenEchoUntilTurnedOff) {
  Bootloader b;
  EXPECT_EQ(b.Feed("xx\r\n"), "") << "nothing is answered before '?'";
  EXPECT_EQ(b.Feed("?"), "Synchronized\r\n");
  EXPECT_EQ(b.Say("Synchronized"), "Synchronized\r\nOK\r\n");
  EXPECT_EQ(b.Say("12000"), "12000\r\nOK\r\n");
  // The line that turns echo off is itself still echoed; the answers after it begin with the
  // return code.
  EXPECT_EQ(b.Say("A 0"), "A 0\r\n0\r\n");
  EXPECT_EQ(b.Say("J"), "0\r\n196389\r\n");
  EXPECT_EQ(b.Say("K"), "0\r\n2\r\n12\r\n");
  EXPECT_EQ(b.Feed("\r\n\r\n"), "") << "extra line ends are ignored";
}

TEST(TargetSync, UnexpectedHandshakeGoesBackToWaiting) {
  Bootloader b;
  b.Feed("?");
  // The line differs from the expected one by a single letter. It is echoed, but no OK follows,
  // which is how a refusal looks at this stage.
  EXPECT_EQ(b.Say("Synchronised"), "Synchronised\r\n");
  EXPECT_EQ(b.Say("J"), "") << "waiting for '?' again";
  EXPECT_EQ(b.Feed("?"), "Synchronized\r\n");
  b.Say("Synchronized");
  EXPECT_EQ(b.Say("12 MHz"), "12 MHz\r\n");
  // Not even an echo comes back, so a refused second handshake line also returns the target to
  // waiting for '?'.
  EXPECT_EQ(b.Say("J"), "");
}

TEST(TargetSync, AQuestionMarkStartingALineStartsANewSession) {
  Bootloader b;
  b.Ready();
  EXPECT_EQ(b.Feed("?"), "Synchronized\r\n");
  b.Say("Synchronized");
  b.Say("12000");
  EXPECT_EQ(b.Say("P 1 1"), "P 1 1\r\n0\r\n") << "echo is on again";
  // P was accepted just before, so the 15 comes from the lost unlock and not from an unprepared
  // sector.
  EXPECT_EQ(b.Say("E 1 1"), "E 1 1\r\n15\r\n") << "and the unlock is gone";
}

TEST(TargetSync, ACommandModeLeftByAnEarlierSessionTakesQuestionMarksAsText) {
  struct Case {
    const char* name;
    bool echoOff;
    std::string pending;
    std::string endOfLine;  // what CR LF brings after three '?'
  };
  const Case cases[] = {
      {"echo on", false, "", "\r\n1\r\n"},
      {"echo off", true, "", "1\r\n"},
      {"echo off, a line cut short", true, "P 1", "12\r\n"},  // "P 1???": PARAM_ERROR
      {"echo on, a line cut short", false, "R 0 4", "\r\n12\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TargetOptions o;
    o.startInCommandMode = true;
    o.startEchoOff = c.echoOff;
    o.startPendingLine = c.pending;
    Bootloader b(o);
    EXPECT_EQ(b.Feed("???"), c.echoOff ? "" : "???") << "no \"Synchronized\": the '?' join the line";
    EXPECT_EQ(b.Feed("\r\n"), c.endOfLine) << "the line with them is no command";
    EXPECT_EQ(b.Say("J"), std::string(c.echoOff ? "" : "J\r\n") + "0\r\n196389\r\n");
    EXPECT_EQ(b.Say("A 0"), std::string(c.echoOff ? "" : "A 0\r\n") + "0\r\n");
    b.Say("P 1 1");
    EXPECT_EQ(b.Say("E 1 1"), "15\r\n") << "the unlock is the host's to give again";
    EXPECT_EQ(b.Feed("?"), "") << "it stays synchronised";
  }

  // Staying synchronised is the same without a start in command mode.
  TargetOptions o;
  o.staySynchronised = true;
  Bootloader b(o);
  b.Ready();
  EXPECT_EQ(b.Feed("?"), "");
  EXPECT_EQ(b.Say(""), "1\r\n");
}

TEST(TargetUnits, EachNewUnitIsABlankControllerWaitingForSynchronisation) {
  TargetOptions o;
  o.staySynchronised = true;
  o.faultyUnit = 2;
  o.refuse = "P";
  Bootloader b(o);
  EXPECT_EQ(b.boot.Unit(), 1);
  b.Ready();
  EXPECT_EQ(b.Say("P 1 1"), "0\r\n") << "the faults are unit 2's only";
  b.Write(0x40000200, Data(256, 1));
  b.Say("C 4096 1073742336 256");
  ASSERT_EQ(b.boot.Flash()[4096], Data(256, 1)[0]);

  b.boot.NextUnit();
  EXPECT_EQ(b.boot.Unit(), 2);
  EXPECT_EQ(b.boot.Flash()[4096], 0xFF) << "a new unit's flash is erased";
  EXPECT_NE(b.boot.Flash()[0x7D001], 0xFF) << "its bootloader stays";
  EXPECT_EQ(b.Say("J"), "") << "it waits for '?'";
  EXPECT_EQ(b.Feed("?"), "Synchronized\r\n");
  b.Say("Synchronized");
  b.Say("12000");
  EXPECT_EQ(b.Say("P 1 1"), "P 1 1\r\n1\r\n") << "echo on, and unit 2 has the faults";

  b.boot.NextUnit();
  b.Ready();
  EXPECT_EQ(b.Say("P 1 1"), "0\r\n") << "unit 3 has none";
}

TEST(TargetUnits, ServedLinesCountARunButNotPartIdReads) {
  Bootloader b;
  b.Feed("?");
  b.Say("Synchronized");
  b.Say("12000");
  EXPECT_EQ(b.boot.ServedLines(), 0u) << "the handshake serves no run";
  b.Say("J");
  b.Say("J");
  b.Say("what");
  EXPECT_EQ(b.boot.ServedLines(), 0u) << "a part id read is how a host asks whether anyone is there";
  b.Say("A 0");
  b.Say("U 23130");
  EXPECT_EQ(b.boot.ServedLines(), 2u);
  b.Write(0x40000200, Data(8, 2));  // the command, one data line and its checksum
  EXPECT_EQ(b.boot.ServedLines(), 5u);
  b.Say("R 64 8");
  b.Say("OK");
  EXPECT_EQ(b.boot.ServedLines(), 7u);
}

TEST(TargetCommands, ReturnCodesFollowTheRules) {
  struct Case {
    std::vector<std::string> lines;
    std::string lastAnswer;
    int model = 1024;
    bool unlock = true;
  };
  // Addresses are in decimal: 1073741824 is 0x40000000, where RAM starts, and 1073742336 is
  // 0x40000200. C takes the flash address, the RAM address and the length. Its failing cases
  // differ from a good copy in one argument: 4100 is no multiple of 256, 300 is not an accepted
  // length, and 1073742338 is no multiple of 4.
  const Case cases[] = {
      {{"P 1 1", "E 1 1"}, "0\r\n"},
      {{"E 1 1"}, "9\r\n"},
      {{"P 1 1", "E 1 1"}, "15\r\n", 1024, false},
      {{"P 1 1", "E 1 1", "E 1 1"}, "9\r\n"},  // an erase locks the sectors again
      {{"P 5 4"}, "7\r\n"},
      {{"P 26 26"}, "0\r\n"},
      {{"P 27 27"}, "7\r\n"},  // the bootloader's own sectors do not exist for the host
      {{"P 15 15"}, "7\r\n", 1023},
      {{"I 0 0"}, "0\r\n"},
      {{"C 4096 1073742336 256"}, "9\r\n"},
      {{"P 1 1", "C 4100 1073742336 256"}, "3\r\n"},
      {{"P 1 1", "C 4096 1073742336 300"}, "6\r\n"},
      {{"P 1 1", "C 4096 1073742338 256"}, "2\r\n"},
      {{"P 1 1", "C 4096 1073741824 256"}, "4\r\n"},
      {{"P 26 26", "C 512000 1073742336 512"}, "5\r\n"},
      {{"P 7 8", "C 28672 1073742336 4096"}, "0\r\n"},
      {{"P 1 1", "C 4096 1073742336 256"}, "15\r\n", 1024, false},
      {{"W 1073741824 4"}, "5\r\n"},
      {{"W 1073774304 4"}, "5\r\n"},  // the top 288 bytes belong to the bootloader
      {{"W 1073742337 4"}, "3\r\n"},
      {{"W 1073742336 5"}, "6\r\n"},
      {{"R 2 4"}, "2\r\n"},
      {{"R 0 6"}, "6\r\n"},
      {{"R 1048576 4"}, "4\r\n"},
      {{"M 64 128 4"}, "0\r\n"},
      {{"U 1234"}, "16\r\n"},
      {{"P 1"}, "12\r\n"},
      {{"A 2"}, "12\r\n"},
      {{"X 1 2"}, "1\r\n"},
      {{"G 0 A"}, "15\r\n", 1024, false},
      {{"G 0 X"}, "12\r\n"},
  };
  for (const Case& c : cases) {
    TargetOptions o;
    o.modelCode = c.model;
    // A new controller for each case, so prepared sectors and the unlock do not carry over.
    Bootloader b(o);
    b.Ready(c.unlock);
    std::string answer;
    // The answers to the preparing lines are overwritten; the last one is what the case is about.
    for (const auto& line : c.lines) answer = b.Say(line);
    EXPECT_EQ(answer, c.lastAnswer) << c.lines.back();
  }
}

TEST(TargetMemory, CopyClearsBitsAndReadsShowTheBootVectors) {
  Bootloader b;
  b.Ready();
  const auto data = Data(256, 1);
  EXPECT_EQ(b.Write(0x40000200, data), "0\r\nOK\r\n");
  EXPECT_EQ(b.Say("P 0 0"), "0\r\n");
  EXPECT_EQ(b.Say("C 0 1073742336 256"), "0\r\n");
  // The flash began erased, all bits set, so this first copy leaves exactly the data.
  EXPECT_TRUE(std::equal(data.begin(), data.end(), b.boot.Flash().begin()));
  EXPECT_EQ(b.Say("C 0 1073742336 256"), "9\r\n") << "a copy locks its sectors again";

  // Programming over programmed flash can only clear bits.
  std::vector<std::uint8_t> zeros(256, 0x0F);
  b.Write(0x40000200, zeros);
  b.Say("P 0 0");
  b.Say("C 0 1073742336 256");
  // data[0x50] is 80 * 31 + 1 modulo 256, which is 0xB1. ANDed with 0x0F it gives 0x01, a value
  // that neither the old nor the new byte has.
  EXPECT_EQ(b.boot.Flash()[0x50], data[0x50] & 0x0F);

  // Reading 0..0x3F shows the bootloader's vectors; beyond, the flash.
  std::string r = b.Say("R 0 128");
  ASSERT_EQ(r.substr(0, 3), "0\r\n");
  std::vector<std::uint8_t> read;
  std::size_t pos = 3;
  // A full UU line carries 45 bytes, so 128 bytes take three lines: 45, 45 and 38. UuDecodeLine
  // appends to read, and the checksum line is left at pos.
  for (int line = 0; line < 3; ++line) {
    const std::size_t eol = r.find("\r\n", pos);
    ASSERT_TRUE(isp::UuDecodeLine(r.substr(pos, eol - pos), read));
    pos = eol + 2;
  }
  EXPECT_EQ(r.substr(pos), std::to_string(isp::BlockChecksum(read.data(), read.size())) + "\r\n");
  ASSERT_EQ(read.size(), 128u);
  EXPECT_NE(read[0], b.boot.Flash()[0]);
  EXPECT_EQ(read[0x40], b.boot.Flash()[0x40]);
  // The host's OK to the last block gets no answer; it ends the R.
  EXPECT_EQ(b.Say("OK"), "");
  EXPECT_EQ(b.Say("M 64 64 4"), "0\r\n") << "back in command mode after the last block";

  EXPECT_EQ(b.Say("I 0 0"), "8\r\n0\r\n" +
                                std::to_string(b.boot.Flash()[0] | b.boot.Flash()[1] << 8 | b.boot.Flash()[2] << 16 |
                                               std::uint32_t{b.boot.Flash()[3]} << 24) +
                                "\r\n");
  // The copy locked sector 0 again, so the erase needs its own P.
  b.Say("P 0 0");
  b.Say("E 0 0");
  EXPECT_EQ(b.boot.Flash()[0], 0xFF);
  EXPECT_EQ(b.Say("I 0 0"), "0\r\n");
}

TEST(TargetDataExchange, WriteAsksForABadBlockAgainAndEscAborts) {
  Bootloader b;
  b.Ready();
  const auto data = Data(1000, 2);  // 900 + 100: two blocks
  const std::string block = isp::EncodeBlock(data.data(), 900);
  EXPECT_EQ(b.Say("W 1073742336 1000"), "0\r\n");
  std::string spoiled = block;
  // Picks whichever letter is not there already, so the block really changes. Position 0 of a UU
  // line is its length, so position 5 alters data and the checksum no longer fits.
  spoiled[5] = spoiled[5] == 'A' ? 'B' : 'A';
  EXPECT_EQ(b.Feed(spoiled), "RESEND\r\n");
  EXPECT_EQ(b.Feed(block), "OK\r\n");
  EXPECT_EQ(b.Feed("\x1b"), "") << "ESC aborts the rest of the W";
  // 100 bytes were still due; an answer to J proves that the target no longer takes input as data.
  EXPECT_EQ(b.Say("J"), "0\r\n196389\r\n");
}

TEST(TargetDataExchange, ReadSendsABlockAgainOnResend) {
  Bootloader b;
  b.Ready();
  const auto data = Data(1000, 3);  // 900 + 100: two blocks
  b.Write(0x40000200, data);
  const std::string first = b.Say("R 1073742336 1000");
  ASSERT_EQ(first.substr(0, 3), "0\r\n");
  EXPECT_EQ(first.substr(3), isp::EncodeBlock(data.data(), 900));
  // RESEND repeats the current block without moving on; the OK below is what releases the next
  // one.
  EXPECT_EQ(b.Say("RESEND"), isp::EncodeBlock(data.data(), 900));
  EXPECT_EQ(b.Say("OK"), isp::EncodeBlock(data.data() + 900, 100));
  EXPECT_EQ(b.Say("OK"), "");
}

TEST(TargetFlashFile, AProgrammedControllerStaysProgrammed) {
  const std::string path = ::testing::TempDir() + "/target_flash.bin";
  // A file left by an earlier run could hold the expected bytes already and hide a failed save.
  std::remove(path.c_str());
  TargetOptions o;
  o.modelCode = 1023;
  o.flashFile = path;
  {
    Bootloader b(o);
    b.Ready();
    b.Write(0x40000200, Data(256, 4));
    b.Say("P 9 9");
    // 65536 is 0x10000, which lies in sector 9, hence the P before it.
    EXPECT_EQ(b.Say("C 65536 1073742336 256"), "0\r\n");
    EXPECT_EQ(b.boot.SaveError(), "");
  }
  Bootloader again(o);
  // The first controller is gone by now, so this byte, 7 * 31 + 4 = 221, can only come from the
  // file. It is there without any handshake, as Init loads it.
  EXPECT_EQ(again.boot.Flash()[0x10000 + 7], Data(256, 4)[7]);
  EXPECT_EQ(again.boot.Flash()[0x10100], 0xFF);
  EXPECT_EQ(again.boot.FlashSize(), 0x40000u);
}

TEST(TargetFlashFile, OneThatCannotBeWrittenIsRefusedAtStart) {
  TargetOptions o;
  o.flashFile = ::testing::TempDir() + "/no-such-folder/target_flash.bin";
  // Used without the Bootloader fixture, whose constructor expects Init to succeed.
  TargetBootloader boot;
  std::string error;
  EXPECT_FALSE(boot.Init(
      o, [](const std::string&, simulators::TargetOutput) {}, error));
  EXPECT_EQ(error, "cannot write " + o.flashFile);
}

TEST(TargetFaults, InjectedOnRequest) {
  {
    TargetOptions o;
    o.noSync = true;
    Bootloader b(o);
    EXPECT_EQ(b.Feed("???"), "");
  }
  {
    TargetOptions o;
    o.refuse = "C";
    Bootloader b(o);
    b.Ready();
    b.Say("P 1 1");
    EXPECT_EQ(b.Say("C 4096 1073742336 256"), "1\r\n");
  }
  {
    TargetOptions o;
    o.hangupAfter = 4;  // A, U and one more
    Bootloader b(o);
    b.Ready();
    EXPECT_EQ(b.Say("J"), "0\r\n196389\r\n");
    EXPECT_FALSE(b.boot.HangUpRequested());
    EXPECT_EQ(b.Say("J"), "0\r\n196389\r\n");
    EXPECT_EQ(b.Say("J"), "");
    EXPECT_TRUE(b.boot.HangUpRequested());
  }
  {
    TargetOptions o;
    o.corruptReadback = true;
    o.resendOnce = true;
    Bootloader b(o);
    b.Ready();
    const auto data = Data(8, 5);
    EXPECT_EQ(b.Write(0x40000200, data), "0\r\nRESEND\r\n") << "the first block is asked for again once";
    EXPECT_EQ(b.Feed(isp::EncodeBlock(data.data(), data.size())), "OK\r\n");
    // Erased flash beyond the vectors, read back with one bit wrong.
    std::vector<std::uint8_t> shown(8, 0xFF);
    shown[0] ^= 0x01;
    const std::string good = isp::EncodeBlock(shown.data(), shown.size());
    const std::string first = b.Say("R 64 8");
    EXPECT_NE(first.substr(3), good) << "the first read block's checksum is spoiled once";
    EXPECT_EQ(b.Say("RESEND"), good) << "and the read-back shows one wrong bit";
  }
  {
    TargetOptions o;
    o.silentOn = "J";
    o.garbageOn = "K";
    Bootloader b(o);
    b.Ready();
    EXPECT_EQ(b.Say("J"), "") << "no answer at all";
    const std::string noise = b.Say("K");
    ASSERT_FALSE(noise.empty());
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(noise[0]))) << "no return code: " << noise;
    EXPECT_EQ(b.Say("P 1 1"), "0\r\n") << "other commands as before";
  }
  {
    TargetOptions o;
    o.garbageSync = true;
    Bootloader b(o);
    const std::string noise = b.Feed("?");
    EXPECT_FALSE(noise.empty());
    EXPECT_EQ(noise.find("Synchronized"), std::string::npos) << noise;
  }
  {
    TargetOptions o;
    o.corruptCopy = true;
    Bootloader b(o);
    b.Ready();
    const auto data = Data(256, 3);
    for (const char* copy : {"C 0 1073742336 256", "C 4096 1073742336 256"}) {
      b.Write(0x40000200, data);
      b.Say("P 0 1");
      EXPECT_EQ(b.Say(copy), "0\r\n");
    }
    std::vector<std::uint32_t> wrong;
    for (std::uint32_t a : {0u, 4096u}) {
      for (std::uint32_t i = 0; i < 256; ++i) {
        if (b.boot.Flash()[a + i] != data[i]) wrong.push_back(a + i);
      }
    }
    EXPECT_EQ(wrong, std::vector<std::uint32_t>{0x40}) << "one wrong byte, in the first copy, past the vectors";
  }
}

TEST(TargetOutputKinds, AnswersAreToldFromEchoesAndTheHandshake) {
  // An answer delay applies to answers only: delayed echoes or handshake lines would break the
  // synchronisation's 100 ms rhythm rather than slow an answer.
  TargetBootloader boot;
  std::string kinds;
  std::string error;
  ASSERT_TRUE(boot.Init(
      {},
      [&](const std::string& text, simulators::TargetOutput kind) {
        const char k = kind == simulators::TargetOutput::Echo        ? 'e'
                       : kind == simulators::TargetOutput::Handshake ? 'h'
                                                                     : 'a';
        // One letter per byte sent, so the expected strings below are lengths: "Synchronized\r\n"
        // is 14 bytes.
        kinds += std::string(text.size(), k);
      },
      error));
  auto feed = [&](const std::string& bytes) {
    kinds.clear();
    boot.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return kinds;
  };
  EXPECT_EQ(feed("?"), std::string(14, 'h'));
  EXPECT_EQ(feed("Synchronized\r\n"), std::string(14, 'e') + "hhhh");
  EXPECT_EQ(feed("12000\r\n"), std::string(7, 'e') + "hhhh");
  // Echo is still on: 3 bytes of echo, then "0\r\n196389\r\n", which is 3 + 8 bytes of answer.
  EXPECT_EQ(feed("J\r\n"), "eee" + std::string(11, 'a'));
}

}  // namespace
