// The folders that making a Windows folder creates, below each kind of root; on Windows also the
// private settings file and the shared journal made below a \\?\ path and a drive.
#include "platform/windows_folders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/file_paths.h"
#include "platform/private_file.h"
#include "platform/shared_journal.h"
#include "platform/win32/folder_making.h"
#include "tests/support/portable_test_system.h"
#endif

namespace {

using Folders = std::vector<std::string>;

TEST(WindowsFolders, EachFolderPastTheRootOutermostFirst) {
  struct Case {
    const char* path;
    Folders folders;
  } cases[] = {
      {R"(C:\a\b)", {R"(C:\a)", R"(C:\a\b)"}},
      {"C:/a/b/", {"C:/a", "C:/a/b"}},
      {R"(C:\)", {}},
      {"C:", {}},
      {"C:a", {"C:a"}},
      {R"(\a\b)", {R"(\a)", R"(\a\b)"}},
      {R"(a\\b)", {"a", R"(a\\b)"}},
      {".", {"."}},
      // A share is no folder to make; its folders are.
      {R"(\\server\share\jobs\line3)", {R"(\\server\share\jobs)", R"(\\server\share\jobs\line3)"}},
      {"//server/share/jobs", {"//server/share/jobs"}},
      {R"(\\server\share)", {}},
      {R"(\\server\share\)", {}},
      {R"(\\server)", {}},
      // The \\?\ and \\.\ forms: a drive, a share or a volume after the prefix; only '\' separates in \\?\.
      {R"(\\?\C:\a\b)", {R"(\\?\C:\a)", R"(\\?\C:\a\b)"}},
      {R"(\\?\C:\a/b)", {R"(\\?\C:\a/b)"}},
      {R"(\\?\UNC\server\share\a)", {R"(\\?\UNC\server\share\a)"}},
      {R"(\\?\unc\server\share)", {}},
      {R"(\\?\Volume{5f0c2d3b-4c7e-9f1a-0b6d5e4c3a21}\a)", {R"(\\?\Volume{5f0c2d3b-4c7e-9f1a-0b6d5e4c3a21}\a)"}},
      {R"(\\.\C:\a)", {R"(\\.\C:\a)"}},
      {R"(\\?\C:\)", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::WindowsFoldersToMake(c.path), c.folders) << c.path;
  }
}

#ifdef _WIN32
class Win32FolderMaking : public ::testing::Test {
 protected:
  Win32FolderMaking() : folder_(testing_support::MakeTempFolder("kv5300-folders")) {}
  ~Win32FolderMaking() override {
    std::error_code error;
    std::filesystem::remove_all(platform::PathFromUtf8(folder_), error);
  }

  // The scratch folder as a \\?\ path, with '\' only.
  std::string LongForm() const {
    std::string path = folder_;
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    return R"(\\?\)" + path;
  }

  std::string folder_;
};

TEST_F(Win32FolderMaking, TheSettingsFileAndTheJournalAreMadeBelowALongPath) {
  std::string problem;
  ASSERT_TRUE(platform::WritePrivateFile(LongForm() + R"(\kv5300\codes.conf)", "unlock=1", problem)) << problem;
  EXPECT_TRUE(std::filesystem::is_regular_file(platform::PathFromUtf8(folder_ + "/kv5300/codes.conf")));
  ASSERT_TRUE(platform::AppendJournalLine(LongForm() + R"(\line3\records\records.jsonl)", "{}", problem)) << problem;
  EXPECT_TRUE(std::filesystem::is_regular_file(platform::PathFromUtf8(folder_ + "/line3/records/records.jsonl")));
}

TEST_F(Win32FolderMaking, FoldersThereAlreadyArePassedAndAFileInTheWayIsNot) {
  EXPECT_TRUE(platform::MakeFolders(folder_));
  EXPECT_TRUE(platform::MakeFolders(folder_ + R"(\a\b\)"));
  EXPECT_TRUE(std::filesystem::is_directory(platform::PathFromUtf8(folder_ + "/a/b")));
  std::ofstream(platform::PathFromUtf8(folder_ + "/plain")) << "x";
  errno = 0;
  EXPECT_FALSE(platform::MakeFolders(folder_ + R"(\plain\sub)"));
  EXPECT_NE(errno, 0);
}
#endif

}  // namespace
