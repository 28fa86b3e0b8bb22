// kv5300 config end to end: stdout, stderr and exit status of the program against the printer
// simulator on a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

#include "simulators/printer/printer_simulator.h"

namespace {

using simulators::PrinterSimOptions;
using simulators::PrinterSimulator;

struct ProgramRun {
  int exitCode = -1;
  QString out, err;
};

class ConfigCliTest : public ::testing::Test {
 protected:
  void StartPrinter(PrinterSimOptions options = {}) {
    printer = std::make_unique<PrinterSimulator>(options);
    std::string error;
    ASSERT_TRUE(printer->Open(error)) << error;
    printer->Start();
  }
  void TearDown() override {
    if (printer) printer->Stop();
  }

  ProgramRun Kv5300(QStringList arguments, const QByteArray& input = {}, bool withPort = true) {
    if (withPort) arguments = QStringList{"config", "--port", QString::fromStdString(printer->Path())} + arguments;
    else arguments.prepend("config");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", home.path());
    process.setProcessEnvironment(environment);
    process.start(QString(KV5300_BIN_DIR) + "/kv5300", arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
  }

  // The simulator handles the last bytes of a run on its own thread. An ENQ of the test's own,
  // answered, shows that it has handled every byte that came before.
  void LetPrinterCatchUp() {
    const int fd = ::open(printer->Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    const std::uint8_t enq = 0x05;
    EXPECT_EQ(::write(fd, &enq, 1), 1);
    pollfd answer{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&answer, 1, 10000), 1) << "the printer did not answer the ENQ";
    // Taken off the line, or the next program would read it as its first reply.
    std::uint8_t status = 0;
    EXPECT_EQ(::read(fd, &status, 1), 1);
    ::close(fd);
  }
  // The frames the program sent, once the printer has caught up (without the test's ENQ).
  std::vector<std::vector<std::uint8_t>> SentFrames() {
    LetPrinterCatchUp();
    std::vector<std::vector<std::uint8_t>> frames = printer->Frames();
    if (!frames.empty() && frames.back() == std::vector<std::uint8_t>{0x05}) frames.pop_back();
    return frames;
  }

  QJsonObject Entry(const QJsonDocument& document, const QString& name) {
    for (const QJsonValue& entry : document.object().value("registers").toArray())
      if (entry.toObject().value("name").toString() == name) return entry.toObject();
    return {};
  }

  std::unique_ptr<PrinterSimulator> printer;
  QTemporaryDir home;
};

TEST_F(ConfigCliTest, ReadPrintsTheTwelveRegistersAsATable) {
  StartPrinter();
  const ProgramRun run = Kv5300({"read"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.startsWith("REGISTER                 ID    VALUE  SHOWN AS\n")) << run.out.toStdString();
  for (const char* line : {"ClampDelay               0x4C  5      CLAMP DELAY x100msec: 5\n",
                           "JournalFont              0x60  0x1E   Journal: Standard\n",
                           "ValidationOptions        0x64  0xA3   [x] Default Spacing Reduced: 8 lpi\n",
                           "                                      Lines To Skip Before Validation Printing: 3\n",
                           "MiscOptions              0x66  0x13   [x] Enable Blackmark Sensor\n"})
    EXPECT_TRUE(run.out.contains(line)) << line;
}

TEST_F(ConfigCliTest, JsonReadWritesBackAndReadsBackTheChange) {
  StartPrinter();
  const ProgramRun read = Kv5300({"read", "--json"});
  ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
  QJsonDocument document = QJsonDocument::fromJson(read.out.toUtf8());
  ASSERT_EQ(document.object().value("registers").toArray().size(), 12);
  const QJsonObject font = Entry(document, "ValidationFont");
  EXPECT_EQ(font.value("id").toString(), "0x61");
  EXPECT_EQ(font.value("value").toInt(), 0x18);
  EXPECT_EQ(font.value("shows").toObject().value("Validation").toString(), "OCR");
  EXPECT_EQ(Entry(document, "PrinterOptions").value("shows").toObject().value("Enable Reprint Feature").toBool(), true);

  // Change ClampDelay in the document and write the whole of it.
  QJsonObject root = document.object();
  QJsonArray registers = root.value("registers").toArray();
  QJsonObject clamp = registers.at(0).toObject();
  clamp.insert("value", 12);
  registers.replace(0, clamp);
  root.insert("registers", registers);
  printer->ClearFrames();
  const ProgramRun write = Kv5300({"write", "-"}, QJsonDocument(root).toJson());
  EXPECT_EQ(write.exitCode, 0) << write.err.toStdString();
  EXPECT_EQ(write.err, "");
  EXPECT_TRUE(write.out.contains("wrote ClampDelay               0x4C = 0x0C\n")) << write.out.toStdString();
  EXPECT_EQ(SentFrames().size(), 12u);

  const ProgramRun back = Kv5300({"read", "--json"});
  EXPECT_EQ(Entry(QJsonDocument::fromJson(back.out.toUtf8()), "ClampDelay").value("value").toInt(), 12);
  EXPECT_EQ(Kv5300({"get", "0x4C"}).out, "0C\n");
}

TEST_F(ConfigCliTest, WriteSendsOnlyTheRegistersInTheFile) {
  StartPrinter();
  // A text value is decimal unless it starts with 0x: "010" is ten, not octal eight.
  const ProgramRun run = Kv5300({"write", "-"}, R"({"registers": [{"name": "SetupVersion", "value": 7},
                                                         {"name": "SetupRevision", "value": "010"},
                                                         {"name": "MiscOptions", "value": "0x1F"}]})");
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  const std::vector<std::vector<std::uint8_t>> frames{{0x1B, 0x28, 0x02, 0x00, 0x56, 7},
                                                      {0x1B, 0x28, 0x02, 0x00, 0x66, 0x17},
                                                      {0x1B, 0x28, 0x02, 0x00, 0x57, 10}};
  EXPECT_EQ(SentFrames(), frames);
}

TEST_F(ConfigCliTest, BadRegisterFilesAreRefusedBeforeAnythingIsSent) {
  StartPrinter();
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {"{\"registers\": [", "not valid JSON"},
      {"[1, 2]", "register entry 1: not an object"},
      {R"({"values": []})", "\"registers\" array"},
      {R"({"registers": [{"name": "SetupVersion", "value": 7}, {"name": "ClampDelay", "value": 41}]})",
       "(ClampDelay): value 41 is outside 0..40"},
      {R"({"registers": [{"name": "JournalFont", "value": 27}]})", "not one of the ten font codes"},
      {R"({"registers": [{"name": "ValidationOptions", "value": 9}]})", "the count is 0..8"},
      {R"({"registers": [{"name": "SetupRevision", "value": 256}]})", "whole number 0..255"},
      {R"({"registers": [{"name": "SetupRevision", "value": 1e300}]})", "whole number 0..255"},
      {R"({"registers": [{"name": "Nonesuch", "value": 1}]})", "no known register"},
      {R"({"registers": [{"id": "0140", "value": 30}]})", "no known register"},  // decimal 140, not octal 0x60
  };
  QTemporaryDir folder;
  for (const auto& c : cases) {
    const QString path = folder.filePath("settings.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.json);
    file.close();
    const ProgramRun run = Kv5300({"write", path});
    EXPECT_EQ(run.exitCode, 1) << c.json;
    EXPECT_TRUE(run.err.contains(path + ": ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith("kv5300 config: nothing was written\n")) << run.err.toStdString();
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(SentFrames().empty());
}

TEST_F(ConfigCliTest, SilentPrinterFailsWithTheToolsMessages) {
  PrinterSimOptions options;
  options.silent = true;
  StartPrinter(options);
  const ProgramRun run = Kv5300({"read"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << run.err.toStdString();
  EXPECT_TRUE(lines[0].startsWith("kv5300: read timed out -")) << lines[0].toStdString();
  EXPECT_EQ(lines[1], "kv5300: read error");
  EXPECT_EQ(lines[2], "Caption: fatal write error");
}

TEST_F(ConfigCliTest, StatusGetAndSetPrintTheirResults) {
  PrinterSimOptions options;
  options.status = 0x5A;
  StartPrinter(options);
  ProgramRun run = Kv5300({"status"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "<5a>\n");
  EXPECT_EQ(run.err, "");

  run = Kv5300({"set", "85", "0x2C"});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  run = Kv5300({"get", "85"});
  EXPECT_EQ(run.out, "2C\n");

  run = Kv5300({"get", "200"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "kv5300: Enter a value between 30H and 6FH\n");
  EXPECT_EQ(Kv5300({"set", "85", "256"}).exitCode, 2);
  EXPECT_EQ(Kv5300({"frobnicate"}).exitCode, 2);
}

TEST_F(ConfigCliTest, CodesAreStoredPrivatelyAndUnlockThePrinter) {
  PrinterSimOptions options;
  options.unlockCode = "UNLK2345";
  options.lockCode = "LOCK6789";
  options.startLocked = true;
  StartPrinter(options);

  ProgramRun run = Kv5300({"unlock"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains("UnlockCode is missing")) << run.err.toStdString();

  run = Kv5300({"codes"}, "UNLK2345\nLOCK6789\n", false);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_FALSE(run.out.contains("UNLK2345") || run.err.contains("UNLK2345") || run.out.contains("LOCK6789"));
  struct stat info {};
  const QString file = home.filePath("kv5300/kv5300_config_app.conf");
  ASSERT_EQ(stat(file.toLocal8Bit().constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  run = Kv5300({"unlock"});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  LetPrinterCatchUp();
  EXPECT_FALSE(printer->Locked());
  run = Kv5300({"lock"});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  LetPrinterCatchUp();
  EXPECT_TRUE(printer->Locked());

  run = Kv5300({"codes"}, "unlk2345\nLOCK6789\n", false);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains("UnlockCode is not 8 upper-case letters and digits")) << run.err.toStdString();
  EXPECT_FALSE(run.err.contains("unlk2345"));
}

}  // namespace
