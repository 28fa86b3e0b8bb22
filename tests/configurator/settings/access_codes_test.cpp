// The access-code settings file: where it lives, what counts as a code, and that values never leak.
#include "configurator/settings/access_codes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/configurator/settings/temp_config_home.h"

namespace {

using AccessCodes::LoadResult;

TEST(AccessCodesTest, StoreWritesAPrivateFileThatLoadReads) {
  // The temporary home has to stand before the first call into AccessCodes, which works out its
  // path from the environment.
  testing_support::TempConfigHome home;
  std::string problem;
  ASSERT_TRUE(AccessCodes::Store("UNLK2345", "LOCK6789", problem)) << problem;
  EXPECT_EQ(AccessCodes::SettingsFilePath(), home.SettingsFile());
  struct stat info {};
  ASSERT_EQ(stat(home.SettingsFile().c_str(), &info), 0);
  // st_mode also holds the file type, so the mask keeps the permission bits alone: read and write
  // for the owner, nothing for group and others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  std::string code;
  EXPECT_EQ(AccessCodes::Load("UnlockCode", code, problem), LoadResult::Loaded);
  EXPECT_EQ(code, "UNLK2345");
  EXPECT_EQ(AccessCodes::Load("LockCode", code, problem), LoadResult::Loaded);
  EXPECT_EQ(code, "LOCK6789");
}

TEST(AccessCodesTest, StoreTightensAnExistingFileAndRefusesBadCodes) {
  testing_support::TempConfigHome home;
  home.WriteSettings("UnlockCode=OLD12345\n");
  // The mode is loosened by hand so that the later Store has something to tighten.
  chmod(home.SettingsFile().c_str(), 0644);
  std::string problem;
  // A refused code is named by its key only; the message must not repeat the text that was given.
  EXPECT_FALSE(AccessCodes::Store("short", "LOCK6789", problem));
  EXPECT_NE(problem.find("UnlockCode"), std::string::npos);
  EXPECT_EQ(problem.find("short"), std::string::npos);
  ASSERT_TRUE(AccessCodes::Store("UNLK2345", "LOCK6789", problem));
  struct stat info {};
  ASSERT_EQ(stat(home.SettingsFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AccessCodesTest, MissingOrMalformedCodesNameKeyAndFileNeverTheValue) {
  // A code is exactly eight characters, capitals or digits: lower case, six, nine and a hyphen are
  // all malformed. A key under another section counts as missing, and a message about one missing
  // code must not show the other code either.
  const struct {
    const char* file;  // nullptr: no file at all
    LoadResult result;
    const char* secret;  // a value that must not appear in the message
  } cases[] = {
      {nullptr, LoadResult::Missing, ""},
      {"LockCode=LOCK6789\n", LoadResult::Missing, "LOCK6789"},
      {"UnlockCode=abcd1234\n", LoadResult::Malformed, "abcd1234"},
      {"UnlockCode=ABC123\n", LoadResult::Malformed, "ABC123"},
      {"UnlockCode=ABCD12345\n", LoadResult::Malformed, "ABCD12345"},
      {"UnlockCode=ABCD-123\n", LoadResult::Malformed, "ABCD-123"},
      {"[Other]\nUnlockCode=ABCD1234\n", LoadResult::Missing, "ABCD1234"},
  };
  for (const auto& c : cases) {
    testing_support::TempConfigHome home;
    if (c.file) home.WriteSettings(c.file);
    // The old text in code proves that Load empties it on failure, so a caller cannot go on with
    // an earlier code.
    std::string code = "stale", problem;
    EXPECT_EQ(AccessCodes::Load("UnlockCode", code, problem), c.result) << (c.file ? c.file : "no file");
    EXPECT_EQ(code, "");
    EXPECT_NE(problem.find("UnlockCode"), std::string::npos) << problem;
    EXPECT_NE(problem.find(home.SettingsFile()), std::string::npos) << problem;
    // An empty secret is skipped because find("") succeeds at 0 and the check would fail for any
    // message.
    if (*c.secret) {
      EXPECT_EQ(problem.find(c.secret), std::string::npos) << problem;
    }
  }
}

TEST(AccessCodesTest, AFileOthersMayReadOrChangeIsNotUsed) {
  // The stored code is well formed, so only the modes can cause the refusal. Each row opens one
  // thing, the file or its folder, to group or others, and the message must name the chmod that
  // mends that one.
  const struct {
    mode_t fileMode, folderMode;
    const char* says;
  } cases[] = {
      {0644, 0700, "chmod 600 "}, {0640, 0700, "chmod 600 "}, {0604, 0700, "chmod 600 "},
      {0620, 0700, "chmod 600 "}, {0600, 0770, "chmod 700 "}, {0600, 0707, "chmod 700 "},
  };
  for (const auto& c : cases) {
    testing_support::TempConfigHome home;
    home.WriteSettings("UnlockCode=ABCD1234\n");
    ASSERT_EQ(chmod(home.SettingsFile().c_str(), c.fileMode), 0);
    ASSERT_EQ(chmod((home.Folder() + "/kv5300").c_str(), c.folderMode), 0);
    std::string code = "stale", problem;
    EXPECT_EQ(AccessCodes::Load("UnlockCode", code, problem), LoadResult::Unsafe) << std::oct << c.fileMode;
    EXPECT_EQ(code, "");
    EXPECT_NE(problem.find(home.SettingsFile()), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    EXPECT_EQ(problem.find("ABCD1234"), std::string::npos) << problem;
  }
}

TEST(AccessCodesTest, StoreCreatesMissingFoldersPrivateAndTightensItsOwn) {
  testing_support::TempConfigHome home;
  const std::string deep = home.Folder() + "/a/b";
  // Neither level of this path exists yet, so Store has to make a, b and kv5300 itself.
  setenv("XDG_CONFIG_HOME", deep.c_str(), 1);
  std::string problem;
  ASSERT_TRUE(AccessCodes::Store("UNLK2345", "LOCK6789", problem)) << problem;
  for (const std::string& folder : {home.Folder() + "/a", deep, deep + "/kv5300"}) {
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
    // With a usual umask of 022, a plain mkdir with mode 0777 would give 0755 here, so the folders
    // need their private mode asked for.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
  // This time the folder exists already and is too open; Store must tighten it, or the Load below
  // would refuse the codes.
  ASSERT_EQ(chmod((deep + "/kv5300").c_str(), 0755), 0);
  ASSERT_TRUE(AccessCodes::Store("UNLK2345", "LOCK6789", problem)) << problem;
  struct stat info {};
  ASSERT_EQ(stat((deep + "/kv5300").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  std::string code;
  EXPECT_EQ(AccessCodes::Load("LockCode", code, problem), LoadResult::Loaded) << problem;
}

TEST(AccessCodesTest, ReadsTheGeneralSectionWithBlanksAndComments) {
  testing_support::TempConfigHome home;
  // Blanks and the carriage return must be cut from both ends of the value: left in, " ABCD1234
  // \r" would no longer be eight characters and would be malformed.
  home.WriteSettings("; codes\n[General]\n  UnlockCode = ABCD1234 \r\n");
  std::string code, problem;
  EXPECT_EQ(AccessCodes::Load("UnlockCode", code, problem), LoadResult::Loaded) << problem;
  EXPECT_EQ(code, "ABCD1234");
}

TEST(AccessCodesTest, FallsBackToHomeConfigWhenXdgIsUnset) {
  testing_support::TempConfigHome home;
  // The old value is copied into a string at once, as the pointer from getenv may not survive the
  // setenv below.
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/somebody", 1);
  // Only the path is worked out, nothing is opened, so the folder need not exist.
  EXPECT_EQ(AccessCodes::SettingsFilePath(), "/home/somebody/.config/kv5300/kv5300_config_app.conf");
  setenv("HOME", oldHome.c_str(), 1);
}

}  // namespace
