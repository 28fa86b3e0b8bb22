// Running programs for the packaging tests.
#include "tests/packaging/program_run.h"

#include <QProcess>

namespace packaging_test {

QProcessEnvironment CleanEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"LD_LIBRARY_PATH", "LD_PRELOAD", "DISPLAY", "WAYLAND_DISPLAY", "KV5300_COM1"})
    environment.remove(name);
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("LC_ALL", "C.UTF-8");
  return environment;
}

// Blocks the caller through up to three waits in a row: 10 s for the start, the time limit, then
// 10 s after a kill, so at most about 140 s with the default limit.
ProgramRun RunProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                      const QString& folder, int timeLimitMs) {
  QProcess process;
  process.setProcessEnvironment(environment);
  if (!folder.isEmpty()) process.setWorkingDirectory(folder);
  // A program that asks for input gets end of file at once instead of sitting there until the time
  // limit.
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(program, arguments);
  ProgramRun run;
  run.started = process.waitForStarted(10000);
  if (!run.started) {
    run.err = process.errorString();
    return run;
  }
  run.finished = process.waitForFinished(timeLimitMs);
  if (!run.finished) {
    process.kill();
    // Lets the killed process end before its exit status and remaining output are read below.
    process.waitForFinished(10000);
  }
  // An exit code means something only after a normal exit. A crash gives -1 as well, so finished
  // is what tells it from a timeout.
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

QString Describe(const ProgramRun& run) {
  if (!run.started) return "did not start: " + run.err;
  return QString("%1, exit code %2\nstdout:\n%3\nstderr:\n%4")
      .arg(run.finished ? "finished" : "killed at the time limit")
      .arg(run.exitCode)
      .arg(run.out, run.err);
}

}  // namespace packaging_test
