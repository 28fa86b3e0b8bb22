// Screenshots of a virtual X display for tests that run under wine, where the window is not ours to
// paint into an image: Xvfb keeps its screen in a file (-fbdir), whose XWD image the test copies at
// the moment the window shows what is to be seen. scripts/test-windows names the file in
// KV5300_SCREEN_FILE and turns the copies into PNGs.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace testing_support {

// Copies the screen into folder/name.xwd; false when no screen file is named or it cannot be copied.
inline bool CaptureScreen(const std::string& folder, const std::string& name) {
  const char* screen = std::getenv("KV5300_SCREEN_FILE");
  if (screen == nullptr || *screen == '\0') return false;
  std::ifstream in(screen, std::ios::binary);
  std::ofstream out(folder + "/" + name + ".xwd", std::ios::binary);
  if (!in || !out) return false;
  out << in.rdbuf();
  return static_cast<bool>(out);
}

}  // namespace testing_support
