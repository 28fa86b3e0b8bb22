// The access codes on Windows: kept in %APPDATA%\kv5300 sealed with DPAPI for the user, and a file that
// is plain text, damaged or sealed by someone else is refused with the way to store the codes again.
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "configurator/settings/access_codes.h"
#include "tests/configurator/settings/temp_config_home.h"

namespace {

using AccessCodes::LoadResult;

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What a blob sealed by another user or program looks like here: a DPAPI blob that this user's key and
// the tools' entropy do not open (wine has one user; another entropy stands in for another key).
std::string SealedElsewhere(const std::string& text) {
  DATA_BLOB in{static_cast<DWORD>(text.size()), reinterpret_cast<BYTE*>(const_cast<char*>(text.data()))};
  char otherEntropy[] = "some other program";
  DATA_BLOB entropy{sizeof otherEntropy - 1, reinterpret_cast<BYTE*>(otherEntropy)};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, L"other", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return {};
  std::string sealed(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return sealed;
}

TEST(AccessCodesSealedTest, StoredCodesAreSealedInAppDataAndLoadBack) {
  testing_support::TempConfigHome home;
  std::string problem;
  ASSERT_TRUE(AccessCodes::Store("UNLK2345", "LOCK6789", problem)) << problem;
  EXPECT_EQ(AccessCodes::SettingsFilePath(), home.Folder() + "\\kv5300\\kv5300_config_app.conf");
  const std::string onDisk = ReadBytes(home.SettingsFile());
  ASSERT_FALSE(onDisk.empty());
  EXPECT_EQ(onDisk.find("UNLK2345"), std::string::npos);
  EXPECT_EQ(onDisk.find("LOCK6789"), std::string::npos);
  EXPECT_EQ(onDisk.find("UnlockCode"), std::string::npos);

  std::string code;
  EXPECT_EQ(AccessCodes::Load("UnlockCode", code, problem), LoadResult::Loaded) << problem;
  EXPECT_EQ(code, "UNLK2345");
  EXPECT_EQ(AccessCodes::Load("LockCode", code, problem), LoadResult::Loaded) << problem;
  EXPECT_EQ(code, "LOCK6789");

  // A second store replaces the sealed file.
  ASSERT_TRUE(AccessCodes::Store("NEWU2345", "NEWL6789", problem)) << problem;
  EXPECT_EQ(AccessCodes::Load("UnlockCode", code, problem), LoadResult::Loaded) << problem;
  EXPECT_EQ(code, "NEWU2345");
}

TEST(AccessCodesSealedTest, AFileNotSealedForThisUserIsRefusedWithHowToStoreTheCodesAgain) {
  const std::string plain = "[General]\nUnlockCode=ABCD1234\nLockCode=WXYZ6789\n";
  const struct {
    const char* name;
    std::string (*bytes)(const std::string& sealed);
    const char* says;
  } cases[] = {
      {"plain text", [](const std::string&) { return std::string("[General]\nUnlockCode=ABCD1234\n"); },
       "is not sealed for this Windows user (plain text"},
      {"empty", [](const std::string&) { return std::string(); }, "is not sealed for this Windows user"},
      // Near its end, where the sealed text and its check are (DPAPI does not check every header field).
      {"damaged",
       [](const std::string& sealed) {
         std::string damaged = sealed;
         damaged[damaged.size() - 30] ^= 0x5A;
         return damaged;
       },
       "sealed by another user, or it is damaged"},
      {"cut short", [](const std::string& sealed) { return sealed.substr(0, sealed.size() - 7); },
       "sealed by another user, or it is damaged"},
      {"sealed by someone else", [](const std::string&) { return SealedElsewhere("UnlockCode=ABCD1234\n"); },
       "sealed by another user, or it is damaged"},
  };
  for (const auto& c : cases) {
    testing_support::TempConfigHome home;
    home.WriteSettings(plain);
    WriteBytes(home.SettingsFile(), c.bytes(ReadBytes(home.SettingsFile())));
    std::string code = "stale", problem;
    EXPECT_EQ(AccessCodes::Load("UnlockCode", code, problem), LoadResult::Unsafe) << c.name;
    EXPECT_EQ(code, "") << c.name;
    EXPECT_NE(problem.find(home.SettingsFile()), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    EXPECT_NE(problem.find("store the codes again with: kv5300 config codes"), std::string::npos) << problem;
    EXPECT_EQ(problem.find("ABCD1234"), std::string::npos) << problem;

    // What the message says to do mends it.
    ASSERT_TRUE(AccessCodes::Store("UNLK2345", "LOCK6789", problem)) << problem;
    EXPECT_EQ(AccessCodes::Load("UnlockCode", code, problem), LoadResult::Loaded) << c.name << ": " << problem;
  }
}

}  // namespace
