// LOGO.HEX as it lands on the disk, on every system the same bytes: each record ends CR LF exactly once
// (written in binary mode, so Windows adds no CR of its own), and a second conversion replaces the file.
#include "flash_tool/logo/logo_hex_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/flash_tool/logo/logo_test_support.h"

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

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every '\n' comes after exactly one '\r', and no '\r' stands anywhere else.
void ExpectEachLineEndsWithOneCrLf(const std::string& bytes) {
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\n');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ASSERT_TRUE(i >= 1 && bytes[i - 1] == '\r') << "bare LF at byte " << i;
      ASSERT_FALSE(i >= 2 && bytes[i - 2] == '\r') << "CR CR LF at byte " << i;
    } else if (bytes[i] == '\r') {
      ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "CR without LF at byte " << i;
    }
  }
}

TEST(LogoHexFileTest, WritesTheRecordsByteForByteWithCrLfLineEnds) {
  logo_test::TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteLogoHex(dir.Path("LOGO.HEX"), isp::ModelKV5310, {0x01, 0x02, 0x03}, error)) << error;
  EXPECT_EQ(ReadBytes(dir.Path("LOGO.HEX")), ":020000040002F8\r\n:0380000001020377\r\n:00000001FF\r\n");

  // A full image: 2 KB of bytes that include the line-end values themselves.
  std::vector<std::uint8_t> image(2048);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i % 2 ? '\r' : '\n');
  ASSERT_TRUE(WriteLogoHex(dir.Path("LOGO.HEX"), isp::ModelKV5320, image, error)) << error;
  const std::string bytes = ReadBytes(dir.Path("LOGO.HEX"));
  ExpectEachLineEndsWithOneCrLf(bytes);
  // The address line, 64 full records of 32 bytes and the end: 66 lines of 17, 77 and 13 characters.
  EXPECT_EQ(bytes.size(), 17u + 64u * 77u + 13u);
  EXPECT_EQ(bytes.substr(0, 17), ":020000040005F5\r\n");
}

TEST(LogoHexFileTest, ASecondConversionReplacesTheFileAndLeavesNoTemporary) {
  logo_test::TempDir dir;
  // A folder whose name is not ASCII: the path must reach the system as the layers hold it.
  const std::filesystem::path folder = std::filesystem::path(dir.Path()) / std::filesystem::path(u8"Grüße");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string path = NarrowPath(folder / "LOGO.HEX");
  std::string error;
  ASSERT_TRUE(WriteLogoHex(path, isp::ModelKV5310, {0x01, 0x02, 0x03}, error)) << error;
  ASSERT_TRUE(WriteLogoHex(path, isp::ModelKV5310, {0xFF}, error)) << error;
  EXPECT_EQ(ReadBytes(folder / "LOGO.HEX"), ":020000040002F8\r\n:01800000FF80\r\n:00000001FF\r\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"LOGO.HEX"});
}

}  // namespace
