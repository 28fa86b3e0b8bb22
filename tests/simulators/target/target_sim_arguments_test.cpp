// The flash-target simulator program's options: what they set, and the arguments it refuses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "simulators/target/target_simulator.h"

namespace {

using simulators::TargetOptions;

// Parses a command line given as one text, its words separated by blanks.
bool Parse(const std::string& line, TargetOptions& options, std::string& error, bool& help) {
  // The first word stands in for argv[0], so even an empty line gives the parser an argc of 1.
  std::vector<std::string> words = {"kv5300_target_sim"};
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  // These pointers lead into the strings held by words, so words must be complete before this
  // point: a later push_back could move the strings and leave the pointers dangling. There is no
  // closing null entry; argc alone marks the end.
  std::vector<char*> argv;
  argv.reserve(words.size());
  for (std::string& word : words) argv.push_back(word.data());
  return simulators::ParseTargetSimArguments(static_cast<int>(argv.size()), argv.data(), options, error, help);
}

TEST(TargetSimArguments, SetsTheOptions) {
  TargetOptions options;
  std::string error;
  bool help = false;
  // The literals join into one text, so the blank that ends each piece keeps its last word apart
  // from the next option.
  ASSERT_TRUE(Parse("--model kv5320 --flash flash.bin --baud 38400 --refuse E "
                    "--refuse U --silent-on W --garbage-on C --delay-ms 25 --hangup-after=4 --no-sync "
                    "--corrupt-readback --resend-once --corrupt-copy",
                    options, error, help))
      << error;
  EXPECT_FALSE(help);
  EXPECT_EQ(options.modelCode, 1024);
  EXPECT_EQ(options.flashFile, "flash.bin");
  EXPECT_EQ(options.baud, 38400u);
  // A repeated option adds to the earlier value: E, then U, gives "EU".
  EXPECT_EQ(options.refuse, "EU");
  EXPECT_EQ(options.silentOn, "W");
  EXPECT_EQ(options.garbageOn, "C");
  EXPECT_EQ(options.answerDelayMs, 25);
  EXPECT_EQ(options.hangupAfter, 4);
  EXPECT_TRUE(options.noSync && options.corruptReadback && options.resendOnce && options.corruptCopy);

  // The program is a KV5310 unless told otherwise, whatever the in-process default is.
  TargetOptions plain;
  ASSERT_TRUE(Parse("", plain, error, help)) << error;
  EXPECT_EQ(plain.modelCode, 1023);
  EXPECT_EQ(plain.baud, 0u);
  EXPECT_EQ(plain.hangupAfter, -1);
  // A model may be given by its code as well as by name: 1024 here equals kv5320 above.
  ASSERT_TRUE(Parse("--model 1024", plain, error, help)) << error;
  EXPECT_EQ(plain.modelCode, 1024);

  // Asking for help counts as a successful parse, so a caller has to look at help as well as at
  // the result.
  ASSERT_TRUE(Parse("-h", plain, error, help));
  EXPECT_TRUE(help);
}

TEST(TargetSimArguments, UnitsAndTheCommandModeTheyMayStartIn) {
  TargetOptions options;
  std::string error;
  bool help = false;
  ASSERT_TRUE(Parse("--units 3 --gap-ms 250 --unplug-after-ms 400 --faulty-unit 2 --start-in-command-mode "
                    "--start-echo-off --start-pending P --stay-synchronised --garbage-sync",
                    options, error, help))
      << error;
  EXPECT_EQ(options.units, 3);
  EXPECT_EQ(options.gapMs, 250);
  EXPECT_EQ(options.unplugAfterMs, 400);
  EXPECT_EQ(options.faultyUnit, 2);
  EXPECT_TRUE(options.startInCommandMode && options.startEchoOff && options.staySynchronised && options.garbageSync);
  EXPECT_EQ(options.startPendingLine, "P");

  TargetOptions plain;
  ASSERT_TRUE(Parse("", plain, error, help)) << error;
  // Zero is reached only by leaving the option out; an explicit "--units 0" is refused below.
  EXPECT_EQ(plain.units, 0) << "one unit that stays";
  EXPECT_FALSE(plain.startInCommandMode || plain.staySynchronised);
}

TEST(TargetSimArguments, RefusesBadArguments) {
  // Parse splits at blanks, so "--refuse E U" gives E to the option and leaves U as a stray word.
  // "1s" fails although it begins with a digit, and "--no-sync=1" because a switch takes no value.
  const char* const bad[] = {"--model KV9999", "--model 1025",     "--baud fast", "--baud -1",       "--delay-ms -5",
                             "--delay-ms 1s",  "--hangup-after x", "--flash",     "--bogus",         "stray",
                             "--refuse E U",   "--units 0",        "--gap-ms -1", "--faulty-unit 0", "--no-sync=1"};
  for (const char* args : bad) {
    // Fresh for each case, so a message left by an earlier one cannot satisfy the check on error.
    TargetOptions options;
    std::string error;
    bool help = false;
    EXPECT_FALSE(Parse(args, options, error, help)) << args;
    EXPECT_FALSE(error.empty()) << args;
  }
}

}  // namespace
