// The UTF-8 and UTF-16 conversion of the Win32 calls: text round-trips unchanged either way; text that
// is not valid in its encoding is refused with EILSEQ instead of reaching the system changed, or, for a
// text only shown, has U+FFFD in place of what is bad and keeps the rest.
#include "platform/win32/utf16_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

TEST(Utf16Text, ValidTextRoundTrips) {
  const struct {
    std::string utf8;
    std::wstring utf16;
  } cases[] = {
      {"", L""},
      {"LOGO.HEX", L"LOGO.HEX"},
      {"Logo \xC3\x9C \xC3\xB1 \xE6\x97\xA5\xE6\x9C\xAC.PRN", L"Logo \u00DC \u00F1 \u65E5\u672C.PRN"},
      // Outside the BMP: four bytes, a surrogate pair.
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
      // An embedded NUL is text like any other.
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : cases) {
    std::wstring wide = L"old";
    EXPECT_TRUE(platform::WideFromUtf8(c.utf8, wide, platform::InvalidText::Refuse)) << c.utf8;
    EXPECT_EQ(wide, c.utf16) << c.utf8;
    std::string text = "old";
    EXPECT_TRUE(platform::Utf8FromWide(c.utf16, text, platform::InvalidText::Refuse)) << c.utf8;
    EXPECT_EQ(text, c.utf8);
    EXPECT_EQ(platform::ShownWide(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(platform::ShownUtf8(c.utf16), c.utf8);
  }
}

TEST(Utf16Text, ShownTextReplacesWhatIsBad) {
  // U+FFFD: EF BF BD in UTF-8.
  EXPECT_EQ(platform::ShownWide("M\xFCnster"), L"M\xFFFDnster");
  EXPECT_EQ(platform::ShownWide("end \xC3"), L"end \xFFFD");
  EXPECT_EQ(platform::ShownUtf8(L"a\xDC00z"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(platform::ShownUtf8(L"\xD800"), "\xEF\xBF\xBD");
  std::wstring wide;
  EXPECT_TRUE(platform::WideFromUtf8("M\xFCnster", wide, platform::InvalidText::Replace));
  EXPECT_EQ(wide, L"M\xFFFDnster");
}

TEST(Utf16Text, BadUtf8IsRefused) {
  const char* const cases[] = {
      "M\xFCnster",        // Latin-1, not UTF-8
      "end \xC3",          // a sequence cut short
      "\xC0\xAF",          // an overlong '/'
      "\xED\xA0\x80",      // a surrogate, which UTF-8 may not carry
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\x80 alone",        // a continuation byte without a start
  };
  for (const char* bad : cases) {
    std::wstring wide = L"old";
    errno = 0;
    EXPECT_FALSE(platform::WideFromUtf8(bad, wide, platform::InvalidText::Refuse)) << bad;
    EXPECT_EQ(errno, EILSEQ) << bad;
    EXPECT_TRUE(wide.empty()) << bad;
  }
}

TEST(Utf16Text, LoneSurrogatesAreRefused) {
  const std::wstring cases[] = {
      L"\xD800",        // a high surrogate at the end
      L"a\xDC00z",      // a low surrogate without its high one
      L"\xD83Dz",       // a high surrogate followed by no low one
      L"\xDE00\xD83D",  // a pair in the wrong order
  };
  for (const std::wstring& bad : cases) {
    std::string text = "old";
    errno = 0;
    EXPECT_FALSE(platform::Utf8FromWide(bad, text, platform::InvalidText::Refuse)) << bad.size();
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_TRUE(text.empty());
  }
}

}  // namespace
