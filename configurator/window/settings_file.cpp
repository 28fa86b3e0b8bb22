// Register files for the window: the shared reader and writer, with the window's all-or-nothing load.
#include "configurator/window/settings_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>
#include <vector>

#include "configurator/register_file/register_input.h"
#include "configurator/register_file/register_report.h"
#include "configurator/settings/feature_map.h"
#include "dialogs/memory_panel.h"

namespace SettingsFile {
namespace {

std::string Named(const QString& path) { return path.toLocal8Bit().toStdString(); }

}  // namespace

bool Save(const QString& path, const dialogs::Controls& controls, std::string& problem) {
  std::vector<RegisterFile::RegisterReading> readings;
  for (const FeatureMap::FeatureRegister& reg : FeatureMap::Registers()) {
    const std::optional<std::uint8_t> value = FeatureMap::Encode(reg, controls);
    readings.push_back({&reg, value ? std::optional<unsigned>(*value) : std::nullopt});
  }
  QJsonDocument document = RegisterFile::ReadingsToJson(readings, controls);
  // A register without a value here was empty in the window, not silent on the line.
  QJsonObject root = document.object();
  QJsonArray registers = root.value("registers").toArray();
  for (qsizetype i = 0; i < registers.size(); ++i) {
    QJsonObject entry = registers.at(i).toObject();
    if (entry.value("value").isNull()) entry.insert("error", "nothing to write in the window");
    registers.replace(i, entry);
  }
  root.insert("registers", registers);
  document.setObject(root);

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(document.toJson()) < 0 || !file.commit()) {
    problem = "Cannot save the settings to " + Named(path) + ": " + file.errorString().toStdString() + ".";
    return false;
  }
  return true;
}

bool Load(const QString& path, dialogs::Controls& controls, std::string& problem) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    problem = "Cannot load settings from " + Named(path) + ": " + file.errorString().toStdString() + ".";
    return false;
  }
  const QByteArray json = file.readAll();

  // A dry run on a panel of the same lists first, so a bad entry late in the file changes nothing.
  dialogs::MemoryPanel trial;
  FeatureMap::FillFontLists(trial);
  RegisterFile::WriteRequest request;
  if (!RegisterFile::LoadWriteRequest(json, trial, request, RegisterFile::Accept::OnlyShown)) {
    problem = "Cannot load settings from " + Named(path) + ":";
    for (const std::string& p : request.problems) problem += "\n" + p;
    problem += "\nNo setting was changed.";
    return false;
  }
  request = {};
  RegisterFile::LoadWriteRequest(json, controls, request, RegisterFile::Accept::OnlyShown);
  return true;
}

}  // namespace SettingsFile
