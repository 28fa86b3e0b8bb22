// Opening a file and telling what a path names, also by a path that is not ASCII, on POSIX and Win32.
#include "platform/file_access.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/portable_test_system.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#ifdef _WIN32
#include "platform/win32/ansi_text.h"
#endif

namespace {

// The path as the layers hold it: its bytes on Linux, the ANSI code page on Windows.
std::string NarrowPath(const std::filesystem::path& path) {
#ifdef _WIN32
  return platform::AnsiFromWide(path.wstring());
#else
  return path.string();
#endif
}

using platform::FileKind;

class FileAccessTest : public ::testing::Test {
 protected:
  // Each test gets a folder of its own, which the destructor removes with whatever the test put in
  // it.
  FileAccessTest() : folder_(testing_support::MakeTempFolder("kv5300-access")) {}
  ~FileAccessTest() override { std::filesystem::remove_all(folder_); }
  std::string folder_;
};

TEST_F(FileAccessTest, OpensAndNamesAFileInAFolderWhoseNameIsNotAscii) {
  // The u8 literal is converted from UTF-8 on both systems; a plain narrow one would be read in
  // the ANSI code page on Windows.
  const std::filesystem::path folder = std::filesystem::path(folder_) / std::filesystem::path(u8"Logos-Grüße");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  // The temporary stream closes at the end of this statement, so the four bytes are in the file
  // before it is opened below.
  std::ofstream(folder / "a.prn", std::ios::binary) << "logo";
  const std::string path = NarrowPath(folder);

  std::FILE* file = platform::OpenFile(path + "/a.prn", "rb");
  ASSERT_NE(file, nullptr) << std::strerror(errno);
  // Zeros leave a terminator after the four bytes read, which the string comparison needs.
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, file), 4u);
  std::fclose(file);
  EXPECT_STREQ(text, "logo");

  FileKind kind = FileKind::Other;
  ASSERT_TRUE(platform::KindOfFile(path + "/a.prn", kind));
  EXPECT_EQ(kind, FileKind::Regular);
  ASSERT_TRUE(platform::KindOfFile(path, kind));
  EXPECT_EQ(kind, FileKind::Folder);
}

TEST_F(FileAccessTest, AMissingFileSaysSoThroughErrno) {
  // Successful calls do not reset errno, so it is cleared first; otherwise an old ENOENT could
  // pass the check.
  errno = 0;
  EXPECT_EQ(platform::OpenFile(folder_ + "/missing.hex", "rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  FileKind kind = FileKind::Other;
  // Cleared again, because the failed open just left the same ENOENT behind.
  errno = 0;
  EXPECT_FALSE(platform::KindOfFile(folder_ + "/missing.hex", kind));
  EXPECT_EQ(errno, ENOENT);
}

#ifndef _WIN32
TEST_F(FileAccessTest, TellsFifosAndDevicesFromFiles) {
  const std::string fifo = folder_ + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  FileKind kind = FileKind::Other;
  // Nobody has the other end open, so a lookup that opened the FIFO for a blocking read would hang
  // here.
  ASSERT_TRUE(platform::KindOfFile(fifo, kind));
  EXPECT_EQ(kind, FileKind::Fifo);
  ASSERT_TRUE(platform::KindOfFile("/dev/null", kind));
  EXPECT_EQ(kind, FileKind::Device);
}
#endif

}  // namespace
