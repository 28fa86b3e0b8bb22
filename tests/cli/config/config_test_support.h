// What the kv5300 config end-to-end tests share: the program's path and argument lists, the checks
// they make on its output and the files they write, and the frames the printer simulator saw.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace config_test {

using Arguments = std::vector<std::string>;

inline Arguments operator+(Arguments first, const Arguments& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The kv5300 program of the build with the arguments.
inline Arguments Kv5300Command(const Arguments& arguments) {
  return Arguments{std::string(KV5300_BIN_DIR) + "/kv5300"} + arguments;
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// How often the part occurs in the text, one occurrence after another.
inline std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The lines of the text, without the empty ones.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Replaces the file with the text; false when it could not be written.
inline bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  return static_cast<bool>(file);
}

using Frames = std::vector<std::vector<std::uint8_t>>;

// The simulator handles the last bytes of a run on its own thread. An ENQ of the test's own on its
// port, answered, shows that it has handled every byte that came before. The answer is taken off the
// line, or the next program would read it as its first reply.
inline void LetPrinterCatchUp(const std::string& port) {
  const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0) << "cannot open the printer's " << port;
  termios raw{};
  ::tcgetattr(fd, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(fd, TCSANOW, &raw);
  const std::uint8_t enq = 0x05;
  EXPECT_EQ(::write(fd, &enq, 1), 1);
  pollfd answer{fd, POLLIN, 0};
  EXPECT_EQ(::poll(&answer, 1, 10000), 1) << "the printer on " << port << " did not answer the ENQ";
  std::uint8_t status = 0;
  EXPECT_EQ(::read(fd, &status, 1), 1);
  ::close(fd);
}

// The frames a printer saw, without the test's own ENQ at their end.
inline Frames WithoutTestEnq(Frames frames) {
  if (!frames.empty() && frames.back() == std::vector<std::uint8_t>{0x05}) frames.pop_back();
  return frames;
}

// Of the frames, the register writes (command 0x28).
inline Frames SetFramesIn(const Frames& frames) {
  Frames sets;
  for (const auto& frame : frames)
    if (frame.size() > 2 && frame[1] == 0x28) sets.push_back(frame);
  return sets;
}

}  // namespace config_test
