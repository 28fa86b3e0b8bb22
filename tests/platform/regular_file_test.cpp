// Reading a small regular file whole: what is taken, what is refused and why, on POSIX and Win32.
#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/support/portable_test_system.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using platform::RegularFileRead;

// Checks the result, the bytes and the reported size of ReadRegularFile against real files. Each
// test gets its own temporary folder from the fixture, fills it through Write, and loses it with
// all its content in the destructor.
class RegularFileTest : public ::testing::Test {
 protected:
  RegularFileTest() : folder_(testing_support::MakeTempFolder("kv5300-regular")) {}
  ~RegularFileTest() override { std::filesystem::remove_all(folder_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = folder_ + "/" + name;
    // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file closed before a test reads it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string folder_;
};

TEST_F(RegularFileTest, TakesAFileUpToTheLimitAsItsExactBytes) {
  // The length is given because the text holds a NUL, where a plain C string would end. CR LF and
  // 0x1A are bytes that a text-mode read on Windows would change or stop at.
  const std::string content("{\r\n\"a\": 1\n}\0\x1A tail", 17);
  std::string bytes = "stale";
  std::uint64_t size = 99;
  // The limit equals the file's size, so it is inclusive. The stale text and the 99 must both be
  // overwritten.
  EXPECT_EQ(platform::ReadRegularFile(Write("exact.json", content), content.size(), bytes, size),
            RegularFileRead::Read);
  EXPECT_EQ(bytes, content);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(platform::ReadRegularFile(Write("empty.json", ""), 10, bytes, size), RegularFileRead::Read);
  EXPECT_EQ(bytes, "");
}

TEST_F(RegularFileTest, RefusesWhatIsNoSmallRegularFile) {
  std::string bytes;
  std::uint64_t size = 0;
  // One byte over the limit of 10; the size comes back as 11 while no bytes are handed out.
  EXPECT_EQ(platform::ReadRegularFile(Write("big.json", std::string(11, 'x')), 10, bytes, size),
            RegularFileRead::TooLarge);
  EXPECT_EQ(size, 11u);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(platform::ReadRegularFile(folder_, 10, bytes, size), RegularFileRead::Folder);
  // Cleared first, so that ENOENT below can only come from this call.
  errno = 0;
  EXPECT_EQ(platform::ReadRegularFile(folder_ + "/missing.json", 10, bytes, size), RegularFileRead::Failed);
  EXPECT_EQ(errno, ENOENT);
#ifndef _WIN32
  EXPECT_EQ(platform::ReadRegularFile("/dev/null", 10, bytes, size), RegularFileRead::NotRegular);
  // A FIFO is refused before it is opened, so no wait for a writer.
  const std::string fifo = folder_ + "/pipe.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(platform::ReadRegularFile(fifo, 10, bytes, size), RegularFileRead::NotRegular);
  // No permission to read: the system's reason.
  if (geteuid() != 0) {
    // Root is left out because it may read a file whatever its mode.
    const std::string closed = Write("closed.json", "{}");
    ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
    errno = 0;
    EXPECT_EQ(platform::ReadRegularFile(closed, 10, bytes, size), RegularFileRead::Failed);
    EXPECT_EQ(errno, EACCES);
  }
#endif
}

}  // namespace
