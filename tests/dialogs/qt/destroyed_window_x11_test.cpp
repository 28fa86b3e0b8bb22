// Both window programs on a virtual X display (Xvfb): when another client destroys a program's
// window (xdotool windowclose, which calls XDestroyWindow), the program ends instead of living on with
// nothing on screen. Skipped where Xvfb or xdotool is not installed.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

namespace {

const QString Bin = QStringLiteral(KV5300_BIN_DIR);

// Runs a short tool to its end; its standard output, trimmed.
QString RunTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
  }
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class VirtualDisplay {
 public:
  VirtualDisplay() {
    // -displayfd: the server picks a free display and names it on its output once it takes clients.
    server_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    if (!server_.waitForStarted(10000)) return;
    while (!server_.canReadLine() && server_.waitForReadyRead(30000)) {
    }
    const QString number = QString::fromUtf8(server_.readLine()).trimmed();
    if (!number.isEmpty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    server_.terminate();
    if (!server_.waitForFinished(10000)) server_.kill();
  }
  const QString& Name() const { return name_; }

 private:
  QProcess server_;
  QString name_;
};

TEST(DestroyedWindow, EachWindowProgramEndsWhenAnotherClientDestroysItsWindow) {
  if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty()) {
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  }
  VirtualDisplay display;
  ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb gave no display";
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", display.Name());
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.remove("WAYLAND_DISPLAY");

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
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(Bin + "/" + c.program, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    if (c.startBox != nullptr) {
      const QString box = RunTool("xdotool", {"search", "--sync", "--onlyvisible", "--name", c.startBox}, environment);
      ASSERT_FALSE(box.isEmpty());
      RunTool("xdotool", {"key", "--window", box.section('\n', 0, 0), "Return"}, environment);
    }
    const QString window = RunTool("xdotool", {"search", "--sync", "--onlyvisible", "--name", c.caption}, environment);
    ASSERT_FALSE(window.isEmpty());
    RunTool("xdotool", {"windowclose", window.section('\n', 0, 0)}, environment);
    const bool ended = program.waitForFinished(30000);
    if (!ended) {
      program.kill();
      program.waitForFinished();
    }
    EXPECT_TRUE(ended) << "the program lives on without its window";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  }
}

}  // namespace
