// Appending to a shared journal and the system's identity, on POSIX and Win32: whole lines under the
// lock from many writers at once, a torn end mended, a held lock and a failed write reported with the
// file's name and the file left as it was.
#include "platform/shared_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/system_identity.h"
#include "tests/support/portable_test_system.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/utf16_text.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Drives AppendJournalLine through normal appends, concurrent writers, a held lock, unusable paths
// and a failed write, then compares the journal's exact bytes. The fixture gives each test a
// temporary folder, and Contents reads the file back without taking the lock. The last tests check
// the host name, random bytes and data folder. Some tests change state of the whole process, such
// as signals, limits or environment variables, and put it back before they end.
class SharedJournalTest : public ::testing::Test {
 protected:
  SharedJournalTest() : folder_(testing_support::MakeTempFolder("kv5300-journal")) {}
  ~SharedJournalTest() override { std::filesystem::remove_all(folder_); }

  static std::string Contents(const std::string& path) {
    // Binary, so that a CR written on Windows would show up in the comparisons.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string folder_;
};

TEST_F(SharedJournalTest, CreatesFoldersAndMendsATornEnd) {
  const std::string path = folder_ + "/a/b/records.jsonl";
  std::string problem;
  ASSERT_TRUE(platform::AppendJournalLine(path, "{\"n\":1}", problem)) << problem;
  std::ofstream(path, std::ios::binary | std::ios::app) << "{\"n\":2,\"cut";  // power lost mid-write
  ASSERT_TRUE(platform::AppendJournalLine(path, "{\"n\":3}", problem)) << problem;
  // The torn record stays as a line of its own: the append ends it with a newline before writing
  // record 3, which would otherwise be glued to "cut".
  EXPECT_EQ(Contents(path), "{\"n\":1}\n{\"n\":2,\"cut\n{\"n\":3}\n");

  // A newline inside a record would split it into two lines, so the append is refused, and the
  // problem still names the file.
  EXPECT_FALSE(platform::AppendJournalLine(path, "two\nlines", problem));
  EXPECT_NE(problem.find(path), std::string::npos) << problem;
}

TEST_F(SharedJournalTest, WritersAtOnceLeaveWholeLines) {
  const std::string path = folder_ + "/records.jsonl";
  constexpr int Writers = 8, Lines = 40;
  std::vector<std::thread> threads;
  threads.reserve(Writers);
  for (int writer = 0; writer < Writers; ++writer) {
    threads.emplace_back([&, writer] {
      // The length depends on the writer, 300 for writer 0 and 650 for writer 7, so a line mixed
      // from two writers does not match its number.
      const std::string padding(300 + writer * 50, 'x');
      for (int line = 0; line < Lines; ++line) {
        std::string problem;
        EXPECT_TRUE(platform::AppendJournalLine(path,
                                                std::to_string(writer) + " " + std::to_string(line) + " " + padding,
                                                problem))
            << problem;
      }
    });
  }
  // All threads end before the fork below, so no child is copied while another thread holds a
  // lock, such as the allocator's.
  for (std::thread& thread : threads) thread.join();
#ifndef _WIN32
  // And from other processes, which the lock keeps apart too.
  std::vector<pid_t> children;
  // Numbers go on from the threads', 8 to 11, so that each record still tells its writer.
  for (int writer = Writers; writer < Writers + 4; ++writer) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string padding(300 + writer * 50, 'x');
      for (int line = 0; line < Lines; ++line) {
        std::string problem;
        if (!platform::AppendJournalLine(path, std::to_string(writer) + " " + std::to_string(line) + " " + padding,
                                         problem))
          _exit(1);
      }
      // _exit leaves without unwinding: the child must not run the fixture's destructor, which
      // would delete the folder under the others, nor go on with the parent's tests.
      _exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    // Waiting for each child also makes sure that its lines are written before the file is read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  constexpr int AllWriters = Writers + 4;
#else
  constexpr int AllWriters = Writers;
#endif
  std::istringstream lines(Contents(path));
  std::set<std::string> seen;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    int writer = -1, number = -1;
    std::string padding;
    fields >> writer >> number >> padding;
    // Checked before writer is used for a padding length. An empty line leaves writer at -1 and
    // stops here.
    ASSERT_TRUE(writer >= 0 && writer < AllWriters) << line.substr(0, 40);
    EXPECT_EQ(padding, std::string(300 + writer * 50, 'x')) << line.substr(0, 40);
    seen.insert(std::to_string(writer) + " " + std::to_string(number));
  }
  // A lost record makes the set too small: 12 writers with 40 lines give 480 pairs, or 320 with
  // the 8 threads alone.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(AllWriters * Lines));
}

TEST_F(SharedJournalTest, ALockHeldTooLongIsReportedWithTheFile) {
  const std::string path = folder_ + "/records.jsonl";
  std::string problem;
  ASSERT_TRUE(platform::AppendJournalLine(path, "first", problem)) << problem;
  // Another station holds the journal's lock byte.
#ifdef _WIN32
  std::wstring name;
  ASSERT_TRUE(platform::WideFromUtf8(path, name));
  // Both share modes are given so that the append can still open the file and meets the lock, not
  // a sharing violation.
  HANDLE other = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED lock{};
  // The high half of the offset: 0x40000000 times 2^32 is 2^62, the same byte as in the POSIX
  // branch. It lies far beyond the data, which matters here because Windows locks also block reads
  // of the bytes they cover.
  lock.OffsetHigh = 0x40000000;
  ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lock));
#else
  const int other = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  // Zeroed because F_OFD_SETLK requires l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // The shift is done in off_t, as 62 places would overflow an int.
  lock.l_start = off_t{1} << 62;
  lock.l_len = 1;
  // An open file description lock belongs to this open, so it conflicts with another open in the
  // same process. A classic F_SETLK lock would not, and the append below would not be held up by
  // it.
  ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &lock), 0);
#endif
  // The short limit of 200 keeps the test from waiting out the default.
  EXPECT_FALSE(platform::AppendJournalLine(path, "second", problem, 200));
  EXPECT_NE(problem.find(path), std::string::npos) << problem;
  EXPECT_NE(problem.find("another program"), std::string::npos) << problem;
  // Readers are not held by the lock.
  EXPECT_EQ(Contents(path), "first\n");
#ifdef _WIN32
  UnlockFileEx(other, 0, 1, 0, &lock);
  CloseHandle(other);
#else
  ::close(other);
#endif
  // The same call succeeds once the lock is gone, and the text below shows that the refused one
  // left nothing behind.
  EXPECT_TRUE(platform::AppendJournalLine(path, "second", problem, 200)) << problem;
  EXPECT_EQ(Contents(path), "first\nsecond\n");
}

TEST_F(SharedJournalTest, AJournalThatCannotBeOpenedIsNamed) {
  std::string problem;
  // A folder where the journal should be, and a file where its folder should be.
  EXPECT_FALSE(platform::AppendJournalLine(folder_, "line", problem));
  EXPECT_NE(problem.find(folder_), std::string::npos) << problem;
  std::ofstream(folder_ + "/plain") << "x";
  // "plain" is a file, so no folder can be made or opened at that place in the path.
  EXPECT_FALSE(platform::AppendJournalLine(folder_ + "/plain/records.jsonl", "line", problem));
  EXPECT_NE(problem.find(folder_ + "/plain"), std::string::npos) << problem;
}

#ifndef _WIN32
// A disk that fills during the write: the part written is taken back, so the next record does not
// follow half a line.
TEST_F(SharedJournalTest, AWriteCutShortIsTakenBack) {
  const std::string path = folder_ + "/records.jsonl";
  std::string problem;
  ASSERT_TRUE(platform::AppendJournalLine(path, "first", problem)) << problem;
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that the
  // append can report.
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges. "first" and its
  // newline take 6 of the 20 bytes, which leaves room for 14 of the 100 that follow.
  small.rlim_cur = 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit is restored, since a failure message going
  // to a log file could hit the limit itself.
  const bool appended = platform::AppendJournalLine(path, std::string(100, 'y'), problem);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(appended);
  EXPECT_NE(problem.find("cannot write " + path), std::string::npos) << problem;
  EXPECT_EQ(Contents(path), "first\n");
}
#endif

TEST(SystemIdentityTest, NamesTheHostAndGivesRandomBytes) {
  EXPECT_FALSE(platform::HostName().empty());
  unsigned char first[16] = {}, second[16] = {};
  ASSERT_TRUE(platform::RandomBytes(first, sizeof first));
  ASSERT_TRUE(platform::RandomBytes(second, sizeof second));
  // Two equal draws of 16 random bytes are too unlikely to matter, so equality means that the
  // buffers were not filled with random data.
  EXPECT_NE(std::string(first, first + 16), std::string(second, second + 16));
}

TEST(SystemIdentityTest, TheDataFolderFollowsTheEnvironment) {
#ifdef _WIN32
  const char* variable = "LOCALAPPDATA";
  const std::string folder = "C:\\Users\\line\\AppData\\Local";
#else
  const char* variable = "XDG_DATA_HOME";
  const std::string folder = "/srv/line-data";
#endif
  const char* saved = std::getenv(variable);
  // Copied because changing the environment may invalidate the pointer from getenv. Afterwards
  // saved is only tested for null, which tells an unset variable from an empty one.
  const std::string previous = saved ? saved : "";
  testing_support::SetEnvironment(variable, folder);
  EXPECT_EQ(platform::UserDataFolder(), folder);
#ifndef _WIN32
  // A relative XDG_DATA_HOME is ignored.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  testing_support::SetEnvironment(variable, "relative/data");
  // A known HOME makes the fallback, .local/share below it, predictable on every machine.
  testing_support::SetEnvironment("HOME", "/home/line");
  EXPECT_EQ(platform::UserDataFolder(), "/home/line/.local/share");
  testing_support::SetEnvironment("HOME", home);
#endif
  if (saved) {
    testing_support::SetEnvironment(variable, previous);
  } else {
    testing_support::UnsetEnvironment(variable);
  }
}

}  // namespace
