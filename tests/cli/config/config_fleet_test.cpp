// kv5300 config diff and apply end to end: a settings file compared with printers and brought to
// several at once, against printer simulators on pseudo-terminals.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <vector>

#include "simulators/printer/printer_simulator.h"

QT_BEGIN_NAMESPACE
// Failures show the text, not its UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline std::ostream& operator<<(std::ostream& out, const QString& text) { return out << text.toStdString(); }
QT_END_NAMESPACE

namespace {

using simulators::PrinterSimOptions;
using simulators::PrinterSimulator;
using Frames = std::vector<std::vector<std::uint8_t>>;

struct ProgramRun {
  int exitCode = -1;
  QString out, err;
};

class ConfigFleetTest : public ::testing::Test {
 protected:
  PrinterSimulator& AddPrinter(const PrinterSimOptions& options = {}) {
    printers.push_back(std::make_unique<PrinterSimulator>(options));
    std::string error;
    EXPECT_TRUE(printers.back()->Open(error)) << error;
    printers.back()->Start();
    return *printers.back();
  }
  void TearDown() override {
    for (auto& p : printers) p->Stop();
  }

  ProgramRun Kv5300(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", home.path());
    process.setProcessEnvironment(environment);
    process.start(QString(KV5300_BIN_DIR) + "/kv5300", QStringList{"config"} + arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
  }

  static QString Port(const PrinterSimulator& p) { return QString::fromStdString(p.Path()); }

  // A settings file as read --json prints a fresh printer's registers, with these values changed.
  QString SettingsFile(const std::map<QString, int>& changed) {
    PrinterSimulator fresh({});
    std::string error;
    EXPECT_TRUE(fresh.Open(error)) << error;
    fresh.Start();
    const ProgramRun read = Kv5300({"--port", Port(fresh), "read", "--json"});
    fresh.Stop();
    EXPECT_EQ(read.exitCode, 0) << read.err;
    QJsonObject root = QJsonDocument::fromJson(read.out.toUtf8()).object();
    QJsonArray registers = root.value("registers").toArray();
    for (int i = 0; i < registers.size(); ++i) {
      QJsonObject entry = registers.at(i).toObject();
      if (const auto found = changed.find(entry.value("name").toString()); found != changed.end())
        entry.insert("value", found->second);
      registers.replace(i, entry);
    }
    root.insert("registers", registers);
    const QString path = home.filePath("settings" + QString::number(++files) + ".json");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(root).toJson());
    return path;
  }

  // The frames a printer saw once it has handled every byte: an ENQ of the test's own is answered
  // after them (a printer gone silent answers nothing, so it gets a moment instead).
  static Frames SentFrames(PrinterSimulator& printer, bool answers = true) {
    if (answers) {
      const int fd = ::open(printer.Path().c_str(), O_RDWR | O_NOCTTY);
      EXPECT_GE(fd, 0);
      termios raw{};
      ::tcgetattr(fd, &raw);
      ::cfmakeraw(&raw);
      ::tcsetattr(fd, TCSANOW, &raw);
      const std::uint8_t enq = 0x05;
      EXPECT_EQ(::write(fd, &enq, 1), 1);
      pollfd answer{fd, POLLIN, 0};
      EXPECT_EQ(::poll(&answer, 1, 10000), 1);
      std::uint8_t status = 0;
      EXPECT_EQ(::read(fd, &status, 1), 1);
      ::close(fd);
    } else {
      ::usleep(200000);
    }
    Frames frames = printer.Frames();
    if (!frames.empty() && frames.back() == std::vector<std::uint8_t>{0x05}) frames.pop_back();
    return frames;
  }
  static Frames SetFrames(PrinterSimulator& printer, bool answers = true) {
    Frames sets;
    for (const auto& frame : SentFrames(printer, answers))
      if (frame.size() > 2 && frame[1] == 0x28) sets.push_back(frame);
    return sets;
  }

  static std::vector<QJsonObject> JsonLines(const QString& out, const QString& port) {
    std::vector<QJsonObject> lines;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
      const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
      EXPECT_FALSE(o.isEmpty()) << line;
      if (o.value("port").toString() == port) lines.push_back(o);
    }
    return lines;
  }

  std::vector<std::unique_ptr<PrinterSimulator>> printers;
  QTemporaryDir home;
  int files = 0;
};

// Names and fresh values of the twelve registers, each other than a fresh printer holds.
const std::map<QString, int> AllTwelveChanged{
    {"ClampDelay", 7},           {"SetupVersion", 9},           {"SetupRevision", 4},
    {"PrinterOptions", 0x00},    {"CustomerSpecialVersion", 2}, {"JournalFont", 0x18},
    {"ValidationFont", 0x1E},    {"FontOptions", 0x01},         {"EmulationOptions", 0x00},
    {"ValidationOptions", 0x23}, {"TestOptions", 0x01},         {"MiscOptions", 0x17}};

TEST_F(ConfigFleetTest, DiffTellsSameDiffersAndCouldNotReadApartAndWritesNothing) {
  PrinterSimulator& printer = AddPrinter();
  const struct {
    std::map<QString, int> changed;
    int exitCode;
    int listed;  // registers in the JSON's list
    const char* summary;
  } cases[] = {
      {{}, 0, 0, "same: 0 of the file's 12 registers differ\n"},
      {{{"ClampDelay", 12}}, 1, 1, "differs: 1 of the file's 12 registers differ\n"},
      {AllTwelveChanged, 1, 12, "differs: 12 of the file's 12 registers differ\n"},
  };
  for (const auto& c : cases) {
    const QString file = SettingsFile(c.changed);
    ProgramRun run = Kv5300({"--port", Port(printer), "diff", file});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.summary;
    EXPECT_TRUE(run.out.endsWith(c.summary)) << run.out;
    EXPECT_EQ(run.err, "");
    run = Kv5300({"--port", Port(printer), "diff", file, "--json"});
    EXPECT_EQ(run.exitCode, c.exitCode);
    const QJsonObject root = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(root.value("registers").toArray().size(), c.listed) << run.out;
    EXPECT_EQ(root.value("result").toString(), c.exitCode ? "differs" : "same");
    EXPECT_EQ(Kv5300({"--port", Port(printer), "diff", file, "--all", "--json"}).out.count("\"differs\": "), 12);
  }
  // The one difference, with what the window shows for each side.
  const ProgramRun one = Kv5300({"--port", Port(printer), "diff", SettingsFile({{"MiscOptions", 0x17}})});
  EXPECT_EQ(one.out, "REGISTER                 ID    FILE   PRINTER SHOWN AS\n"
                     "MiscOptions              0x66  0x17   0x13    file:    [x] Enable Auto Footer\n"
                     "                                              printer: [ ] Enable Auto Footer\n"
                     "differs: 1 of the file's 12 registers differ\n");
  const QJsonObject entry =
      QJsonDocument::fromJson(
          Kv5300({"--port", Port(printer), "diff", SettingsFile({{"ClampDelay", 12}}), "--json"}).out.toUtf8())
          .object()
          .value("registers")
          .toArray()
          .at(0)
          .toObject();
  EXPECT_EQ(entry.value("name").toString(), "ClampDelay");
  EXPECT_EQ(entry.value("file").toInt(), 12);
  EXPECT_EQ(entry.value("printer").toInt(), 5);
  EXPECT_EQ(entry.value("fileShows").toObject().value("CLAMP DELAY x100msec").toString(), "12");
  EXPECT_EQ(entry.value("printerShows").toObject().value("CLAMP DELAY x100msec").toString(), "5");
  EXPECT_TRUE(SetFrames(printer).empty());
}

TEST_F(ConfigFleetTest, DiffThatCannotReadEndsWithItsOwnStatus) {
  PrinterSimOptions gone;
  gone.silentAfter = 6;  // answers the first six registers only
  PrinterSimOptions silent;
  silent.silent = true;
  const QString file = SettingsFile({{"ClampDelay", 12}});
  for (const PrinterSimOptions& options : {gone, silent}) {
    PrinterSimulator& printer = AddPrinter(options);
    const ProgramRun run = Kv5300({"--port", Port(printer), "diff", file});
    EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
    if (options.silentAfter > 0) {
      EXPECT_TRUE(run.out.endsWith("could not read: 1 of the file's 12 registers differ, 6 did not answer\n"))
          << run.out;
    } else {
      EXPECT_EQ(run.out, "");
    }
  }
  const ProgramRun missing = Kv5300({"--port", Port(*printers.front()), "diff", home.filePath("none.json")});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_TRUE(missing.err.contains("none.json: No such file or directory")) << missing.err;
}

// Three printers at once: one takes the file, one is locked and ignores the writes, one goes silent
// after the read and the first set frame. None stops the others, and each says what became of it.
TEST_F(ConfigFleetTest, ApplyToThreePrintersAtOnceReportsEachOnItsOwn) {
  PrinterSimulator& good = AddPrinter();
  PrinterSimOptions lockedOptions;
  lockedOptions.startLocked = true;
  PrinterSimulator& locked = AddPrinter(lockedOptions);
  PrinterSimOptions goneOptions;
  goneOptions.silentAfter = 13;  // twelve queries and one set frame
  PrinterSimulator& gone = AddPrinter(goneOptions);
  const QString file = SettingsFile({{"ClampDelay", 12}, {"MiscOptions", 0x17}});

  const ProgramRun run = Kv5300({"--port", Port(good), "--port", Port(locked), "--port", Port(gone), "apply", file});
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_TRUE(run.out.contains(Port(good) + ": changed ClampDelay 0x4C: 5 -> 12\n")) << run.out;
  EXPECT_TRUE(run.out.contains(Port(good) + ": changed MiscOptions 0x66: 0x13 -> 0x17\n")) << run.out;
  EXPECT_TRUE(run.out.contains(Port(locked) + ": not taken: ClampDelay 0x4C holds 5, not 12\n")) << run.out;
  EXPECT_TRUE(run.out.contains(Port(gone) + ": sent ClampDelay 0x4C: 5 -> 12, but it could not be read back"));
  // The table at the end: a row per port, in the order given.
  const QString table = run.out.mid(run.out.lastIndexOf("PORT"));
  const QStringList rows = table.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 4) << table;
  EXPECT_TRUE(rows[1].startsWith(Port(good)) && rows[1].endsWith("holds the file now; 2 changed")) << rows[1];
  EXPECT_TRUE(rows[2].startsWith(Port(locked)) && rows[2].contains("does not hold the file") &&
              rows[2].contains("may be locked"))
      << rows[2];
  EXPECT_TRUE(rows[3].startsWith(Port(gone)) && rows[3].contains("does not hold the file")) << rows[3];

  EXPECT_EQ(good.Register(0x4C), 12);
  EXPECT_EQ(good.Register(0x66), 0x17);
  EXPECT_EQ(locked.Register(0x4C), 5);
  EXPECT_EQ(gone.Register(0x4C), 12);
  EXPECT_EQ(gone.Register(0x66), 0x13);
  // Only what differed was written, in the window's order.
  const Frames sets{{0x1B, 0x28, 0x02, 0x00, 0x4C, 12}, {0x1B, 0x28, 0x02, 0x00, 0x66, 0x17}};
  EXPECT_EQ(SetFrames(good), sets);
  EXPECT_EQ(SetFrames(locked), sets);
  EXPECT_EQ(SetFrames(gone, false), sets);
}

// With --unlock the locked printer takes the file; the lock code goes last to every printer, also to
// the one that went silent. In JSON each port's lines start with "start" and end with one final object.
TEST_F(ConfigFleetTest, ApplyWithUnlockLocksAgainWhateverHappenedAndSpeaksJson) {
  ASSERT_EQ(Kv5300({"codes"}, "UNLK2345\nLOCK6789\n").exitCode, 0);
  PrinterSimOptions lockedOptions;
  lockedOptions.startLocked = true;
  lockedOptions.unlockCode = "UNLK2345";
  lockedOptions.lockCode = "LOCK6789";
  PrinterSimulator& locked = AddPrinter(lockedOptions);
  PrinterSimOptions goneOptions = lockedOptions;
  goneOptions.startLocked = false;
  goneOptions.silentAfter = 3;  // the unlock frame and two queries
  PrinterSimulator& gone = AddPrinter(goneOptions);
  const QString file = SettingsFile({{"ClampDelay", 12}});

  const ProgramRun run = Kv5300(
      {"--port", Port(locked), "--port", Port(gone), "apply", file, "--unlock", "--progress", "json"});
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  const std::vector<QJsonObject> first = JsonLines(run.out, Port(locked));
  ASSERT_GE(first.size(), 5u) << run.out;
  EXPECT_EQ(first.front().value("event").toString(), "start");
  EXPECT_EQ(first[1].value("event").toString(), "unlock");
  EXPECT_EQ(first.back().value("event").toString(), "done") << run.out;
  EXPECT_EQ(first.back().value("matches").toBool(), true);
  const QJsonArray changed = first.back().value("changed").toArray();
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed.at(0).toObject().value("name").toString(), "ClampDelay");
  EXPECT_EQ(changed.at(0).toObject().value("from").toInt(), 5);
  EXPECT_EQ(changed.at(0).toObject().value("to").toInt(), 12);
  EXPECT_EQ(first[first.size() - 2].value("event").toString(), "lock");
  EXPECT_EQ(locked.Register(0x4C), 12);
  EXPECT_TRUE(locked.Locked());

  const std::vector<QJsonObject> second = JsonLines(run.out, Port(gone));
  ASSERT_GE(second.size(), 3u) << run.out;
  EXPECT_EQ(second.back().value("event").toString(), "failure");
  EXPECT_EQ(second.back().value("stage").toString(), "read");
  EXPECT_EQ(second[second.size() - 2].value("event").toString(), "lock");
  // Nothing but the two codes went to the silent printer: no register is written on a partial read.
  const Frames sets = SetFrames(gone, false);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(std::string(sets[0].begin() + 5, sets[0].end()), "UNLK2345");
  EXPECT_EQ(std::string(sets[1].begin() + 5, sets[1].end()), "LOCK6789");
  EXPECT_TRUE(run.err.contains(Port(gone) + ": ")) << run.err;
}

TEST_F(ConfigFleetTest, ApplyTwiceWritesNothingTheSecondTimeAndADryRunNothingAtAll) {
  PrinterSimulator& first = AddPrinter();
  PrinterSimulator& second = AddPrinter();
  const QString file = SettingsFile(AllTwelveChanged);
  const QStringList ports{"--port", Port(first), "--port", Port(second)};

  ProgramRun run = Kv5300(ports + QStringList{"apply", file, "--dry-run"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out.count("would change "), 24) << run.out;
  EXPECT_TRUE(SetFrames(first).empty());
  EXPECT_TRUE(SetFrames(second).empty());

  run = Kv5300(ports + QStringList{"apply", file});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out.count("holds the file now; 12 changed"), 4) << run.out;  // a line and a row each
  EXPECT_EQ(SetFrames(first).size(), 12u);
  first.ClearFrames();
  second.ClearFrames();

  run = Kv5300(ports + QStringList{"apply", file});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out.count("holds the file; nothing was written"), 4) << run.out;
  EXPECT_TRUE(SetFrames(first).empty());
  EXPECT_TRUE(SetFrames(second).empty());
  EXPECT_EQ(Kv5300({"--port", Port(second), "diff", file}).exitCode, 0);
}

// Ctrl-C during the read stops the run before anything is written, and the lock command still goes.
TEST_F(ConfigFleetTest, AnInterruptedApplyStillLocksThePrinter) {
  ASSERT_EQ(Kv5300({"codes"}, "UNLK2345\nLOCK6789\n").exitCode, 0);
  PrinterSimOptions options;
  options.startLocked = true;
  options.unlockCode = "UNLK2345";
  options.lockCode = "LOCK6789";
  PrinterSimulator& printer = AddPrinter(options);
  const QString file = SettingsFile({{"ClampDelay", 12}});
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_CONFIG_HOME", home.path());
  process.setProcessEnvironment(environment);
  process.start(QString(KV5300_BIN_DIR) + "/kv5300",
                {"config", "--port", Port(printer), "apply", file, "--unlock", "--progress", "json"});
  QByteArray out;
  // The read of twelve registers takes a pause per register: the interrupt comes during it.
  while (!out.contains("\"unlock\"") && process.waitForReadyRead(10000)) out += process.readAllStandardOutput();
  ASSERT_TRUE(out.contains("\"unlock\"")) << out.toStdString();
  ::kill(static_cast<pid_t>(process.processId()), SIGINT);
  ASSERT_TRUE(process.waitForFinished(30000));
  out += process.readAllStandardOutput();
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 1);
  const std::vector<QJsonObject> lines = JsonLines(QString::fromUtf8(out), Port(printer));
  ASSERT_GE(lines.size(), 3u) << out.toStdString();
  EXPECT_EQ(lines.back().value("event").toString(), "failure");
  EXPECT_EQ(lines.back().value("stage").toString(), "interrupted") << out.toStdString();
  EXPECT_EQ(lines[lines.size() - 2].value("event").toString(), "lock");
  const Frames sets = SetFrames(printer);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(std::string(sets[1].begin() + 5, sets[1].end()), "LOCK6789");
  EXPECT_TRUE(printer.Locked());
  EXPECT_EQ(printer.Register(0x4C), 5);
}

TEST_F(ConfigFleetTest, ABadFileStopsEveryPortBeforeAnyIsOpened) {
  PrinterSimulator& printer = AddPrinter();
  const QString file = home.filePath("bad.json");
  QFile bad(file);
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write(R"({"registers": [{"name": "ClampDelay", "value": 300}]})");
  bad.close();
  const ProgramRun run = Kv5300({"--port", Port(printer), "--port", "/nonexistent/tty", "apply", file});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains("whole number 0..255")) << run.err;
  EXPECT_TRUE(run.err.endsWith("kv5300 config: nothing was written\n")) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(SentFrames(printer).empty());
}

}  // namespace
