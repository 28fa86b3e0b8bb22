// Runs an installed program or a packaging tool for the packaging tests: arguments, environment and
// working folder given, standard input empty, both outputs kept, ended after a time limit.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace packaging_test {

struct ProgramRun {
  bool started = false;
  bool finished = false;  // false: still running at the time limit, then killed
  int exitCode = -1;
  QString out, err;
};

// The test's environment without the variables that would let a program find the build tree's
// library or a desktop session: what a user's shell has.
QProcessEnvironment CleanEnvironment();

ProgramRun RunProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment = CleanEnvironment(), const QString& folder = QString(),
                      int timeLimitMs = 120000);

// Output and exit code, for failure messages.
QString Describe(const ProgramRun& run);

}  // namespace packaging_test
