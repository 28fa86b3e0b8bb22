// Running programs for the packaging tests.
#include "tests/packaging/program_run.h"

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_program.h"

namespace packaging_test {

// Prepares an environment, runs a child program with it and turns the outcome into text for a
// test. RunProgram converts the Qt strings to UTF-8, passes the environment as NAME=value entries,
// and copies the child's result back field by field. Describe reads that result, with the case of
// a program that never started kept apart.
QProcessEnvironment CleanEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"LD_LIBRARY_PATH", "LD_PRELOAD", "DISPLAY", "WAYLAND_DISPLAY", "KV5300_COM1"})
    environment.remove(name);
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("LC_ALL", "C.UTF-8");
  return environment;
}

ProgramRun RunProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                      const QString& folder, int timeLimitMs) {
  std::vector<std::string> command = {program.toStdString()};
  for (const QString& argument : arguments) command.push_back(argument.toStdString());
  testing_support::ChildOptions options;
  options.cleanEnvironment = true;
  for (const QString& entry : environment.toStringList()) options.environment.push_back(entry.toStdString());
  options.folder = folder.toStdString();
  const testing_support::ProgramRun child = testing_support::RunProgram(command, options,
                                                                        std::chrono::milliseconds(timeLimitMs));
  ProgramRun run;
  run.started = child.started;
  run.finished = child.finished;
  run.exitCode = child.status;
  run.out = QString::fromStdString(child.out);
  run.err = QString::fromStdString(child.err);
  return run;
}

QString Describe(const ProgramRun& run) {
  // Without a start there is no exit code or stdout to show, so err alone is given.
  if (!run.started) return "did not start: " + run.err;
  // Both outputs go in through one two-argument arg() call, which replaces %3 and %4 in a single
  // pass. In chained calls a "%4" printed by the program to stdout would be replaced by its
  // stderr.
  return QString("%1, exit code %2\nstdout:\n%3\nstderr:\n%4")
      .arg(run.finished ? "finished" : "killed at the time limit")
      .arg(run.exitCode)
      .arg(run.out, run.err);
}

}  // namespace packaging_test
