// Save settings as... and Load settings...: the window's controls through a register file and back,
// files the window refuses without changing a control, and the journal font list's typed text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "configurator/settings/control_ids.h"
#include "configurator/settings/feature_map.h"
#include "simulators/printer/printer_simulator.h"
#include "tests/configurator/window/window_fixture.h"
#include "tests/support/wait_until.h"

namespace {

using dialogs::ItemKind;

// Every control that holds a setting: texts of the edits, check states, list selections.
std::map<int, std::string> Snapshot(ConfigDialog& window) {
  std::map<int, std::string> shown;
  auto& controls = window.ControlsById();
  for (const auto& item : window.Template().items) {
    if (item.id == ControlIds::FeatureIdEdit || item.id == ControlIds::ValueEdit || item.id == 1083) continue;
    switch (item.kind) {
      case ItemKind::Edit: shown[item.id] = "text " + controls.Text(item.id); break;
      case ItemKind::CheckBox: shown[item.id] = "check " + std::to_string(controls.CheckState(item.id)); break;
      case ItemKind::ComboDropDown:
      case ItemKind::ComboDropDownList:
        shown[item.id] = "list " + std::to_string(controls.ListSelection(item.id)) + " " + controls.Text(item.id);
        break;
      default: break;
    }
  }
  return shown;
}

class WindowSettingsFileTest : public testing_support::ConfigWindowTest {
 protected:
  ~WindowSettingsFileTest() override {
    if (printer) printer->Stop();
    unsetenv("KV5300_COM1");
  }
  // A window filled by a Read All from a printer with settings that differ from a fresh window's.
  void ReadFromPrinter() {
    printer = std::make_unique<simulators::PrinterSimulator>(simulators::PrinterSimOptions{});
    std::string error;
    ASSERT_TRUE(printer->Open(error)) << error;
    printer->SetRegister(0x4C, 17);
    printer->SetRegister(0x62, 0xA5);
    printer->SetRegister(0x64, 0x85);
    setenv("KV5300_COM1", printer->Path().c_str(), 1);
    printer->Start();
    OpenWindow();
    QTest::mouseClick(Control(ControlIds::ReadAllCommand), Qt::LeftButton);
    boxes.boxes.clear();
  }
  // The frames the printer had been sent until now: a status request that the test writes to the line
  // arrives after them, so once the printer has taken it, it has taken them all.
  std::vector<std::vector<std::uint8_t>> FramesSentUntilNow() {
    const std::vector<std::uint8_t> probe = {0x05};
    const int fd = ::open(printer->Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << printer->Path();
    EXPECT_EQ(::write(fd, probe.data(), probe.size()), 1);
    ::close(fd);
    EXPECT_TRUE(testing_support::WaitUntil([&] {
      const auto frames = printer->Frames();
      return !frames.empty() && frames.back() == probe;
    }));
    auto frames = printer->Frames();
    if (!frames.empty()) frames.pop_back();
    return frames;
  }
  QString Write(const char* name, const QByteArray& text) {
    QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
  }

  // The register's entry in a saved file.
  QJsonObject SavedEntry(const QString& path, const char* name) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    for (const QJsonValue entry : QJsonDocument::fromJson(file.readAll()).object().value("registers").toArray())
      if (entry.toObject().value("name").toString() == name) return entry.toObject();
    ADD_FAILURE() << name << " is not in " << path.toStdString();
    return {};
  }
  // Whether the printer has seen a set frame for the register since ClearFrames.
  bool SetFrameSeen(int id) {
    for (const auto& frame : printer->Frames())
      if (frame.size() == 6 && frame[0] == 0x1B && frame[1] == 0x28 && frame[4] == id) return true;
    return false;
  }
  // Write All through its button; done once the printer has seen its last frame, SetupRevision's.
  void WriteAll() {
    printer->ClearFrames();
    QTest::mouseClick(Control(ControlIds::WriteAllCommand), Qt::LeftButton);
    ASSERT_TRUE(testing_support::WaitUntil([&] { return SetFrameSeen(0x57); }));
  }

  std::unique_ptr<simulators::PrinterSimulator> printer;
  QTemporaryDir folder;
};

TEST_F(WindowSettingsFileTest, SaveThenLoadIntoAFreshWindowGivesTheSameControlsAndSendsNothing) {
  ReadFromPrinter();
  const auto saved = Snapshot(*window);
  ASSERT_EQ(saved.at(1000), "text 17");
  const QString path = folder.filePath("printer.json");
  ASSERT_TRUE(window->SaveSettings(path.toStdString()));

  OpenWindow();  // a fresh window
  ASSERT_NE(Snapshot(*window), saved);
  printer->ClearFrames();
  ASSERT_TRUE(window->LoadSettings(path.toStdString()));
  EXPECT_EQ(Snapshot(*window), saved);
  EXPECT_TRUE(boxes.boxes.size() == 1 && boxes.boxes[0].text == "Usb offline, assuming COM1:");
  EXPECT_TRUE(FramesSentUntilNow().empty());

  // The file is the command line's form: kv5300 config write takes it as it is.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray json = file.readAll();
  EXPECT_TRUE(json.contains("\"name\": \"ClampDelay\""));
  EXPECT_TRUE(json.contains("\"value\": 17"));
}

TEST_F(WindowSettingsFileTest, ABadFileIsRefusedWithItsNameAndEntryAndChangesNothing) {
  ReadFromPrinter();
  const auto before = Snapshot(*window);
  struct Case {
    const char* file;
    QByteArray text;
    const char* named;
  } cases[] = {
      {"broken.json", "{\"registers\": [", "not valid JSON"},
      // Valid entries first: a partial load would show.
      {"range.json",
       "{\"registers\": [{\"name\": \"ClampDelay\", \"value\": 3}, {\"name\": \"SetupVersion\", \"value\": 300}]}",
       "register entry 2 (SetupVersion)"},
      {"font.json", "{\"registers\": [{\"name\": \"MiscOptions\", \"value\": 0}, {\"id\": \"0x60\", \"value\": 1}]}",
       "register entry 2 (JournalFont)"},
      {"unknown.json",
       "{\"registers\": [{\"name\": \"ClampDelay\", \"value\": 3}, {\"name\": \"Nope\", \"value\": 1}]}",
       "register entry 2"},
      // Files that say two things: the window would take the last key, the document before the NUL, the name.
      {"twice.json", "{\"registers\": [{\"name\": \"ClampDelay\", \"value\": 30, \"value\": 3}]}",
       "the key \"value\" is given twice"},
      {"nul.json", QByteArray("{\"registers\": []}\0{\"registers\": [{\"name\": \"ClampDelay\", \"value\": 3}]}", 69),
       "a NUL byte at offset 17"},
      {"both.json", "{\"registers\": [{\"id\": 76, \"name\": \"SetupVersion\", \"value\": 3}]}",
       "do not name the same register"},
  };
  for (const Case& c : cases) {
    boxes.boxes.clear();
    const QString path = Write(c.file, c.text);
    EXPECT_FALSE(window->LoadSettings(path.toStdString())) << c.file;
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.file;
    EXPECT_NE(boxes.boxes[0].text.find(path.toStdString()), std::string::npos) << boxes.boxes[0].text;
    EXPECT_NE(boxes.boxes[0].text.find(c.named), std::string::npos) << boxes.boxes[0].text;
    EXPECT_EQ(boxes.boxes[0].caption, "kv5300_config_app");
    EXPECT_EQ(Snapshot(*window), before) << c.file;
  }

  boxes.boxes.clear();
  EXPECT_FALSE(window->LoadSettings(folder.filePath("missing.json").toStdString()));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Cannot load settings from " + folder.filePath("missing.json").toStdString() +
                                     ": No such file or directory.\nNo setting was changed.");
  EXPECT_EQ(Snapshot(*window), before);
}

// A settings file is a few kilobytes: anything that is not a regular file, or is larger than 1 MiB, is
// refused before it is read, so no device or FIFO can hold the window or fill its memory.
TEST_F(WindowSettingsFileTest, LoadTakesOnlyARegularFileOfAtMostOneMebibyte) {
  ReadFromPrinter();
  const auto before = Snapshot(*window);
  const QString fifo = folder.filePath("pipe.json");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString large = folder.filePath("large.json");
  {
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(1048577));  // sparse: no disk taken
  }
  // Should opening the FIFO wait for a writer after all, this thread ends the wait and the test fails.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false, rescued = false;
  std::thread rescuer([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (finished.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) return;
    rescued = true;
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });

  const struct {
    QString path;
    const char* reason;
  } cases[] = {
      {fifo, "it is not a regular file"},
      {"/dev/zero", "it is not a regular file"},
      {folder.path(), "it is a folder, not a file"},
      {large, "it holds 1048577 bytes, more than the 1 MiB (1048576 bytes) that a settings file may have"},
  };
  for (const auto& c : cases) {
    boxes.boxes.clear();
    EXPECT_FALSE(window->LoadSettings(c.path.toStdString())) << c.reason;
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.reason;
    EXPECT_EQ(boxes.boxes[0].text,
              "Cannot load settings from " + c.path.toStdString() + ": " + c.reason + ".\nNo setting was changed.");
    EXPECT_EQ(boxes.boxes[0].icon, dialogs::BoxIcon::Exclamation);
    EXPECT_EQ(Snapshot(*window), before) << c.reason;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  finished.notify_one();
  rescuer.join();
  EXPECT_FALSE(rescued) << "opening the FIFO waited for a writer";

  // A saved file padded with blanks to exactly 1 MiB still loads.
  const QString saved = folder.filePath("padded.json");
  ASSERT_TRUE(window->SaveSettings(saved.toStdString()));
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Append));
  ASSERT_TRUE(file.write(QByteArray(1048576 - file.size(), ' ')) > 0);
  file.close();
  ASSERT_EQ(QFileInfo(saved).size(), 1048576);
  OpenWindow();
  boxes.boxes.clear();
  EXPECT_TRUE(window->LoadSettings(saved.toStdString())) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text);
  EXPECT_EQ(Snapshot(*window), before);
}

// Load takes back every file the window saves: each value that each control can hold is set, saved,
// changed and loaded, and the whole window shows again what it showed when it was saved.
TEST_F(WindowSettingsFileTest, EveryValueOfEveryControlComesBackFromItsFile) {
  OpenWindow();
  const QString path = folder.filePath("settings.json");
  const auto roundTrip = [&](const std::string& what, const std::function<void()>& set,
                             const std::function<void()>& change) {
    set();
    const auto saved = Snapshot(*window);
    boxes.boxes.clear();
    ASSERT_TRUE(window->SaveSettings(path.toStdString())) << what;
    change();
    ASSERT_NE(Snapshot(*window), saved) << what;
    ASSERT_TRUE(window->LoadSettings(path.toStdString())) << what << ": " << boxes.boxes.at(0).text;
    EXPECT_EQ(Snapshot(*window), saved) << what;
  };
  const auto edit = [&](int id) { return qobject_cast<QLineEdit*>(Control(id)); };
  edit(ControlIds::LinesToSkipEdit)->setText("0");  // empty, as the window starts, comes back as 0: see below

  for (const FeatureMap::FeatureRegister& reg : FeatureMap::Registers()) {
    if (reg.kind == FeatureMap::FeatureKind::Number || reg.kind == FeatureMap::FeatureKind::BitSetAndCount) {
      // Number fields may also be empty (nothing to write); the count field may not, see below.
      std::vector<QString> values;
      if (reg.kind == FeatureMap::FeatureKind::Number) values.push_back("");
      for (int number = reg.low; number <= reg.high; ++number) values.push_back(QString::number(number));
      for (const QString& value : values)
        roundTrip(
            std::string(reg.fieldLabel) + " = '" + value.toStdString() + "'",
            [&] { edit(reg.fieldId)->setText(value); }, [&] { edit(reg.fieldId)->setText(value == "1" ? "2" : "1"); });
    }
    for (const FeatureMap::FeatureBit& bit : reg.bits) {
      auto* box = qobject_cast<QAbstractButton*>(Control(bit.checkBoxId));
      for (const bool checked : {true, false})
        roundTrip(
            std::string(bit.label) + (checked ? " checked" : " clear"), [&] { box->setChecked(checked); },
            [&] { box->setChecked(!checked); });
    }
    if (reg.kind == FeatureMap::FeatureKind::Font) {
      auto* list = qobject_cast<QComboBox*>(Control(reg.fieldId));
      for (int entry = 0; entry < list->count(); ++entry)
        roundTrip(
            std::string(reg.fieldLabel) + " = " + list->itemText(entry).toStdString(),
            [&] { list->setCurrentIndex(entry); }, [&] { list->setCurrentIndex((entry + 1) % list->count()); });
      // No font: the journal's field emptied by the user, the validation list as the window starts.
      roundTrip(
          std::string(reg.fieldLabel) + " without a font",
          [&] {
            if (list->isEditable()) {
              list->lineEdit()->selectAll();
              QTest::keyClick(list->lineEdit(), Qt::Key_Delete);  // as the user empties it
            } else
              Controls().SetListSelection(reg.fieldId, -1);
          },
          [&] { list->setCurrentIndex(4); });
    }
  }

  // The file cannot tell an empty count from 0: both write the same byte, and 0 comes back.
  edit(ControlIds::LinesToSkipEdit)->setText("");
  ASSERT_TRUE(window->SaveSettings(path.toStdString()));
  edit(ControlIds::LinesToSkipEdit)->setText("5");
  ASSERT_TRUE(window->LoadSettings(path.toStdString()));
  EXPECT_EQ(Controls().Text(ControlIds::LinesToSkipEdit), "0");
}

// Read All shows a count of 8 as 0; a file saved from the window holds what its field held, and Load
// takes it back, so Write All then sends the 8.
TEST_F(WindowSettingsFileTest, LinesToSkipEightIsLoadedAndWritten) {
  ReadFromPrinter();  // ValidationOptions 0x85: "Skip All Blank Leading Lines on Validation" and a count of 5
  QLineEdit* count = qobject_cast<QLineEdit*>(Control(ControlIds::LinesToSkipEdit));
  count->selectAll();
  QTest::keyClicks(count, "8");
  const QString path = folder.filePath("eight.json");
  ASSERT_TRUE(window->SaveSettings(path.toStdString()));
  EXPECT_EQ(SavedEntry(path, "ValidationOptions").value("value").toInt(), 0x88);

  OpenWindow();
  boxes.boxes.clear();
  ASSERT_TRUE(window->LoadSettings(path.toStdString())) << boxes.boxes.at(0).text;
  EXPECT_EQ(Controls().Text(ControlIds::LinesToSkipEdit), "8");
  WriteAll();
  EXPECT_TRUE(testing_support::WaitUntil([&] { return printer->Register(0x64) == 0x88; }))
      << int(printer->Register(0x64));
}

// The journal list's field takes typed text: text that is no entry selects nothing, so Write All sends
// no JournalFont and Save records none; text equal to an entry selects it.
TEST_F(WindowSettingsFileTest, TheJournalFontFollowsWhatItsFieldShows) {
  ReadFromPrinter();
  auto* journal = qobject_cast<QComboBox*>(Control(ControlIds::JournalFontList));
  QLineEdit* field = journal->lineEdit();
  ASSERT_EQ(journal->currentText(), "Standard");
  const QString path = folder.filePath("journal.json");

  for (const QString& typed : {QString("Hello"), QString()}) {
    field->setFocus();
    field->selectAll();
    if (typed.isEmpty())
      QTest::keyClick(field, Qt::Key_Delete);
    else
      QTest::keyClicks(field, typed);
    EXPECT_EQ(journal->currentText(), typed);
    EXPECT_EQ(Controls().ListSelection(ControlIds::JournalFontList), -1) << typed.toStdString();
    if (!typed.isEmpty()) {
      const QString folderPath = QStringLiteral(KV5300_BIN_DIR "/../screenshots");
      ASSERT_TRUE(QDir().mkpath(folderPath));
      ASSERT_TRUE(window->grab().toImage().save(folderPath + "/config_window_journal_typed.png"));
    }

    ASSERT_TRUE(window->SaveSettings(path.toStdString()));
    EXPECT_TRUE(SavedEntry(path, "JournalFont").value("value").isNull()) << typed.toStdString();
    WriteAll();
    EXPECT_FALSE(SetFrameSeen(0x60)) << typed.toStdString();
    EXPECT_TRUE(SetFrameSeen(0x61));
    EXPECT_EQ(printer->Register(0x60), 0x1E);
  }

  field->selectAll();
  QTest::keyClicks(field, "OCR");
  EXPECT_EQ(journal->currentText(), "OCR");
  EXPECT_EQ(Controls().ListSelection(ControlIds::JournalFontList), 7);
  WriteAll();
  EXPECT_TRUE(testing_support::WaitUntil([&] { return printer->Register(0x60) == 0x18; }));
  ASSERT_TRUE(window->SaveSettings(path.toStdString()));
  EXPECT_EQ(SavedEntry(path, "JournalFont").value("value").toInt(), 0x18);
}

}  // namespace
