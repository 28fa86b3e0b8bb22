// Path arguments made absolute and clean by their text, against the working folder, with the system's
// own separators and roots; bytes that are not UTF-8 pass unchanged on POSIX.
#include "cli/path_argument.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/current_folder.h"

namespace {

struct Case {
  const char* given;
  std::string expected;
};

TEST(PathArgument, AbsoluteAndClean) {
  const std::string folder = platform::CurrentFolder();
  ASSERT_FALSE(folder.empty());
#ifdef _WIN32
  ASSERT_GE(folder.size(), 3u);
  const std::string drive = folder.substr(0, 2);
  const std::string parent = folder.substr(0, folder.find_last_of('\\'));
  const Case cases[] = {
      {"", ""},
      {"C:\\fw\\logo.hex", "C:\\fw\\logo.hex"},
      {"C:/fw//./new/../logo.hex", "C:\\fw\\logo.hex"},
      {"C:\\..\\logo.hex", "C:\\logo.hex"},
      {"C:\\fw\\", "C:\\fw"},
      {"C:\\", "C:\\"},
      {"\\fw\\logo.hex", drive + "\\fw\\logo.hex"},
      {"\\\\server\\share\\old\\..\\logo.hex", "\\\\server\\share\\logo.hex"},
      {"logo.hex", folder + "\\logo.hex"},
      {"fw/./logo.hex", folder + "\\fw\\logo.hex"},
      {"..\\logo.hex", parent + "\\logo.hex"},
      {"\xC3\x9C.hex", folder + "\\\xC3\x9C.hex"},
  };
#else
  const std::string parent = folder.substr(0, folder.find_last_of('/'));
  const Case cases[] = {
      {"", ""},
      {"/fw/logo.hex", "/fw/logo.hex"},
      {"/fw//./new/../logo.hex", "/fw/logo.hex"},
      {"/../logo.hex", "/logo.hex"},
      {"/fw/", "/fw"},
      {"/", "/"},
      {"logo.hex", folder + "/logo.hex"},
      {"fw/./logo.hex", folder + "/fw/logo.hex"},
      {"../logo.hex", parent + "/logo.hex"},
      // Latin-1, not UTF-8: the bytes reach open() as they came.
      {"/fw/M\xFCnster.hex", "/fw/M\xFCnster.hex"},
  };
#endif
  for (const Case& c : cases) EXPECT_EQ(AbsolutePathBytes(c.given), c.expected) << c.given;
}

}  // namespace
