// The installed tree: `cmake --install` of this build into a scratch prefix holds every file a user
// needs, and what it installs works from there: programs start and find the installed library, the
// pkg-config file builds a C program, manual pages render cleanly and name every option, desktop
// entries validate, and the bash completion offers what the command takes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

#include "tests/packaging/program_run.h"

namespace {

using packaging_test::CleanEnvironment;
using packaging_test::Describe;
using packaging_test::ProgramRun;
using packaging_test::RunProgram;

const QString BuildDir = KV5300_BUILD_DIR;
const QString SourceDir = KV5300_SOURCE_DIR;
// Taken relative to the install prefix: it is joined to the prefix through Installed.
const QString LibDir = KV5300_INSTALL_LIBDIR;
// Windows that a build may leave out. Tests ask WindowBuilt before they expect the installed files
// of one.
const QStringList Windows = {"kv5300_config_app", "kv5300_isp"};
const QList<int> IconSizes = {16, 22, 24, 32, 48, 64, 128, 256};

// Decided from the build folder and not from the installed tree, so a window that was built but
// not installed is reported as missing instead of being skipped.
bool WindowBuilt(const QString& window) { return QFileInfo(BuildDir + "/bin/" + window).isExecutable(); }

QString WindowSvg(const QString& window) {
  return SourceDir + (window == "kv5300_isp" ? "/flash_tool/window/icons/" : "/configurator/window/icons/") + window +
         ".svg";
}

class InstalledTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<QTemporaryDir>();
    prefix_ = scratch_->path() + "/prefix";
    // Runs once for the suite. The outcome is only stored here, and SetUp stops each test with the
    // output of cmake if the install failed.
    install_ = RunProgram(KV5300_CMAKE, {"--install", BuildDir, "--prefix", prefix_});
  }
  static void TearDownTestSuite() { scratch_.reset(); }

  void SetUp() override { ASSERT_EQ(install_.exitCode, 0) << Describe(install_).toStdString(); }

  static QString Installed(const QString& relative) { return prefix_ + "/" + relative; }

  // Starts a program from the installed tree with a clean environment and the scratch folder as
  // working directory, so it cannot lean on the build folder or on settings of the user's session.
  static ProgramRun RunInstalled(const QString& program, const QStringList& arguments, int timeLimitMs = 60000) {
    return RunProgram(Installed("bin/" + program), arguments, CleanEnvironment(), scratch_->path(), timeLimitMs);
  }

  // Runs the installed completion function in a fresh bash as the shell would after a Tab key. The
  // last word is the one being completed, and an empty last word stands for a new one. The replies
  // come back sorted and joined by blanks.
  static std::string Completions(const QStringList& words) {
    // The argument after the script becomes $0, the next one $1, the completion file. After the
    // shift only the words remain: for "kv5300" and "fl", $# is 2 and COMP_CWORD is 1, the index
    // of "fl".
    const QString script = "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _kv5300; "
                           "printf '%s\\n' \"${COMPREPLY[@]}\"";
    QStringList arguments = {"--norc", "--noprofile", "-c",
                             script,   "bash",        Installed("share/bash-completion/completions/kv5300")};
    const ProgramRun run = RunProgram("bash", arguments + words, CleanEnvironment(), scratch_->path());
    EXPECT_EQ(run.exitCode, 0) << Describe(run).toStdString();
    // With no replies printf still prints one empty line, which has to be dropped for the result
    // to be an empty string.
    QStringList replies = run.out.split('\n', Qt::SkipEmptyParts);
    // Sorting makes the comparison independent of the order in which the script finds its replies.
    // It goes by character code, so capitals come before small letters and "115200" before
    // "19200".
    replies.sort();
    return replies.join(' ').toStdString();
  }

  static QString ManualText(const QString& page) {
    // Wide enough that no line ends inside a paragraph, so no word is hyphenated.
    QProcessEnvironment environment = CleanEnvironment();
    environment.insert("MANWIDTH", "1000");
    // Plain ASCII output keeps the hyphens of option names as "-", so that "--port" can be
    // searched for as it is typed.
    const ProgramRun run = RunProgram("man", {"-E", "ascii", "-l", page}, environment);
    EXPECT_EQ(run.exitCode, 0) << Describe(run).toStdString();
    return run.out;
  }

  static std::unique_ptr<QTemporaryDir> scratch_;
  static QString prefix_;
  static ProgramRun install_;
};

std::unique_ptr<QTemporaryDir> InstalledTree::scratch_;
QString InstalledTree::prefix_;
ProgramRun InstalledTree::install_;

TEST_F(InstalledTree, HoldsEveryFile) {
  QStringList files = {"bin/kv5300",
                       "bin/kv5300_printer_sim",
                       "bin/kv5300_target_sim",
                       LibDir + "/libkv5300isp.so.1",
                       LibDir + "/libkv5300isp.so",
                       "include/kv5300isp.h",
                       LibDir + "/pkgconfig/kv5300isp.pc",
                       "share/kv5300/examples/logos/STORE.PRN",
                       "share/kv5300/examples/logos/THANKS.PRN",
                       "share/kv5300/examples/logos/STAMP.PRN",
                       "share/kv5300/examples/firmware/firmware.hex",
                       "share/kv5300/examples/firmware/fonts.hex",
                       "share/kv5300/examples/firmware/headers.hex",
                       "lib/udev/rules.d/70-kv5300.rules",
                       "share/bash-completion/completions/kv5300",
                       "share/man/man1/kv5300.1.gz",
                       "share/man/man1/kv5300_printer_sim.1.gz",
                       "share/man/man1/kv5300_target_sim.1.gz",
                       "share/doc/kv5300-tools/copyright"};
  for (const QString& window : Windows) {
    // Nothing is expected for a window outside this build, and its icons are expected only if the
    // SVG they are rendered from exists in the source tree.
    if (!WindowBuilt(window)) continue;
    files << "bin/" + window << "share/applications/" + window + ".desktop"
          << "share/man/man1/" + window + ".1.gz";
    if (!QFileInfo::exists(WindowSvg(window))) continue;
    files << "share/icons/hicolor/scalable/apps/" + window + ".svg";
    // Both %1 marks take the size, so 16 gives the folder 16x16; %2 takes the window's name.
    for (int size : IconSizes) files << QString("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(window);
  }
  for (const QString& file : files) EXPECT_TRUE(QFileInfo::exists(Installed(file))) << file.toStdString();
  // Goes through the folder and not the list above, so a program missing from the list still has
  // its permissions checked.
  for (const QString& program : QDir(Installed("bin")).entryList(QDir::Files))
    EXPECT_TRUE(QFileInfo(Installed("bin/" + program)).isExecutable()) << program.toStdString();
}

// PNG: the width and height are the big-endian words at bytes 16 and 20, in the IHDR chunk.
TEST_F(InstalledTree, IconsAreRenderedAtTheSizeOfTheirFolder) {
  // Counts the icons looked at, so that a build without any is reported as skipped and not as
  // passed.
  int checked = 0;
  for (const QString& window : Windows) {
    if (!WindowBuilt(window) || !QFileInfo::exists(WindowSvg(window))) continue;
    for (int size : IconSizes) {
      QFile png(Installed(QString("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(window)));
      ASSERT_TRUE(png.open(QIODevice::ReadOnly)) << png.fileName().toStdString();
      // 8 bytes of signature, 4 of chunk length, 4 of chunk type, then width and height with 4
      // each: 24 bytes hold what is needed.
      const QByteArray head = png.read(24);
      ASSERT_EQ(head.size(), 24);
      ASSERT_TRUE(head.startsWith("\x89PNG\r\n\x1a\n")) << png.fileName().toStdString();
      auto word = [&](int at) {
        // The cast to uchar matters where char is signed: the size 128 has the low byte 0x80,
        // which would otherwise extend to a negative number. For 256 the bytes are 00 00 01 00,
        // giving 1 << 8.
        return (uchar(head[at]) << 24) | (uchar(head[at + 1]) << 16) | (uchar(head[at + 2]) << 8) | uchar(head[at + 3]);
      };
      EXPECT_EQ(word(16), size) << png.fileName().toStdString();
      EXPECT_EQ(word(20), size) << png.fileName().toStdString();
      ++checked;
    }
  }
  if (checked == 0) GTEST_SKIP() << "no window with an icon in this build";
}

TEST_F(InstalledTree, LibraryIsNamedByItsSoname) {
  // Reads the dynamic section, where the soname is stored; the linker copies it into the programs
  // built against the library.
  const ProgramRun run = RunProgram("readelf", {"-d", Installed(LibDir + "/libkv5300isp.so.1")});
  ASSERT_EQ(run.exitCode, 0) << Describe(run).toStdString();
  EXPECT_TRUE(run.out.contains("Library soname: [libkv5300isp.so.1]")) << run.out.toStdString();
  // Programs built with -lkv5300isp must record the versioned name.
  EXPECT_EQ(QFileInfo(Installed(LibDir + "/libkv5300isp.so")).canonicalFilePath(),
            QFileInfo(Installed(LibDir + "/libkv5300isp.so.1")).canonicalFilePath());
}

// Every installed program resolves all its libraries, and libkv5300isp from the installed tree,
// without LD_LIBRARY_PATH.
TEST_F(InstalledTree, ProgramsFindTheInstalledLibrary) {
  const QString installedLibrary = QFileInfo(Installed(LibDir + "/libkv5300isp.so.1")).absoluteFilePath();
  for (const QString& program : QDir(Installed("bin")).entryList(QDir::Files)) {
    const ProgramRun run = RunProgram("ldd", {Installed("bin/" + program)});
    ASSERT_EQ(run.exitCode, 0) << program.toStdString() << ": " << Describe(run).toStdString();
    EXPECT_FALSE(run.out.contains("not found")) << program.toStdString() << ":\n" << run.out.toStdString();
    // Captures the path that the loader chose for the library. Programs that do not link to it
    // have no such line and skip the comparison, which is why the kv5300 program is checked once
    // more after the loop.
    const QRegularExpressionMatch isp = QRegularExpression(R"(libkv5300isp\.so\.1 => (\S+))").match(run.out);
    if (isp.hasMatch()) {
      EXPECT_EQ(QFileInfo(isp.captured(1)).absoluteFilePath(), installedLibrary) << program.toStdString();
    }
  }
  // kv5300 flash is built on the library: the check above must have seen it there.
  EXPECT_TRUE(RunProgram("ldd", {Installed("bin/kv5300")}).out.contains("libkv5300isp.so.1"));
}

TEST_F(InstalledTree, ProgramsStart) {
  const struct {
    const char* program;
    QStringList arguments;
    // A text the output must contain, not the whole output. The line end after the version keeps a
    // longer version number from matching.
    const char* shows;
  } cases[] = {
      {"kv5300", {"--help"}, "Usage: kv5300 AREA"},
      {"kv5300", {"--version"}, "kv5300 " KV5300_VERSION "\n"},
      {"kv5300", {"config", "--help"}, "Usage: kv5300 config"},
      {"kv5300", {"logo", "convert", "--help"}, "Usage: kv5300 logo convert"},
      {"kv5300", {"flash", "--help"}, "Usage: kv5300 flash"},
      {"kv5300_printer_sim", {"--help"}, "Usage: kv5300_printer_sim"},
      {"kv5300_target_sim", {"--help"}, "kv5300_target_sim"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunInstalled(c.program, c.arguments);
    EXPECT_EQ(run.exitCode, 0) << c.program << " " << c.arguments.join(' ').toStdString() << ": "
                               << Describe(run).toStdString();
    EXPECT_TRUE(run.out.contains(c.shows)) << c.program << ": " << run.out.toStdString();
  }
}

// A window shows itself and waits for its user: still running after two seconds means it came up
// (a missing library, plugin or resource ends it at once). The test then closes it.
TEST_F(InstalledTree, WindowsOpen) {
  int opened = 0;
  for (const QString& window : Windows) {
    if (!WindowBuilt(window)) continue;
    // The limit of two seconds is what ends the window; for the other programs RunInstalled allows
    // a minute.
    const ProgramRun run = RunInstalled(window, {}, 2000);
    EXPECT_TRUE(run.started && !run.finished) << window.toStdString() << ": " << Describe(run).toStdString();
    ++opened;
  }
  if (opened == 0) GTEST_SKIP() << "no window in this build";
}

TEST_F(InstalledTree, PkgConfigFileBuildsACProgram) {
  QProcessEnvironment environment = CleanEnvironment();
  // pkg-config looks in these folders before its standard ones, so the file from the scratch
  // prefix is used even where the library is installed on the system.
  environment.insert("PKG_CONFIG_PATH", Installed(LibDir + "/pkgconfig"));
  const ProgramRun version = RunProgram("pkg-config", {"--modversion", "kv5300isp"}, environment);
  EXPECT_EQ(version.out.trimmed(), KV5300_VERSION) << Describe(version).toStdString();
  const ProgramRun flags = RunProgram("pkg-config", {"--cflags", "--libs", "kv5300isp"}, environment);
  ASSERT_EQ(flags.exitCode, 0) << Describe(flags).toStdString();

  const QString source = scratch_->path() + "/uses_kv5300isp.c";
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("#include <stdio.h>\n"
             "#include <kv5300isp.h>\n"
             "int main(void) {\n"
             "  const Kv5300IspVersion* version = Kv5300Isp_Version();\n"
             "  if (version == NULL || version->text[0] == '\\0') return 1;\n"
             "  printf(\"%s\\n\", version->text);\n"
             "  return 0;\n"
             "}\n");
  file.close();
  const QString program = scratch_->path() + "/uses_kv5300isp";
  // The strict C11 flags with -Werror make the test fail if the installed header is not plain C or
  // causes a warning. The flags from pkg-config follow the source file, because a linker may
  // ignore a library named before the code that needs it.
  const QStringList arguments = QStringList{"-std=c11",  "-Wall", "-Wextra", "-Werror",
                                            "-pedantic", source,  "-o",      program} +
                                flags.out.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  const ProgramRun compile = RunProgram("cc", arguments, environment);
  ASSERT_EQ(compile.exitCode, 0) << Describe(compile).toStdString();

  // The scratch prefix is not among the folders the loader searches by itself. The variable is set
  // only now, after the compiler has run, and serves the small program alone.
  environment.insert("LD_LIBRARY_PATH", Installed(LibDir));
  const ProgramRun run = RunProgram(program, {}, environment);
  // The program returns 1 when the library gives no version text, so the exit code covers the call
  // into the library as well as the loading.
  EXPECT_EQ(run.exitCode, 0) << Describe(run).toStdString();
  EXPECT_FALSE(run.out.trimmed().isEmpty());
}

// The pages of the windows are built with the others even before their windows are, so all are checked.
TEST_F(InstalledTree, ManualPagesRenderWithoutWarnings) {
  QStringList pages;
  for (const QString& page : QDir(Installed("share/man/man1")).entryList({"*.1.gz"}))
    pages << Installed("share/man/man1/" + page);
  // The page of a window that was not built is not installed, so it is taken from the build folder
  // instead.
  for (const QString& window : Windows)
    if (!WindowBuilt(window)) pages << BuildDir + "/packaging/man/" + window + ".1.gz";
  // Three pages belong to the command and the two simulators, and each of the two windows adds one
  // from either place. Fewer than five means that the folder listing came back short.
  ASSERT_GE(pages.size(), 5);
  for (const QString& page : pages) {
    const ProgramRun run = RunProgram("man", {"--warnings", "-E", "UTF-8", "-l", page});
    EXPECT_EQ(run.exitCode, 0) << page.toStdString() << ": " << Describe(run).toStdString();
    // Formatting warnings go to the error output and need not change the exit code, so both have
    // to be checked.
    EXPECT_EQ(run.err, "") << page.toStdString();
    EXPECT_TRUE(run.out.contains("NAME")) << page.toStdString();
    EXPECT_TRUE(run.out.contains(KV5300_VERSION)) << page.toStdString();
  }
}

// The long options a help text names, without Qt's own --help-all (the toolkit's options).
QSet<QString> LongOptions(const QString& help) {
  QSet<QString> options;
  // The name ends at the first character that is neither a small letter nor a hyphen, so
  // "--port=NAME" gives "--port". The look-behind refuses a match that starts inside a longer word
  // or a run of hyphens. The set keeps an option once, however often the help repeats it.
  for (const QRegularExpressionMatch& m : QRegularExpression(R"((?<![\w-])--[a-z][a-z-]*)").globalMatch(help))
    options.insert(m.captured(0));
  options.remove("--help-all");
  return options;
}

// The manual page of kv5300 describes every option that the command's help lists.
TEST_F(InstalledTree, ManualPageNamesEveryOptionOfTheCommand) {
  const QString page = ManualText(Installed("share/man/man1/kv5300.1.gz"));
  for (const QStringList& area :
       {QStringList{"config"}, QStringList{"logo", "convert"}, QStringList{"flash"}, QStringList{"job", "create"},
        QStringList{"job", "check"}, QStringList{"records", "list"}, QStringList{"records", "summary"},
        QStringList{"records", "init-db"}, QStringList{"records", "push"}}) {
    const ProgramRun help = RunInstalled("kv5300", area + QStringList{"--help"});
    ASSERT_EQ(help.exitCode, 0) << Describe(help).toStdString();
    for (const QString& option : LongOptions(help.out))
      EXPECT_TRUE(page.contains(option)) << "kv5300 " << area.join(' ').toStdString() << " " << option.toStdString();
  }
}

TEST_F(InstalledTree, DesktopEntriesValidateAndNameWhatIsInstalled) {
  for (const QString& window : Windows) {
    // The entry is validated in the source tree, so this part also covers a window that is not in
    // the build.
    const QString entry = SourceDir + "/packaging/" + window + ".desktop";
    const ProgramRun run = RunProgram("desktop-file-validate", {entry});
    EXPECT_EQ(run.exitCode, 0) << Describe(run).toStdString();
    // The validator can print hints and still end with 0, so its output must be empty too.
    EXPECT_EQ(run.out + run.err, "") << entry.toStdString();

    if (!WindowBuilt(window)) continue;
    QFile file(Installed("share/applications/" + window + ".desktop"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << file.fileName().toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    // Only the first word after "Exec=" is taken, without arguments that may follow it. The
    // multiline option lets ^ find the key on any line of the entry.
    const QString exec =
        QRegularExpression("^Exec=(\\S+)", QRegularExpression::MultilineOption).match(text).captured(1);
    EXPECT_TRUE(QFileInfo(Installed("bin/" + exec)).isExecutable())
        << window.toStdString() << ": Exec=" << exec.toStdString();
    const QString icon =
        QRegularExpression("^Icon=(\\S+)", QRegularExpression::MultilineOption).match(text).captured(1);
    if (QFileInfo::exists(WindowSvg(window))) {
      EXPECT_TRUE(QFileInfo::exists(Installed("share/icons/hicolor/scalable/apps/" + icon + ".svg")))
          << window.toStdString() << ": Icon=" << icon.toStdString();
    }
  }
}

TEST_F(InstalledTree, CompletionOffersAreasCommandsAndValues) {
  QDir folder(scratch_->path());
  folder.mkpath("work/sub");
  for (const char* name :
       {"work/A.PRN", "work/b.prn", "work/fw.hex", "work/FONTS.HEX", "work/notes.txt", "work/set.json"})
    QFile(folder.filePath(name)).open(QIODevice::WriteOnly);
  const struct {
    QStringList words;
    const char* offers;
  } cases[] = {
      {{"kv5300", ""}, "--help --version config flash job logo records"},
      {{"kv5300", "fl"}, "flash"},
      {{"kv5300", "config", ""}, "apply codes diff get lock read set status unlock write"},
      {{"kv5300", "config", "apply", "work/set.json", "--"},
       "--dry-run --help --lot --operator --port --progress --records --station --unlock"},
      {{"kv5300", "config", "apply", "work/set.json", "--progress", ""}, "json text"},
      {{"kv5300", "config", "diff", "work/"}, "work/set.json work/sub"},
      {{"kv5300", "config", "--port", "/dev/null", "re"}, "read"},
      {{"kv5300", "config", "write", "work/"}, "work/set.json work/sub"},
      {{"kv5300", "logo", ""}, "convert"},
      {{"kv5300", "logo", "convert", "--model", ""}, "KV5310 KV5320"},
      {{"kv5300", "logo", "convert", "work/"}, "work/A.PRN work/b.prn work/sub"},
      {{"kv5300", "flash", "--baud", ""}, "115200 19200 230400 38400 57600 9600"},
      {{"kv5300", "flash", "--verify", ""}, "compare readback"},
      {{"kv5300", "flash", "--model", "KV53"}, "KV5310 KV5320"},
      {{"kv5300", "flash", "--firmware", "work/"}, "work/FONTS.HEX work/fw.hex work/sub"},
      {{"kv5300", "flash", "--port", "3"}, "3"},
      {{"kv5300", "flash", "i"}, "info"},
      {{"kv5300", "flash", "check", "work/"}, "work/FONTS.HEX work/fw.hex work/sub"},
      {{"kv5300", "flash", "check", "--"}, "--baud --help --json --model --port"},
      {{"kv5300", "flash", "info", "--"}, "--baud --help --json --port"},
      {{"kv5300", "job", ""}, "check create"},
      {{"kv5300", "job", "create", "--baud", "9"}, "9600"},
      {{"kv5300", "job", "create", "--verify", "c"}, "compare"},
      {{"kv5300", "job", "create", "--headers", "work/"}, "work/FONTS.HEX work/fw.hex work/sub"},
      {{"kv5300", "job", "check", "work/"}, "work/set.json work/sub"},
      {{"kv5300", "records", ""}, "init-db list push summary"},
      {{"kv5300", "records", "list", "--result", ""}, "cancelled failed passed"},
      {{"kv5300", "records", "summary", "--kind", ""}, "config flash"},
      {{"kv5300", "records", "list", "--records", "work/"}, "work/sub"},
  };
  for (const auto& c : cases) EXPECT_EQ(Completions(c.words), c.offers) << c.words.join(' ').toStdString();
}

// What the completion offers after "-" is exactly what the command's help lists, both ways.
TEST_F(InstalledTree, CompletionOffersTheOptionsOfTheCommand) {
  for (const QStringList& area :
       {QStringList{"config"}, QStringList{"logo", "convert"}, QStringList{"flash"}, QStringList{"job", "create"},
        QStringList{"job", "check"}, QStringList{"records", "list"}, QStringList{"records", "summary"},
        QStringList{"records", "init-db"}, QStringList{"records", "push"}}) {
    const ProgramRun help = RunInstalled("kv5300", area + QStringList{"--help"});
    ASSERT_EQ(help.exitCode, 0) << Describe(help).toStdString();
    QStringList listed = LongOptions(help.out).values();
    listed.sort();
    EXPECT_EQ(Completions(QStringList{"kv5300"} + area + QStringList{"--"}), listed.join(' ').toStdString())
        << "kv5300 " << area.join(' ').toStdString();
  }
}

}  // namespace
