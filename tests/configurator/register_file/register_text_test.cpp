// The register file as text: the layout that files already saved and scripts reading read --json rely
// on, the reason a text that is not JSON is refused, and the whole numbers its values may be written as.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "configurator/register_file/register_input.h"
#include "configurator/register_file/register_report.h"
#include "configurator/register_file/whole_number.h"
#include "configurator/settings/feature_map.h"
#include "dialogs/memory_panel.h"

namespace {

using FeatureMap::FeatureRegister;

// Keys in byte order, four blanks a level, numbers without a fraction, a newline at the end.
TEST(RegisterFileTextTest, ReadAllIsWrittenInTheLayoutOfSavedFiles) {
  dialogs::MemoryPanel panel;
  FeatureMap::FillFontLists(panel);
  std::vector<RegisterFile::RegisterReading> readings;
  for (const FeatureRegister& reg : FeatureMap::Registers()) {
    if (reg.name == std::string("TestOptions")) {
      // 0xE5 is 1110 0101: bits 0x01 and 0x04 check SELF_TEST and HEX Dump, 0x02 is clear for
      // DEMO, and the upper three bits have no box, so only the value 229 shows them.
      FeatureMap::Decode(reg, "E5", panel);
      // The reading holds the register's address and is used after the loop, so the loop variable
      // must stay a reference; the address of a copy would dangle.
      readings.push_back({&reg, 0xE5});
    } else {
      readings.push_back({&reg, std::nullopt});
    }
  }
  const std::string json = RegisterFile::ReadingsToJson(readings, panel, "nothing to write in the window");

  // rfind with position 0 matches at the very start or not at all. An entry with an error opens
  // with it, because "error" sorts before "id".
  EXPECT_EQ(
      json.rfind("{\n    \"registers\": [\n        {\n            \"error\": \"nothing to write in the window\",\n"
                 "            \"id\": \"0x",
                 0),
      0u)
      << json;
  EXPECT_NE(json.find("        {\n"
                      "            \"id\": \"0x65\",\n"
                      "            \"name\": \"TestOptions\",\n"
                      "            \"shows\": {\n"
                      "                \"DEMO Mode\": false,\n"
                      "                \"HEX Dump Mode\": true,\n"
                      "                \"SELF_TEST Mode\": true\n"
                      "            },\n"
                      "            \"value\": 229\n"
                      "        },\n"),
            std::string::npos)
      << json;
  // A register without a reading has a null value and no "shows", which byte order would put
  // between the name and the value.
  EXPECT_NE(json.find("            \"name\": \"ClampDelay\",\n            \"value\": null\n        },\n"),
            std::string::npos)
      << json;
  // 18 characters: 10 for the end of the entry, 6 for the end of the list and 2 for the end of the
  // object, newlines counted.
  EXPECT_EQ(json.substr(json.size() - 18), "        }\n    ]\n}\n");
}

TEST(RegisterFileTextTest, TextThatIsNotJsonIsRefusedWithWhereItStops) {
  // Offsets count bytes from 0. A text that ends too soon gives its length, 15 for the first;
  // "[1,]" gives the bracket standing where a value should; the lone 0xC3 gives the quote that
  // does not continue it; 1e999, too large for a double, gives its last digit.
  const struct {
    const char* text;
    const char* offset;
  } cases[] = {{"{\"registers\": [", " at offset 15"},     {"", " at offset 0"},           {"[1,]", " at offset 3"},
               {"{\"registers\": []} x", " at offset 18"}, {"[\"\xC3\"]", " at offset 3"}, {"[1e999]", " at offset 5"}};
  for (const auto& c : cases) {
    dialogs::MemoryPanel panel;
    RegisterFile::WriteRequest request;
    EXPECT_FALSE(RegisterFile::LoadWriteRequest(c.text, panel, request)) << c.text;
    ASSERT_EQ(request.problems.size(), 1u) << c.text;
    const std::string& problem = request.problems[0];
    EXPECT_EQ(problem.rfind("not valid JSON: ", 0), 0u) << problem;
    EXPECT_GT(problem.size(), std::string("not valid JSON: ").size() + std::string(c.offset).size() + 2) << problem;
    EXPECT_EQ(problem.substr(problem.size() - std::string(c.offset).size()), c.offset) << problem;
  }

  // Deep nesting is only not what a register file holds.
  dialogs::MemoryPanel panel;
  RegisterFile::WriteRequest request;
  // The brackets balance, so this is valid JSON, though a parser that recurses once a level could
  // run out of stack on it. The outer array is taken as the list of entries, and its entry 1 is
  // again an array.
  EXPECT_FALSE(RegisterFile::LoadWriteRequest(std::string(100000, '[') + std::string(100000, ']'), panel, request));
  ASSERT_EQ(request.problems.size(), 1u);
  EXPECT_EQ(request.problems[0], "register entry 1: not an object");
}

TEST(RegisterFileTextTest, WholeNumbersAreDecimalOrHexAfter0x) {
  // A leading zero does not mean octal: 010 is 10, not 8. One past INT_MAX is refused in both
  // notations instead of wrapping to a negative number, and a sign is refused even after 0x.
  const struct {
    const char* text;
    std::optional<int> number;
  } cases[] = {{"12", 12},
               {" 12\t", 12},
               {"0x1e", 30},
               {"0X1E", 30},
               {"010", 10},
               {"0x0", 0},
               {"2147483647", INT_MAX},
               {"0x7FFFFFFF", INT_MAX},
               {"2147483648", std::nullopt},
               {"0x80000000", std::nullopt},
               {"", std::nullopt},
               {"  ", std::nullopt},
               {"0x", std::nullopt},
               {"+1", std::nullopt},
               {"-1", std::nullopt},
               {"0x-1", std::nullopt},
               {"1 2", std::nullopt},
               {"12a", std::nullopt},
               {"0x1G", std::nullopt},
               {"1.0", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(RegisterFile::ReadWholeNumber(c.text), c.number) << '"' << c.text << '"';
}

}  // namespace
