// Save settings as... and Load settings...: the window's controls through a register file and back,
// and files the window refuses without changing a control.
#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <map>

#include "configurator/settings/control_ids.h"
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

  std::unique_ptr<simulators::PrinterSimulator> printer;
  QTemporaryDir folder;
};

TEST_F(WindowSettingsFileTest, SaveThenLoadIntoAFreshWindowGivesTheSameControlsAndSendsNothing) {
  ReadFromPrinter();
  const auto saved = Snapshot(*window);
  ASSERT_EQ(saved.at(1000), "text 17");
  const QString path = folder.filePath("printer.json");
  ASSERT_TRUE(window->SaveSettings(path));

  OpenWindow();  // a fresh window
  ASSERT_NE(Snapshot(*window), saved);
  printer->ClearFrames();
  ASSERT_TRUE(window->LoadSettings(path));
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
  };
  for (const Case& c : cases) {
    boxes.boxes.clear();
    const QString path = Write(c.file, c.text);
    EXPECT_FALSE(window->LoadSettings(path)) << c.file;
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.file;
    EXPECT_NE(boxes.boxes[0].text.find(path.toStdString()), std::string::npos) << boxes.boxes[0].text;
    EXPECT_NE(boxes.boxes[0].text.find(c.named), std::string::npos) << boxes.boxes[0].text;
    EXPECT_EQ(boxes.boxes[0].caption, "kv5300_config_app");
    EXPECT_EQ(Snapshot(*window), before) << c.file;
  }

  boxes.boxes.clear();
  EXPECT_FALSE(window->LoadSettings(folder.filePath("missing.json")));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find("missing.json"), std::string::npos);
  EXPECT_EQ(Snapshot(*window), before);
}

}  // namespace
