// The JSON lines a program printed (--progress json, a station's events), read back in tests.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// One object per non-empty line; a line that is not a JSON object fails the test and is left out.
inline std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    EXPECT_TRUE(parsed.is_object()) << "not a JSON object: " << line;
    if (parsed.is_object()) lines.push_back(std::move(parsed));
  }
  return lines;
}

// The lines whose "event" is event, of one "port" or (empty) of any.
inline std::vector<nlohmann::json> Events(const std::vector<nlohmann::json>& lines, const std::string& event,
                                          const std::string& port = "") {
  std::vector<nlohmann::json> chosen;
  for (const nlohmann::json& line : lines) {
    if (line.value("event", "") == event && (port.empty() || line.value("port", "") == port)) chosen.push_back(line);
  }
  return chosen;
}

}  // namespace testing_support
