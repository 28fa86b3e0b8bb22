// What a window test needs of its toolkit before it opens a window, on either system: on Linux the
// one QApplication of the test program (offscreen), on Windows nothing (the dialog manager needs no
// set-up beyond what the Win32 dialog layer does itself).
#pragma once

#if defined(_WIN32)
namespace testing_support {
inline void StartToolkit() {}
}  // namespace testing_support
#else
#include "tests/support/qt_test_support.h"

namespace testing_support {
inline void StartToolkit() { TestApplication(); }
}  // namespace testing_support
#endif
