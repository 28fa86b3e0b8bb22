// kv5300 config end to end: stdout, stderr and exit status of the program against the printer
// simulator on a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "simulators/printer/printer_simulator.h"
#include "tests/cli/config/config_test_support.h"
#include "tests/support/child_program.h"
#include "tests/support/portable_test_system.h"
#include "tests/support/temp_folder.h"

namespace {

using simulators::PrinterSimOptions;
using simulators::PrinterSimulator;

using Json = nlohmann::json;
using namespace config_test;
using testing_support::TempFolder;

// Runs the built kv5300 program as a child process and compares its exit status, stdout and
// stderr, and the frames and registers the printer simulator recorded, with exact expectations.
// StartPrinter opens the simulator, Kv5300 puts its path into the command line, and Finish folds
// the ended child into a ProgramRun. Whatever uses the port needs StartPrinter first, because the
// path is taken from the printer object. Set frames get no answer, so the simulator may still be
// working when the program ends; LetPrinterCatchUp closes that gap before its state is examined.
struct ProgramRun {
  int exitCode = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string out, err;
};

// GoogleTest builds a new fixture for each test, so the settings folder starts afresh there and no
// stored codes carry over. Within one test, successive runs share it: what one command stores, the
// next one finds.
class ConfigCliTest : public ::testing::Test {
 protected:
  // Returns void because ASSERT_TRUE needs that. A second call within a test replaces the
  // simulator, and the port path has to be asked for again; the tests that do this stop the old
  // printer first.
  void StartPrinter(const PrinterSimOptions& options = {}) {
    printer = std::make_unique<PrinterSimulator>(options);
    std::string error;
    ASSERT_TRUE(printer->Open(error)) << error;
    printer->Start();
  }
  // The pointer stays null in tests that start no printer. For a test that stopped its printer
  // itself this is a second Stop on the same object, so Stop has to bear being repeated.
  void TearDown() override {
    if (printer) printer->Stop();
  }

  // With withPort false the command line holds just "config" and the arguments, for commands that
  // need no printer and for cases that bring a --port of their own. With the default, a printer
  // must have been started.
  ProgramRun Kv5300(const Arguments& arguments, const std::string& input = {}, bool withPort = true) {
    testing_support::ChildProgram process(Command(withPort ? PortArguments() + arguments
                                                           : Arguments{"config"} + arguments),
                                          Options({}, input));
    return Finish(process);
  }

  Arguments PortArguments() const { return {"config", "--port", printer->Path()}; }

  static Arguments Command(const Arguments& arguments) { return Kv5300Command(arguments); }

  // kv5300's settings in the test's home; asUser >= 0 runs it as that user (the test must be root then).
  testing_support::ChildOptions Options(const Arguments& environmentAdded = {}, const std::string& input = {},
                                        uid_t asUser = static_cast<uid_t>(-1),
                                        gid_t asGroup = static_cast<gid_t>(-1)) const {
    // The folder goes in through XDG_CONFIG_HOME, so the program neither reads nor changes the
    // settings of whoever runs the tests. The default ids are -1 converted to an unsigned type,
    // the mark for keeping the current user and group.
    testing_support::ChildOptions options;
    options.environment = Arguments{"XDG_CONFIG_HOME=" + home.Path()} + environmentAdded;
    options.input = input;
    options.user = asUser;
    options.group = asGroup;
    return options;
  }

  static ProgramRun Finish(testing_support::ChildProgram& process) {
    // A child that has not finished within 30 seconds also gets exit code -1. No test expects that
    // value, so a hanging program fails its exit status check.
    const testing_support::ProgramRun run = process.Wait(std::chrono::seconds(30));
    return {run.finished ? run.status : -1, run.signal, run.out, run.err};
  }

  void LetPrinterCatchUp() { config_test::LetPrinterCatchUp(printer->Path()); }
  // The frames the program sent, once the printer has caught up (without the test's ENQ).
  Frames SentFrames() {
    // Catching up puts an ENQ of the test's own on the line, which the simulator records like any
    // other frame; it has to be taken out again or exact comparisons and the empty() checks would
    // fail.
    LetPrinterCatchUp();
    return WithoutTestEnq(printer->Frames());
  }
  // Callers index these frames: byte 4 is the register's ID and byte 5 its value. The frame 1B 28
  // 02 00 56 07 sets register 0x56 to 7.
  Frames SetFrames() { return SetFramesIn(SentFrames()); }

  // The entry of the register named in a read --json document; an empty object when there is none.
  static Json Entry(const Json& document, const std::string& name) {
    // Parsing with exceptions turned off yields a discarded value for bad text, and that is not an
    // object. Returning an empty object lets callers chain value() with a default, so a bad
    // document fails an expectation where value() on a non-object would throw.
    if (!document.is_object() || !document.contains("registers")) return Json::object();
    for (const Json& entry : document.at("registers")) {
      // On an entry that is not an object find() gives end(), so such an entry is passed over.
      const auto entryName = entry.find("name");
      if (entryName != entry.end() && *entryName == name) return entry;
    }
    return Json::object();
  }

  std::unique_ptr<PrinterSimulator> printer;
  TempFolder home{"kv5300_config_cli"};
};

TEST_F(ConfigCliTest, ReadPrintsTheTwelveRegistersAsATable) {
  StartPrinter();
  const ProgramRun run = Kv5300({"read"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.starts_with("REGISTER                 ID    VALUE  SHOWN AS\n")) << run.out;
  // Samples of the layout, not the whole table. ValidationOptions takes several lines, with the
  // first three columns left blank after the first. Its 0xA3 is 1010 0011 in binary, and the low
  // three bits give the 3 lines to skip.
  for (const char* line : {"ClampDelay               0x4C  5      CLAMP DELAY x100msec: 5\n",
                           "JournalFont              0x60  0x1E   Journal: Standard\n",
                           "ValidationOptions        0x64  0xA3   [x] Default Spacing Reduced: 8 lpi\n",
                           "                                      Lines To Skip Before Validation Printing: 3\n",
                           "MiscOptions              0x66  0x13   [x] Enable Blackmark Sensor\n"})
    EXPECT_TRUE(Contains(run.out, line)) << line;
}

TEST_F(ConfigCliTest, JsonReadWritesBackAndReadsBackTheChange) {
  StartPrinter();
  const ProgramRun read = Kv5300({"read", "--json"});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  Json document = Json::parse(read.out, nullptr, false);
  // Has to stop the test here: the at() calls below throw when the key is absent.
  ASSERT_TRUE(document.is_object() && document.contains("registers")) << read.out;
  ASSERT_EQ(document.at("registers").size(), 12u);
  const Json font = Entry(document, "ValidationFont");
  EXPECT_EQ(font.value("id", ""), "0x61");
  EXPECT_EQ(font.value("value", -1), 0x18);
  EXPECT_EQ(font.value("shows", Json::object()).value("Validation", ""), "OCR");
  // The default is false and the expected value true, so an absent register or check box fails
  // here just as a cleared one does.
  EXPECT_EQ(Entry(document, "PrinterOptions").value("shows", Json::object()).value("Enable Reprint Feature", false),
            true);

  // Change ClampDelay in the document and write the whole of it.
  document.at("registers").at(0)["value"] = 12;
  // Drops the queries of the read above, leaving just the frames of the write that follows.
  printer->ClearFrames();
  const ProgramRun write = Kv5300({"write", "-"}, document.dump());
  EXPECT_EQ(write.exitCode, 0) << write.err;
  EXPECT_EQ(write.err, "");
  EXPECT_TRUE(Contains(write.out, "wrote ClampDelay               0x4C = 0x0C\n")) << write.out;
  // The whole document is written, so the eleven registers whose values did not change are sent
  // and reported too.
  EXPECT_EQ(Count(write.out, "wrote "), 12);
  EXPECT_EQ(SetFrames().size(), 12u);

  const ProgramRun back = Kv5300({"read", "--json"});
  EXPECT_EQ(Entry(Json::parse(back.out, nullptr, false), "ClampDelay").value("value", -1), 12);
  // A separate process asks for the register, so the 12 comes from the printer and not from
  // anything the writer remembered. The get command prints two hex digits without 0x.
  EXPECT_EQ(Kv5300({"get", "0x4C"}).out, "0C\n");
}

TEST_F(ConfigCliTest, WriteSendsOnlyTheRegistersInTheFile) {
  StartPrinter();
  // A text value is decimal unless it starts with 0x: "010" is ten, not octal eight.
  const ProgramRun run = Kv5300({"write", "-"}, R"({"registers": [{"name": "SetupVersion", "value": 7},
                                                         {"name": "SetupRevision", "value": "010"},
                                                         {"name": "MiscOptions", "value": "0x1F"}]})");
  // Losing a bit is a warning, not a failure. 0x1F is 0001 1111 and 0x17 is 0001 0111, so bit 3 is
  // the one dropped, and the exit status stays 0.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The three set frames in the window's order, then each register read back.
  const std::vector<std::vector<std::uint8_t>> frames{{0x1B, 0x28, 0x02, 0x00, 0x56, 7},
                                                      {0x1B, 0x28, 0x02, 0x00, 0x66, 0x17},
                                                      {0x1B, 0x28, 0x02, 0x00, 0x57, 10},
                                                      {0x1B, 0x3F, 0x56},
                                                      {0x1B, 0x3F, 0x66},
                                                      {0x1B, 0x3F, 0x57}};
  // Comparing the full list also proves that no register outside the file was set or queried.
  // MiscOptions comes last in the document but second on the line.
  EXPECT_EQ(SentFrames(), frames);
  EXPECT_EQ(run.out, "wrote SetupVersion             0x56 = 0x07\n"
                     "wrote MiscOptions              0x66 = 0x17\n"
                     "wrote SetupRevision            0x57 = 0x0A\n");
  // The bits of 0x1F that no check box bears are written as 0, and the write says so.
  EXPECT_EQ(run.err,
            "kv5300 config: MiscOptions: 0x1F is written as 0x17; the window bears no setting for the other bits\n");
}

TEST_F(ConfigCliTest, BadRegisterFilesAreRefusedBeforeAnythingIsSent) {
  StartPrinter();
  // Each message is a fragment to be found in stderr. In the duplicate key case the offset counts
  // from 0: the second "value" begins at character 54. The first value there, 300, is out of range
  // as well, yet the repeated key is what gets reported.
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {"{\"registers\": [", "not valid JSON"},
      {"[1, 2]", "register entry 1: not an object"},
      {R"({"values": []})", "\"registers\" array"},
      {R"({"registers": [{"name": "SetupVersion", "value": 7}, {"name": "ClampDelay", "value": -1}]})",
       "(ClampDelay): \"value\" must be a whole number 0..255"},
      {R"({"registers": [{"name": "SetupRevision", "value": 256}]})", "whole number 0..255"},
      {R"({"registers": [{"name": "SetupRevision", "value": "0x"}]})", "whole number 0..255"},
      {R"({"registers": [{"name": "SetupRevision", "value": 1.5}]})", "whole number 0..255"},
      {R"({"registers": [{"name": "SetupRevision", "value": 1e300}]})", "whole number 0..255"},
      {R"({"registers": [{"name": "Nonesuch", "value": 1}]})", "no known register"},
      {R"({"registers": [{"id": "0140", "value": 30}]})", "no known register"},  // decimal 140, not octal 0x60
      {R"({"registers": [{"name": "SetupVersion", "value": 300, "value": 7}]})",
       "the key \"value\" is given twice in one object, the second time at offset 54"},
      {R"({"registers": [{"id": "0x4C", "name": "SetupVersion", "value": 7}]})", "do not name the same register"},
  };
  TempFolder folder("kv5300_config_cli");
  for (const auto& c : cases) {
    // The same file is overwritten for each case, and its path must appear in the message so that
    // the user knows which file was refused.
    const std::string path = folder.Path("settings.json");
    WriteText(path, c.json);
    const ProgramRun run = Kv5300({"write", path});
    EXPECT_EQ(run.exitCode, 1) << c.json;
    EXPECT_TRUE(Contains(run.err, path + ": ")) << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    EXPECT_TRUE(run.err.ends_with("kv5300 config: nothing was written\n")) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // One printer serves all the cases and its frames are never cleared, so this single check covers
  // them together. It matters most for the case whose first entry is valid: SetupVersion must not
  // be sent when ClampDelay after it is bad.
  EXPECT_TRUE(SentFrames().empty());
}

// Only a regular file or stdin of at most 1 MiB is read: a FIFO would hold the program for ever, and
// /dev/zero would fill its memory.
TEST_F(ConfigCliTest, WriteTakesOnlyARegularFileOrStdinOfAtMostOneMebibyte) {
  StartPrinter();
  TempFolder folder("kv5300_config_cli");
  const std::string fifo = folder.Path("settings.fifo");
  // Nothing ever opens the writing end, so a plain blocking open for reading would wait until the
  // time limit in Finish.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string document = R"({"registers": [{"name": "SetupVersion", "value": 9}]})";
  // Pads the document with trailing spaces, which JSON allows, so that size is the one thing that
  // differs between the files. The size must be at least that of the document, or the unsigned
  // subtraction wraps round.
  const auto fileOf = [&](const std::string& name, std::size_t size) {
    WriteText(folder.Path(name), document + std::string(size - document.size(), ' '));
    return folder.Path(name);
  };
  // 1 << 20 is 1048576 bytes, the largest size accepted; one byte more gives the 1048577 quoted in
  // the expected message.
  const std::string largest = fileOf("largest.json", 1 << 20), larger = fileOf("larger.json", (1 << 20) + 1);
  // Each command is run by the shell, with $0 the program and $1 the port.
  const auto shell = [&](const std::string& command) {
    // A shell is needed for the redirections. The exec in each command replaces the shell with the
    // program, so the exit status and any signal are the program's own.
    testing_support::ChildProgram process(Arguments{"/bin/sh", "-c", command, std::string(KV5300_BIN_DIR) + "/kv5300",
                                                    printer->Path()},
                                          Options());
    return Finish(process);
  };
  // For a file the message can give the exact size. Stdin from /dev/zero has no end, so the
  // program has to stop reading once past the limit and can only say that there is more.
  const struct {
    std::string command;
    std::string err;
  } cases[] = {
      {"exec \"$0\" config --port \"$1\" write /dev/zero",
       "kv5300 config: cannot read /dev/zero: it is a device, not a settings file\n"},
      {"exec \"$0\" config --port \"$1\" write " + fifo,
       "kv5300 config: cannot read " + fifo + ": it is a FIFO, not a settings file\n"},
      {"exec \"$0\" config --port \"$1\" write " + folder.Path(),
       "kv5300 config: cannot read " + folder.Path() + ": it is a folder, not a settings file\n"},
      {"exec \"$0\" config --port \"$1\" write " + larger,
       "kv5300 config: cannot read " + larger +
           ": it holds 1048577 bytes, more than the 1 MiB (1048576 bytes) that a settings file may have\n"},
      {"exec \"$0\" config --port \"$1\" write - </dev/zero",
       "kv5300 config: cannot read stdin: it holds more than the 1 MiB (1048576 bytes) that a settings file may "
       "have\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = shell(c.command);
    EXPECT_EQ(run.exitCode, 1) << c.command;
    EXPECT_EQ(run.err, c.err) << c.command;
    EXPECT_EQ(run.out, "");
  }
  // Covers all five refusals at once, and must come before the accepted files below, which do send
  // frames.
  EXPECT_TRUE(SentFrames().empty());

  // Exactly 1 MiB is still a settings file, from a path or from stdin.
  for (const std::string& command :
       {"exec \"$0\" config --port \"$1\" write " + largest, "exec \"$0\" config --port \"$1\" write - <" + largest}) {
    const ProgramRun run = shell(command);
    EXPECT_EQ(run.exitCode, 0) << command << run.err;
    EXPECT_EQ(run.out, "wrote SetupVersion             0x56 = 0x09\n") << command;
  }
}

TEST_F(ConfigCliTest, SilentPrinterFailsWithTheToolsMessages) {
  PrinterSimOptions options;
  options.silent = true;
  StartPrinter(options);
  const ProgramRun run = Kv5300({"read"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> lines = Lines(run.err);
  // Must be an ASSERT, since the lines are indexed next. Three lines in all means that the silence
  // is reported once, not once for each of the twelve registers.
  ASSERT_EQ(lines.size(), 3) << run.err;
  EXPECT_TRUE(lines[0].starts_with("kv5300: read timed out -")) << lines[0];
  EXPECT_EQ(lines[1], "kv5300: read error");
  EXPECT_EQ(lines[2], "Caption: fatal write error");
}

TEST_F(ConfigCliTest, StatusGetAndSetPrintTheirResults) {
  PrinterSimOptions options;
  options.status = 0x5A;
  StartPrinter(options);
  ProgramRun run = Kv5300({"status"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "<5a>\n");
  EXPECT_EQ(run.err, "");

  // 85 is decimal for 0x55. The ID may be typed in either form, but the confirmation prints it in
  // hex.
  run = Kv5300({"set", "85", "0x2C"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "wrote 0x55 = 0x2C\n");
  // The value is asked for by a new process, so it shows what the printer kept. Here the digits
  // are upper case, while status prints lower case in angle brackets.
  run = Kv5300({"get", "85"});
  EXPECT_EQ(run.out, "2C\n");
}

TEST_F(ConfigCliTest, CodesAreStoredPrivatelyAndUnlockThePrinter) {
  PrinterSimOptions options;
  options.unlockCode = "UNLK2345";
  options.lockCode = "LOCK6789";
  options.startLocked = true;
  StartPrinter(options);

  // Comes before any code is stored, so the command has nothing to send and must fail with the
  // name of the setting it lacks.
  ProgramRun run = Kv5300({"unlock"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Contains(run.err, "UnlockCode is missing")) << run.err;

  // The first input line is the unlock code and the second the lock code. No port is given, since
  // storing codes does not involve the printer.
  run = Kv5300({"codes"}, "UNLK2345\nLOCK6789\n", false);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(Contains(run.out, "UNLK2345") || Contains(run.err, "UNLK2345") || Contains(run.out, "LOCK6789"));
  struct stat info {};
  const std::string file = home.Path("kv5300/kv5300_config_app.conf");
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // Masking with 0777 leaves out the file type bits. 0600 lets the owner alone read the codes.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  run = Kv5300({"unlock"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The program can end before the simulator has worked through the bytes it sent, so Locked()
  // would otherwise be asked too early.
  LetPrinterCatchUp();
  EXPECT_FALSE(printer->Locked());
  run = Kv5300({"lock"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  LetPrinterCatchUp();
  EXPECT_TRUE(printer->Locked());

  // Lower-case letters make the first code invalid. The message has to name which code is wrong
  // without repeating what was typed.
  run = Kv5300({"codes"}, "unlk2345\nLOCK6789\n", false);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Contains(run.err, "UnlockCode is not 8 upper-case letters and digits")) << run.err;
  EXPECT_FALSE(Contains(run.err, "unlk2345"));
}

// Every state a printer can be in comes out of read --json in a form write takes back; what the window's
// controls cannot bear is left alone or written as the window writes it, and a second round changes nothing.
TEST_F(ConfigCliTest, AnyStateThatReadPrintsIsWrittenBack) {
  StartPrinter();
  printer->SetRegister(0x4C, 50);    // ClampDelay above the window's 0..40
  printer->SetRegister(0x64, 0x0A);  // ValidationOptions: a count of 10 in the low bits
  printer->SetRegister(0x60, 0x1B);  // JournalFont: a code the list does not know
  const ProgramRun first = Kv5300({"read", "--json"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const ProgramRun write = Kv5300({"write", "-"}, first.out);
  // Two registers are left alone, yet the exit status is 0: as long as something could be written,
  // a skipped register is a notice and not a failure.
  EXPECT_EQ(write.exitCode, 0) << write.err;
  EXPECT_TRUE(Contains(write.err, "ClampDelay: 50 is outside 0..40, which the window does not write; left as the "
                                  "printer has it\n"))
      << write.err;
  EXPECT_TRUE(Contains(write.err, "JournalFont: 0x1B is not one of the ten font codes of the window's lists; left as "
                                  "the printer has it\n"))
      << write.err;
  // 0x0A is 1010 in binary; the low three bits, 010, are the 2 that is written.
  EXPECT_TRUE(Contains(write.err, "ValidationOptions: 0x0A is written as 0x02")) << write.err;
  // Twelve registers less the two that are skipped, ClampDelay and JournalFont.
  EXPECT_EQ(Count(write.out, "wrote "), 10) << write.out;
  // No catching up is needed here. The write reads its registers back before it ends, so the
  // printer has already handled the set frames.
  EXPECT_EQ(printer->Register(0x4C), 50);
  EXPECT_EQ(printer->Register(0x60), 0x1B);
  EXPECT_EQ(printer->Register(0x64), 0x02);

  const ProgramRun second = Kv5300({"read", "--json"});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  // Without this the loop at the end would also see the first round's frames.
  printer->ClearFrames();
  EXPECT_EQ(Kv5300({"write", "-"}, second.out).exitCode, 0);
  // Compares the whole text, so the skipped registers must still show their unusual values, 50 and
  // 0x1B, along with everything else.
  EXPECT_EQ(Kv5300({"read", "--json"}).out, second.out);
  // Every register written in the second round got the byte it already held.
  for (const auto& frame : SetFrames()) EXPECT_EQ(frame[5], printer->Register(frame[4])) << int(frame[4]);
}

// A file holds what the window's field held: a count of 8 is written as 8 (Read All shows a register
// holding 8 as the count 0). A font code that no list shows is skipped, which fails nothing.
TEST_F(ConfigCliTest, ACountOfEightIsWrittenAndAnUnknownFontCodeIsSkipped) {
  // Bit 3 is not simply masked off in ValidationOptions: 8 goes out as 0x08, although the test
  // above has 0x0A going out as 0x02. The 60 is decimal, hence 0x3C in the message.
  StartPrinter();
  const ProgramRun run = Kv5300({"write", "-"}, R"({"registers": [{"name": "ValidationOptions", "value": 8},
                                                         {"name": "JournalFont", "value": 60}]})");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "wrote ValidationOptions        0x64 = 0x08\n");
  EXPECT_EQ(run.err, "kv5300 config: JournalFont: 0x3C is not one of the ten font codes of the window's lists; left "
                     "as the printer has it\n");
  EXPECT_EQ(printer->Register(0x64), 0x08);
  // 0x1E is the value the simulator starts with, so the font was not touched.
  EXPECT_EQ(printer->Register(0x60), 0x1E);
}

TEST_F(ConfigCliTest, AWriteThatNamesNothingToWriteSaysSo) {
  StartPrinter();
  // Three ways to end up with nothing to send: no entries, a null value, and 41, one above
  // ClampDelay's limit of 40. Unlike a file in which just some registers are skipped, this is a
  // failure.
  for (const char* json : {R"({"registers": []})", R"({"registers": [{"name": "ClampDelay", "value": null}]})",
                           R"({"registers": [{"name": "ClampDelay", "value": 41}]})"}) {
    const ProgramRun run = Kv5300({"write", "-"}, json);
    EXPECT_EQ(run.exitCode, 1) << json;
    // Tests the end of stderr only, which leaves room for a notice about the skipped register
    // before it.
    EXPECT_TRUE(run.err.ends_with("kv5300 config: stdin names no register to write; nothing was written\n")) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(SentFrames().empty());
}

// Set frames carry no answer: only reading back shows that a locked printer ignored them.
TEST_F(ConfigCliTest, ALockedPrinterThatIgnoresWritesIsReported) {
  PrinterSimOptions options;
  options.startLocked = true;
  StartPrinter(options);
  // ClampDelay starts as 5, so asking for 9 makes an ignored write visible when it is read back.
  ProgramRun run = Kv5300({"set", "0x4C", "9"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kv5300 config: not taken: 0x4C holds 0x05, not 0x09\n"
                     "kv5300 config: the printer may be locked; unlock it with: kv5300 config unlock\n");

  run = Kv5300({"write", "-"},
               R"({"registers": [{"name": "ClampDelay", "value": 9}, {"name": "TestOptions", "value": 0}]})");
  EXPECT_EQ(run.exitCode, 1);
  // TestOptions already holds 0: the printer "took" it, and only ClampDelay is reported.
  EXPECT_EQ(run.out, "wrote TestOptions              0x65 = 0x00\n");
  EXPECT_TRUE(Contains(run.err, "not taken: ClampDelay               0x4C holds 0x05, not 0x09\n")) << run.err;
  EXPECT_TRUE(Contains(run.err, "may be locked")) << run.err;
  EXPECT_TRUE(Contains(run.err, "1 of 2 registers were not written as asked")) << run.err;

  // With --no-verify nothing is read back, so the locked printer goes unnoticed: the command
  // prints "wrote" and exits with 0 although the printer took nothing.
  run = Kv5300({"--no-verify", "set", "0x4C", "9"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "wrote 0x4C = 0x09\n");
}

TEST_F(ConfigCliTest, UsageErrorsNameTheOneThingWrongBeforeAnyPortIsOpened) {
  // The numeric cases sit at or beyond the limits: 47 is one below the lowest ID, 0x30, and 256
  // one above the largest byte. 0x4C1 and 0x-1 must be refused whole, not read as far as their
  // digits make sense.
  const struct {
    Arguments arguments;
    const char* line;
  } cases[] = {
      {{"get", "200"}, "ID must be a number 48..111, decimal or 0x-hex (0x30..0x6F), not '200'"},
      {{"get", "0x4C1"}, "ID must be a number 48..111, decimal or 0x-hex (0x30..0x6F), not '0x4C1'"},
      {{"set", "47", "1"}, "ID must be a number 48..111, decimal or 0x-hex (0x30..0x6F), not '47'"},
      {{"set", "85", "256"}, "VALUE must be a number 0..255, decimal or 0x-hex (0x00..0xFF), not '256'"},
      {{"set", "85", "0x-1"}, "VALUE must be a number 0..255, decimal or 0x-hex (0x00..0xFF), not '0x-1'"},
      {{"get"}, "the command is: get ID"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"--no-verify", "read"}, "--no-verify belongs to set and write"},
      {{}, "a command is needed"},
      {{"--bogus", "read"}, "Unknown option 'bogus'."},
      {{"read", "-xy"}, "Unknown options: x, y."},
      {{"read", "--port"}, "Missing value after '--port'."},
      {{"--json=1", "read"}, "Unexpected value after '--json'."},
      {{"--port=", "read"}, "--port needs a device path"},
      {{"--all", "read"}, "--all belongs to diff"},
      {{"write", "f.json", "--dry-run"}, "--unlock, --dry-run and --progress belong to apply"},
      {{"apply", "f.json", "--progress", "xml"}, "--progress must be text or json"},
      {{"apply", "f.json", "--port", "/nonexistent/tty"}, "--port /nonexistent/tty is given twice"},
      {{"apply", "-", "--port", "/nonexistent/tty2"},
       "apply to several ports reads FILE in each port's process: give a file, not -"},
      {{"diff"}, "the command is: diff FILE [--all] [--json]"},
  };
  for (const auto& c : cases) {
    // The port named first does not exist. An attempt to open it would exit with 1 and a message
    // about the device, so status 2 with this exact text proves that the arguments were judged
    // first. It is also the first of the two ports in the cases that give --port again.
    const ProgramRun run = Kv5300(Arguments{"--port", "/nonexistent/tty"} + c.arguments, {}, false);
    EXPECT_EQ(run.exitCode, 2) << c.line;
    EXPECT_EQ(run.err, std::string("kv5300 config: ") + c.line + "\nsee kv5300 config --help\n");
    EXPECT_EQ(run.out, "");
  }
  // Help that was asked for is a success and goes to stdout, unlike the usage errors above.
  for (const Arguments& help : {Arguments{"help"}, Arguments{"--help"}}) {
    const ProgramRun run = Kv5300(help, {}, false);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.starts_with("Usage: kv5300 config")) << run.out;
  }
}

TEST_F(ConfigCliTest, APortThatCannotBeOpenedIsNamedWithTheReason) {
  // The second run below names no port, and the program then prefers a USB printer to KV5300_COM1,
  // so its message could not appear.
  if (std::filesystem::exists("/dev/usb/lp0")) GTEST_SKIP() << "a USB printer is present and would be used";
  const ProgramRun given = Kv5300({"--port", "/nonexistent/tty", "read"}, {}, false);
  EXPECT_EQ(given.exitCode, 1);
  EXPECT_EQ(given.err, "kv5300: Error opening printer\n"
                       "kv5300: cannot open /nonexistent/tty: No such file or directory\n"
                       "kv5300: check the device path given with --port\n"
                       "Caption: error opening printer\n");

  // Built by hand because the Kv5300 helper has no way to add an environment variable.
  testing_support::ChildProgram process(Command({"config", "get", "76"}), Options({"KV5300_COM1=/nonexistent/tty"}));
  const ProgramRun com1 = Finish(process);
  EXPECT_EQ(com1.exitCode, 1);
  EXPECT_TRUE(Contains(com1.err, "kv5300: cannot open /nonexistent/tty (COM1 from KV5300_COM1; no USB printer found): "
                                 "No such file or directory\n"
                                 "kv5300: name the printer's serial device with --port PATH or KV5300_COM1=PATH\n"))
      << com1.err;
}

// A printer that goes away in the middle: what was read or written before is still shown.
TEST_F(ConfigCliTest, APrinterThatHangsUpPartWayLeavesAPartialResult) {
  StartPrinter();
  // A complete document from a healthy printer, kept for the write to the failing one further
  // down.
  const std::string all = Kv5300({"read", "--json"}).out;
  printer->Stop();

  PrinterSimOptions options;
  // Four replies cover ClampDelay, CustomerSpecialVersion, SetupVersion and SetupRevision, in the
  // order they are read. PrinterOptions is fifth and the first to show no reply.
  options.hangupAfter = 4;
  StartPrinter(options);
  const ProgramRun read = Kv5300({"read"});
  EXPECT_EQ(read.exitCode, 1);
  EXPECT_TRUE(Contains(read.out, "SetupRevision            0x57  1      Setup Revision: 1\n")) << read.out;
  EXPECT_TRUE(Contains(read.out, "PrinterOptions           0x58  -      (no reply)\n")) << read.out;
  EXPECT_TRUE(Contains(read.out, "MiscOptions              0x66  -      (no reply)\n")) << read.out;
  EXPECT_TRUE(read.err.ends_with("kv5300 config: some registers did not answer\n")) << read.err;
  printer->Stop();

  // Twelve set frames, then three registers read back before the line goes.
  options.hangupAfter = 15;
  StartPrinter(options);
  // The set frames have all gone out by the time the line drops, but only three registers were
  // confirmed. SetupRevision is therefore reported as sent and not read back, which differs from
  // "not taken", and 12 - 3 gives the 9 in the last message.
  const ProgramRun write = Kv5300({"write", "-"}, all);
  EXPECT_EQ(write.exitCode, 1);
  EXPECT_EQ(write.out, "wrote ClampDelay               0x4C = 0x05\n"
                       "wrote CustomerSpecialVersion   0x55 = 0x00\n"
                       "wrote SetupVersion             0x56 = 0x03\n");
  EXPECT_TRUE(Contains(write.err, "kv5300 config: sent SetupRevision            0x57 = 0x01, but it could not be read "
                                  "back\n"))
      << write.err;
  EXPECT_TRUE(write.err.ends_with("kv5300 config: 9 of 12 registers were not written as asked\n")) << write.err;
}

// A byte reply names no register: a reply that comes after its read timed out must not be taken for the
// next register's, neither later in the same Read All nor by the next program.
TEST_F(ConfigCliTest, ALateReplyIsNotTakenForTheNextCommandsAnswer) {
  // Only SetupVersion answers late. The different register values give a mix-up away: its 3 taken
  // for the next answer would show SetupRevision as 3, and the replies after it would be shifted
  // too.
  PrinterSimOptions options;
  options.delayMs = 150;
  options.delayedId = 0x56;  // SetupVersion holds 3, SetupRevision 1
  StartPrinter(options);
  const ProgramRun read = Kv5300({"read", "--json"});
  EXPECT_EQ(read.exitCode, 1);
  const Json document = Json::parse(read.out, nullptr, false);
  const Json version = Entry(document, "SetupVersion");
  // The entry must be there with null as its value: a register that was asked but did not answer
  // is neither left out nor given a neighbour's byte.
  EXPECT_TRUE(version.contains("value") && version.at("value").is_null()) << read.out;
  EXPECT_EQ(Entry(document, "SetupRevision").value("value", -1), 1) << read.out;
  EXPECT_EQ(Entry(document, "PrinterOptions").value("value", -1), 0x11) << read.out;

  // Fails on the same delay, and its 03 may still be on the way when the next program opens the
  // port. That program must print 01.
  EXPECT_EQ(Kv5300({"get", "0x56"}).exitCode, 1);
  const ProgramRun next = Kv5300({"get", "0x57"});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(next.out, "01\n");
}

// A locked printer that answers 300 ms late: each read-back's own reply comes after its read ended, and
// the late reply to ClampDelay's read-back holds the 5 asked of CustomerSpecialVersion. Neither may be
// reported as written.
TEST_F(ConfigCliTest, ALateReplyNeverConfirmsAnotherRegister) {
  // No delayedId is set, so the delay is not confined to one register as in the test above.
  PrinterSimOptions options;
  options.startLocked = true;
  options.delayMs = 300;
  StartPrinter(options);
  ProgramRun run = Kv5300({"write", "-"}, R"({"registers": [{"name": "ClampDelay", "value": 9},
                                                  {"name": "CustomerSpecialVersion", "value": 5}]})");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(Contains(run.err, "sent ClampDelay               0x4C = 0x09, but it could not be read back\n"))
      << run.err;
  EXPECT_TRUE(Contains(run.err, "sent CustomerSpecialVersion   0x55 = 0x05, but it could not be read back\n"))
      << run.err;
  EXPECT_TRUE(run.err.ends_with("kv5300 config: 2 of 2 registers were not written as asked\n")) << run.err;

  // The same trap for a new process: a 5 still coming from ClampDelay's read-back would look just
  // like a successful write of 5 to 0x55.
  run = Kv5300({"set", "0x55", "5"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.ends_with("kv5300 config: sent 0x55 = 0x05, but it could not be read back\n")) << run.err;
  // The locked printer kept its old values, so reporting either write as done would have been
  // false.
  EXPECT_EQ(printer->Register(0x4C), 5);
  EXPECT_EQ(printer->Register(0x55), 0);
}

// A client killed while it holds the port must not lock out the next one; root would not notice, so
// the clients run as an ordinary user.
TEST_F(ConfigCliTest, AKilledClientLeavesThePortUsableForTheNextUser) {
  uid_t user = static_cast<uid_t>(-1);
  gid_t group = static_cast<gid_t>(-1);
  if (geteuid() == 0) {
    // getpwnam returns storage that a later call may overwrite, so both ids are copied at once.
    // When the tests do not run as root the ids stay at -1 and the clients run as the current
    // user.
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody to drop to";
    user = nobody->pw_uid;
    group = nobody->pw_gid;
  }
  // SIGTERM could be handled by the program, SIGKILL cannot, so in the second round no cleanup
  // code of the client gets to run.
  for (const int signal : {SIGTERM, SIGKILL}) {
    StartPrinter();
    if (geteuid() == 0) {
      // The simulator's terminal belongs to root here, so the ordinary user has to be given it
      // before opening it.
      ASSERT_EQ(chown(printer->Path().c_str(), user, group), 0);
    }
    testing_support::ChildProgram probe(Command(PortArguments() + Arguments{"get", "76"}),
                                        Options({}, {}, user, group));
    const ProgramRun first = Finish(probe);
    // A first run without any kill tells an unsuitable environment, such as a build folder that
    // user may not enter, from a real failure later on.
    if (first.exitCode != 0) GTEST_SKIP() << "the unprivileged user cannot run the program here: " << first.err;

    testing_support::ChildProgram victim(Command(PortArguments() + Arguments{"read"}), Options({}, {}, user, group));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until queries are flowing, so that the kill lands in the middle of the read. The count
    // includes the probe's frames, since nothing clears them.
    while (printer->Frames().size() < 3 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(printer->Frames().size(), 3u);
    ASSERT_EQ(::kill(victim.Pid(), signal), 0);
    // A nonzero signal proves that the client was killed and did not finish its read first.
    EXPECT_NE(Finish(victim).signal, 0) << signal;

    LetPrinterCatchUp();  // the killed client's last query answered before the next one opens
    testing_support::ChildProgram next(Command(PortArguments() + Arguments{"get", "76"}), Options({}, {}, user, group));
    const ProgramRun after = Finish(next);
    EXPECT_EQ(after.exitCode, 0) << "after signal " << signal << ": " << after.err;
    EXPECT_EQ(after.out, "05\n");
    printer->Stop();
  }
}

// Ctrl-C or Ctrl-\ at the codes prompt must not leave the terminal without echo.
TEST_F(ConfigCliTest, TheCodesPromptGivesTheTerminalBackOnCtrlCAndCtrlBackslash) {
  for (const auto& [key, signal] : {std::pair{'\x03', SIGINT}, std::pair{'\x1c', SIGQUIT}}) {
    int master = -1;
    // forkpty makes the new terminal the child's controlling terminal. Without that, the two
    // control characters would not be turned into signals for the program.
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
      // SIGQUIT by default writes a core file, which the test has no use for.
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
      execl(KV5300_BIN_DIR "/kv5300", "kv5300", "config", "codes", static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit leaves without running the exit handlers or flushing
      // the buffers that the child copied from the test process.
      _exit(127);
    }
    // The test holds this side open itself, so the terminal and its settings can still be examined
    // after the child has gone. O_NOCTTY keeps it from becoming the test's own controlling
    // terminal.
    const int terminal = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The prompt may arrive in pieces, so the text is gathered until it holds the whole of it.
    while (shown.find("UnlockCode: ") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      char buffer[64];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_NE(shown.find("UnlockCode: "), std::string::npos) << shown;
    // Polled up to 200 times, 5 ms apart, so echo has about a second to go off.
    termios settings{};
    // The prompt is printed just before echo goes off.
    for (int i = 0; i < 200; ++i) {
      ASSERT_EQ(tcgetattr(terminal, &settings), 0);
      if (!(settings.c_lflag & ECHO)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Without this check the test could pass for nothing: had echo never gone off, finding it on
    // at the end would prove no restoring.
    ASSERT_FALSE(settings.c_lflag & ECHO);
    ASSERT_EQ(::write(master, &key, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The program must still die of the signal itself after restoring the terminal, so that its
    // parent sees an interrupted command and not an ordinary exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    ASSERT_EQ(tcgetattr(terminal, &settings), 0);
    EXPECT_TRUE(settings.c_lflag & ECHO) << "signal " << signal;
    ::close(terminal);
    ::close(master);
  }
}

TEST_F(ConfigCliTest, AFileNameThatIsNotUtf8KeepsItsBytes) {
  StartPrinter();
  TempFolder folder("kv5300_config_cli");
  // The byte E9 cannot be followed by "g" in valid UTF-8, so any conversion of the argument to
  // text and back could change the name, and the file would not be found.
  const std::string path = folder.Path("r\xE9glages.json");  // Latin-1, not UTF-8
  {
    // The raw calls create the file under exactly these bytes, and O_EXCL makes sure that it is
    // new.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    const std::string json = R"({"registers": [{"name": "SetupVersion", "value": 9}]})";
    ASSERT_EQ(::write(fd, json.data(), json.size()), static_cast<ssize_t>(json.size()));
    ::close(fd);
  }
  const ProgramRun run = Kv5300({"write", path});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "wrote SetupVersion             0x56 = 0x09\n");
  EXPECT_EQ(printer->Register(0x56), 9);
}

}  // namespace
