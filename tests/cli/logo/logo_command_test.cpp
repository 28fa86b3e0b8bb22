// kv5300 logo convert, run as a program: a good conversion, slots 1 and 3, a refused oversized image,
// and the usage errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/flash_tool/logo/logo_test_support.h"
#include "tests/support/child_program.h"

namespace {

using Result = testing_support::ProgramRun;

// KV5300_BIN_DIR must expand to a string literal, because the compiler joins it to "/kv5300". The
// child starts in "/" by default, so a test that passes no folder has to name its files by
// absolute path.
Result RunKv5300(const std::vector<std::string>& arguments, const std::string& workingDir = "/") {
  std::vector<std::string> all = {KV5300_BIN_DIR "/kv5300"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  testing_support::ChildOptions options;
  options.folder = workingDir;
  return testing_support::RunProgram(all, options);
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed parse
// the caller still gets an image, so its own size checks may fail too.
logo_test::Bytes ImageOf(const std::string& path) {
  const logo_test::HexFile file = logo_test::ParseHex(logo_test::ReadText(path));
  EXPECT_TRUE(file.valid) << file.problem;
  logo_test::Bytes image;
  EXPECT_TRUE(logo_test::ContiguousImage(file, image));
  return image;
}

// Gives "" when fewer than six bytes remain, so a short image fails the name comparison instead of
// being read past its end. In an image of 224 bytes, offset 218 still works and 219 gives "".
std::string EntryHead(const logo_test::Bytes& image, std::size_t at) {
  return at + 6 <= image.size()
             ? std::string(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at) + 6)
             : "";
}

TEST(LogoCommandTest, ConvertsTheSampleLogosAndPrintsWhereLogoHexWent) {
  logo_test::TempDir dir;
  // Copied first because LOGO.HEX is written beside the logos.
  for (const char* name : {"STORE.PRN", "THANKS.PRN", "STAMP.PRN"}) {
    logo_test::WriteFile(dir.Path(name), logo_test::ReadFile(std::string(KV5300_EXAMPLES "/logos/") + name));
  }
  // Relative names are taken from the working folder, as a shell user expects.
  const Result r = RunKv5300({"logo", "convert", "--model", "KV5320", "STORE.PRN", "THANKS.PRN", "STAMP.PRN"},
                             dir.Path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, dir.Path("LOGO.HEX") + "\n");
  EXPECT_EQ(r.err, "KV5300_ISP: Conversion Complete\n");
  const std::string text = logo_test::ReadText(dir.Path("LOGO.HEX"));
  // An Intel HEX extended linear address record with upper half 0005. The checksum is the two's
  // complement of 02 + 04 + 05 = 0B, which is F5; CR and LF bring the length to 17.
  EXPECT_EQ(text.substr(0, 17), ":020000040005F5\r\n");
  const logo_test::Bytes image = ImageOf(dir.Path("LOGO.HEX"));
  const std::size_t store = logo_test::ReadFile(dir.Path("STORE.PRN")).size();
  const std::size_t thanks = logo_test::ReadFile(dir.Path("THANKS.PRN")).size();
  const std::size_t stamp = logo_test::ReadFile(dir.Path("STAMP.PRN")).size();
  EXPECT_EQ(image.size(), 128 + 8 + store + 8 + thanks + 8 + stamp);
  EXPECT_EQ(EntryHead(image, 128 + 8 + store), "Logo01");
}

TEST(LogoCommandTest, EmptyArgumentLeavesItsSlotEmpty) {
  logo_test::TempDir dir;
  logo_test::WriteFile(dir.Path("ONE.PRN"), logo_test::Filler(30));
  logo_test::WriteFile(dir.Path("THREE.PRN"), logo_test::Filler(50));
  const Result r = RunKv5300({"logo", "convert", dir.Path("ONE.PRN"), "", dir.Path("THREE.PRN")});
  ASSERT_EQ(r.status, 0) << r.err;
  const logo_test::Bytes image = ImageOf(dir.Path("LOGO.HEX"));
  // The empty slot takes no bytes: 128 + (8 + 30) + (8 + 50) = 224. The third logo directly
  // follows the first but is still Logo02, so the name goes by slot, not by position in the image.
  ASSERT_EQ(image.size(), 128u + 38u + 58u);
  EXPECT_EQ(EntryHead(image, 128), "Logo00");
  EXPECT_EQ(EntryHead(image, 128 + 38), "Logo02");
  EXPECT_EQ(logo_test::ReadText(dir.Path("LOGO.HEX")).substr(0, 15), ":020000040002F8");
}

// A folder name that is not UTF-8 (Latin-1 here) reaches open() byte for byte, and the printed LOGO.HEX
// path is absolute and free of "." and ".." parts.
TEST(LogoCommandTest, PathsKeepTheirBytesAndThePrintedPathIsClean) {
  logo_test::TempDir dir;
  // The letter j is no hex digit, so it ends the escape before it and the name is four bytes long.
  const std::string folder = dir.Path("d\xE9j\xE0");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // The system resolves "sub/.." only if sub exists, so this keeps the argument below a valid path
  // as typed.
  mkdir(dir.Path("sub").c_str(), 0700);
  logo_test::WriteFile(folder + "/ONE.PRN", logo_test::Filler(30));
  const Result r = RunKv5300({"logo", "convert", "./sub/..//d\xE9j\xE0/./ONE.PRN"}, dir.Path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, folder + "/LOGO.HEX\n");
  EXPECT_EQ(ImageOf(folder + "/LOGO.HEX").size(), 128u + 38u);
}

TEST(LogoCommandTest, OversizedImageIsRefusedAndTheOldLogoHexKept) {
  logo_test::TempDir dir;
  logo_test::WriteFile(dir.Path("BIG.PRN"), logo_test::Filler(10873));
  logo_test::WriteFile(dir.Path("LOGO.HEX"), {'o', 'l', 'd'});
  // By the layout checked above, three of these would make 128 + 3 * (8 + 10873) = 32771 bytes.
  const Result r = RunKv5300({"logo", "convert", dir.Path("BIG.PRN"), dir.Path("BIG.PRN"), dir.Path("BIG.PRN")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("KV5300_ISP: Logo file " + dir.Path("BIG.PRN") + " does not fit", 0), 0u) << r.err;
  EXPECT_EQ(logo_test::ReadText(dir.Path("LOGO.HEX")), "old");
  // Also shows that a refused run leaves no partial or temporary file behind.
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"BIG.PRN", "LOGO.HEX"}));
}

// A logo that is no regular file is refused before it is opened: a FIFO with no writer, a device
// that never ends.
TEST(LogoCommandTest, APathThatIsNoRegularFileIsRefusedWithoutWaiting) {
  logo_test::TempDir dir;
  logo_test::WriteFile(dir.Path("ONE.PRN"), logo_test::Filler(30));
  ASSERT_EQ(mkfifo(dir.Path("FIFO.PRN").c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {dir.Path("FIFO.PRN"), " is a FIFO, not a logo print file"},
      {"/dev/zero", " is a device, not a logo print file"},
  };
  for (const auto& [path, why] : cases) {
    // A good first logo makes the second argument the one at fault.
    const Result r = RunKv5300({"logo", "convert", dir.Path("ONE.PRN"), path});
    EXPECT_EQ(r.status, 1) << "ended in time: " << r.err;
    EXPECT_NE(r.err.find("KV5300_ISP: Logo file " + path), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(LogoCommandTest, UsageErrorsEndWithStatus2) {
  // Status 2 means a wrong command line, 1 a refused file. An empty argument may skip slot 2, as
  // tested above, but not slot 1.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"logo"}, "missing command"},
      {{"logo", "shrink", "/a.PRN"}, "unknown command 'shrink'"},
      {{"logo", "convert"}, "needs at least LOGO1"},
      {{"logo", "convert", "/a", "/b", "/c", "/d"}, "at most three"},
      {{"logo", "convert", "--model", "KV9999", "/a.PRN"}, "unknown model 'KV9999'"},
      {{"logo", "convert", "", "/b.PRN"}, "KV5300_ISP: Specify 1st LOGO filename"},
  };
  for (const auto& [arguments, message] : cases) {
    const Result r = RunKv5300(arguments);
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  const Result help = RunKv5300({"logo", "convert", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: kv5300 logo convert"), std::string::npos);
}

}  // namespace
