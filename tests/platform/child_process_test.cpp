// Child processes on the running system: this test program starts itself as the child, which then
// runs only ChildProcessHelper (chosen by the environment), writes its arguments back, and ends with a
// status of its own or when it is interrupted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/command_arguments.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "tests/support/portable_test_system.h"
#include "tests/support/wait_until.h"

namespace {

using platform::ChildProcess;
using platform::ChildStream;

constexpr char HelperVariable[] = "KV5300_TEST_CHILD_HELPER";

std::atomic<bool> helperInterrupted{false};
void OnHelperInterrupt() { helperInterrupted = true; }

// The child's side. "exit": prints each argument after the test program's own on a line of stdout,
// what it finds of its stdin on stderr, and ends with status 3. "interrupt": says "ready", then ends
// with status 5 once interrupted.
TEST(ChildProcessHelper, RunsOnlyAsTheChild) {
  const char* role = std::getenv(HelperVariable);
  if (!role) GTEST_SKIP() << "only as the child of ChildProcess tests";
  // Lines end in LF alone on Windows too, as kv5300's do.
  platform::WriteStandardStreamsAsBytes();
  if (std::string(role) == "interrupt") {
    const platform::InterruptHandler handler(OnHelperInterrupt);
    std::puts("ready");
    std::fflush(stdout);
    const bool interrupted = testing_support::WaitUntil([] { return helperInterrupted.load(); },
                                                        std::chrono::seconds(60));
    std::_Exit(interrupted ? 5 : 6);
  }
  // Taken as kv5300 takes them: UTF-8, on Windows from the UTF-16 command line.
  std::vector<std::string> given = ::testing::internal::GetArgvs();
  std::vector<char*> argv;
  argv.reserve(given.size());
  for (std::string& argument : given) argv.push_back(argument.data());
  std::vector<std::string> arguments;
  if (!platform::CommandArguments(static_cast<int>(argv.size()), argv.data(), arguments)) std::_Exit(7);
  for (std::size_t i = 2; i < arguments.size(); ++i) std::printf("%s\n", arguments[i].c_str());
  // Its input is the null device, which is no terminal (the C runtime's isatty on Windows says it is)
  // and ends at once.
  char byte = 0;
  std::fprintf(stderr, "stdin: %s, read %ld\n",
               platform::IsTerminal(platform::StandardStream::Input) ? "terminal" : "no terminal",
               platform::ReadStandardInput(&byte, 1));
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(3);
}

// Starts this program as a helper in the given role, with the extra arguments.
void StartHelper(ChildProcess& child, const char* role, const std::vector<std::string>& extra) {
  testing_support::SetEnvironment(HelperVariable, role);
  std::vector<std::string> arguments = {platform::OwnProgramPath(),
                                        "--gtest_filter=ChildProcessHelper.RunsOnlyAsTheChild"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  std::string error;
  const bool started = child.Start(arguments, error);
  testing_support::UnsetEnvironment(HelperVariable);
  ASSERT_TRUE(started) << error;
}

// Both streams to their end, following them with WaitForOutput as the gang does.
void ReadToEnd(ChildProcess& child, std::string& out, std::string& err) {
  std::vector<ChildProcess*> children = {&child};
  std::vector<std::pair<std::size_t, ChildStream>> ready;
  while (child.Open(ChildStream::Out) || child.Open(ChildStream::Err)) {
    ASSERT_TRUE(platform::WaitForOutput(children, 100, ready));
    for (const auto& [index, stream] : ready) {
      ASSERT_EQ(index, 0u);
      child.Read(stream, stream == ChildStream::Out ? out : err);
    }
  }
}

TEST(ChildProcess, ArgumentsArriveAsGivenAndOutputAndStatusComeBack) {
  ASSERT_FALSE(platform::OwnProgramPath().empty());
  // Blanks, quotes and backslashes, which a Windows command line must quote to keep, and text beyond
  // ASCII and beyond the ANSI code page (a character outside the BMP too, two UTF-16 units).
  const std::vector<std::string> arguments = {"plain",
                                              "two words",
                                              "say \"hi\"",
                                              "C:\\folder\\",
                                              "a\\\\\"b",
                                              "",
                                              "C:\\Prüfung\\Logo Ü ñ 日本.PRN",
                                              "\"日本\" \\",
                                              "\xF0\x9F\x98\x80\t\xE2\x82\xAC\\"};
  ChildProcess child;
  StartHelper(child, "exit", arguments);
  std::string out, err;
  ReadToEnd(child, out, err);
  const platform::ChildEnd end = child.Wait();
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.status, 3);
  std::string expected;
  for (const std::string& a : arguments) expected += a + "\n";
  // GoogleTest's own lines come first.
  EXPECT_EQ(out.substr(out.size() - std::min(out.size(), expected.size())), expected) << out;
  EXPECT_NE(err.find("stdin: no terminal, read 0\n"), std::string::npos) << err;
  EXPECT_FALSE(child.Read(ChildStream::Out, out));
}

#ifdef _WIN32
// A UTF-16 command line cannot hold bytes that are no UTF-8: refused rather than started with a changed
// argument.
TEST(ChildProcess, AnArgumentThatIsNotUtf8IsRefused) {
  ChildProcess child;
  std::string error;
  EXPECT_FALSE(child.Start({platform::OwnProgramPath(), "M\xFCnster"}, error));
  EXPECT_EQ(error, "an argument is not valid UTF-8");
  EXPECT_FALSE(child.Open(ChildStream::Out));
}
#endif

TEST(ChildProcess, InterruptReachesTheChildAsItsCtrlC) {
  ChildProcess child;
  StartHelper(child, "interrupt", {});
  std::string out, err;
  while (out.find("ready\n") == std::string::npos) ASSERT_TRUE(child.Read(ChildStream::Out, out)) << out << err;
  child.Interrupt();
  ReadToEnd(child, out, err);
  const platform::ChildEnd end = child.Wait();
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.status, 5) << out << err;
}

TEST(ChildProcess, AProgramThatCannotStartSaysWhy) {
  ChildProcess child;
  std::string error;
  EXPECT_FALSE(child.Start({testing_support::MakeTempFolder("kv5300-child") + "/missing-program"}, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(child.Open(ChildStream::Out));
  EXPECT_FALSE(child.Open(ChildStream::Err));
}

}  // namespace
