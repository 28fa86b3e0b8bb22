// The Debian package built from this build by CPack: lintian finds no error, its control fields carry
// the project's version and the dependencies dpkg-shlibdeps found, its library is registered with
// ldconfig, and its programs start from an unpacked root without LD_LIBRARY_PATH.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

#include "tests/packaging/program_run.h"

namespace {

using packaging_test::CleanEnvironment;
using packaging_test::Describe;
using packaging_test::ProgramRun;
using packaging_test::RunProgram;

const QString BuildDir = KV5300_BUILD_DIR;

// The package is built once for the suite and shared through static members, since a CPack run is
// far too slow to repeat for each test.
class DebianPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<QTemporaryDir>();
    // The result is kept rather than checked here; SetUp shows it if no package came out. The
    // limit of 600000 ms allows ten minutes.
    cpack_ = RunProgram(KV5300_CPACK,
                        {"-G", "DEB", "--config", BuildDir + "/CPackConfig.cmake", "-B", scratch_->path()},
                        CleanEnvironment(), scratch_->path(), 600000);
    // The scratch folder is new, so a match comes from this run. With none or several matches
    // package_ stays empty, and the tests do not go on with an arbitrary file.
    const QStringList found = QDir(scratch_->path()).entryList({"kv5300-tools_*.deb"});
    if (found.size() == 1) package_ = scratch_->filePath(found.first());
  }
  static void TearDownTestSuite() { scratch_.reset(); }

  // A fatal failure in SetUp keeps the test body from running, so each test may rely on package_
  // naming a file.
  void SetUp() override { ASSERT_FALSE(package_.isEmpty()) << Describe(cpack_).toStdString(); }

  // The trimming removes the line end that dpkg-deb prints, so values can be compared exactly. A
  // field that is absent comes back empty.
  static QString Field(const QString& name) {
    return RunProgram("dpkg-deb", {"--field", package_, name}).out.trimmed();
  }

  static std::unique_ptr<QTemporaryDir> scratch_;
  static ProgramRun cpack_;
  static QString package_;
};

std::unique_ptr<QTemporaryDir> DebianPackage::scratch_;
ProgramRun DebianPackage::cpack_;
QString DebianPackage::package_;

TEST_F(DebianPackage, LintianReportsNoError) {
  const ProgramRun run = RunProgram("lintian", {"--fail-on", "error", package_}, CleanEnvironment(), QString(), 600000);
  EXPECT_EQ(run.exitCode, 0) << Describe(run).toStdString();
  // The exit code is backed up by the report itself: error tags start a line with "E: ", and the
  // multiline option lets ^ match at each line and not just at the start of the output.
  EXPECT_FALSE(run.out.contains(QRegularExpression("^E: ", QRegularExpression::MultilineOption)))
      << run.out.toStdString();
}

TEST_F(DebianPackage, ControlFieldsNameVersionAndDependencies) {
  EXPECT_EQ(Field("Package"), "kv5300-tools");
  EXPECT_EQ(Field("Version"), KV5300_VERSION);
  EXPECT_TRUE(QFileInfo(package_).fileName().startsWith(QString("kv5300-tools_") + KV5300_VERSION + "_"));
  const QString depends = Field("Depends");
  for (const char* library : {"libc6", "libqt6core6", "libudev1", "libstdc++6", "libodbc2"})
    EXPECT_TRUE(depends.contains(library)) << library << " in: " << depends.toStdString();
  // The windows open only through Qt's xcb platform plugin. Whichever package holds it on the machine
  // that built the package must be a dependency of its own: as another's recommendation it would be
  // missing where packages are installed without recommends, and no window would open.
  const ProgramRun holder = RunProgram("dpkg", {"-S", "*/qt6/plugins/platforms/libqxcb.so"});
  ASSERT_EQ(holder.exitCode, 0) << "no package holds the xcb plugin: " << Describe(holder).toStdString();
  const QString plugin = holder.out.section(':', 0, 0).trimmed();
  EXPECT_TRUE(depends.contains(QRegularExpression("(^|, )" + QRegularExpression::escape(plugin) + "( |,|$)")))
      << plugin.toStdString() << " (which holds libqxcb.so) in: " << depends.toStdString();
  EXPECT_EQ(Field("Suggests"), "odbc-postgresql");
  // The package brings its own library; it must not ask for it elsewhere.
  EXPECT_FALSE(depends.contains("kv5300")) << depends.toStdString();
}

TEST_F(DebianPackage, LibraryIsRegisteredWithLdconfig) {
  const ProgramRun shlibs = RunProgram("dpkg-deb", {"--info", package_, "shlibs"});
  // The entry holds library name, soname version and package. From it dpkg-shlibdeps derives the
  // dependency of other packages that link to libkv5300isp.so.1.
  EXPECT_TRUE(
      shlibs.out.contains(QRegularExpression("^libkv5300isp 1 kv5300-tools", QRegularExpression::MultilineOption)))
      << Describe(shlibs).toStdString();
  const ProgramRun triggers = RunProgram("dpkg-deb", {"--info", package_, "triggers"});
  EXPECT_TRUE(triggers.out.contains("ldconfig")) << Describe(triggers).toStdString();
}

TEST_F(DebianPackage, ProgramsStartFromTheUnpackedRoot) {
  const QString root = scratch_->path() + "/root";
  // Option -x only extracts the files: no maintainer scripts run, nothing is registered on the
  // system and no root rights are needed.
  const ProgramRun unpack = RunProgram("dpkg", {"-x", package_, root});
  ASSERT_EQ(unpack.exitCode, 0) << Describe(unpack).toStdString();
  for (const char* file : {"usr/bin/kv5300", "usr/include/kv5300isp.h", "usr/share/doc/kv5300-tools/copyright",
                           "usr/lib/udev/rules.d/70-kv5300.rules"})
    EXPECT_TRUE(QFileInfo::exists(root + "/" + file)) << file;

  const ProgramRun help = RunProgram(root + "/usr/bin/kv5300", {"flash", "--help"}, CleanEnvironment(),
                                     scratch_->path());
  EXPECT_EQ(help.exitCode, 0) << Describe(help).toStdString();
  for (const char* window : {"kv5300_config_app", "kv5300_isp"}) {
    const QString program = root + "/usr/bin/" + window;
    // The windows are optional parts of a build, so one that the package does not hold is passed
    // over.
    if (!QFileInfo::exists(program)) continue;
    const ProgramRun run = RunProgram(program, {}, CleanEnvironment(), scratch_->path(), 2000);
    // A window does not end by itself. Still running when the 2000 ms are over counts as a good
    // start, while an early exit is a failure.
    EXPECT_TRUE(run.started && !run.finished) << window << ": " << Describe(run).toStdString();
  }
}

}  // namespace
