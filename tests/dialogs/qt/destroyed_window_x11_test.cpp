// Both window programs on a virtual X display (Xvfb): when another client destroys a program's
// window (xdotool windowclose, which calls XDestroyWindow), the program ends instead of living on with
// nothing on screen. Skipped where Xvfb or xdotool is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_program.h"
#include "tests/support/wait_until.h"

namespace {

using testing_support::ChildOptions;
using testing_support::ChildProgram;

const std::string Bin = KV5300_BIN_DIR;

// The first line of a tool's standard output, run to its end.
std::string RunTool(const std::vector<std::string>& arguments, const ChildOptions& options) {
  const std::string out = testing_support::RunProgram(arguments, options, std::chrono::seconds(60)).out;
  return out.substr(0, out.find('\n'));
}

class VirtualDisplay {
 public:
  VirtualDisplay() {
    // -displayfd: the server picks a free display and names it on its output once it takes clients.
    server_ = std::make_unique<ChildProgram>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    std::string out;
    testing_support::WaitUntil(
        [&] {
          out = server_->Out();
          return out.find('\n') != std::string::npos || !server_->Running();
        },
        std::chrono::seconds(30));
    if (out.find('\n') != std::string::npos) name_ = ":" + out.substr(0, out.find('\n'));
  }
  ~VirtualDisplay() {
    server_->Signal(SIGTERM);
    server_->Wait(std::chrono::seconds(10));
  }
  const std::string& Name() const { return name_; }

 private:
  std::unique_ptr<ChildProgram> server_;
  std::string name_;
};

TEST(DestroyedWindow, EachWindowProgramEndsWhenAnotherClientDestroysItsWindow) {
  if (testing_support::FindOnPath("Xvfb").empty() || testing_support::FindOnPath("xdotool").empty()) {
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  }
  VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "Xvfb gave no display";
  ChildOptions options;
  options.environment = {"DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY"};

  struct Case {
    const char* program;
    const char* caption;   // of its window, as xdotool matches it
    const char* startBox;  // a box shown before the window, answered with Enter; null when none
  };
  const Case cases[] = {
      {"kv5300_isp", "^KV5300_ISP \\(Factory Only\\)$", nullptr},
      {"kv5300_config_app", "^kv5300_config_app$", "^KORVELINE$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ChildProgram program({Bin + "/" + c.program}, options);
    ASSERT_TRUE(program.Started()) << program.Error();
    if (c.startBox != nullptr) {
      const std::string box = RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", c.startBox}, options);
      ASSERT_FALSE(box.empty());
      RunTool({"xdotool", "key", "--window", box, "Return"}, options);
    }
    const std::string window = RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", c.caption}, options);
    ASSERT_FALSE(window.empty());
    RunTool({"xdotool", "windowclose", window}, options);
    const testing_support::ProgramRun run = program.Wait(std::chrono::seconds(30));
    EXPECT_TRUE(run.finished) << "the program lives on without its window";
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0) << run.err;
  }
}

}  // namespace
