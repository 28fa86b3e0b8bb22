// The register file reader on any text: a file is accepted exactly when it names no problem, and
// every register it accepts is one that Write All then sends.
#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "configurator/register_file/register_input.h"
#include "configurator/settings/feature_map.h"
#include "dialogs/memory_panel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  dialogs::MemoryPanel panel;
  FeatureMap::FillFontLists(panel);
  std::set<FeatureId> chosen;
  std::vector<std::string> problems;
  const bool accepted = RegisterFile::LoadWriteRequest(json, panel, chosen, problems);
  if (accepted != problems.empty()) std::abort();
  if (!accepted) return 0;
  for (FeatureId id : chosen) {
    const FeatureMap::FeatureRegister* reg = FeatureMap::Find(id);
    if (!reg || !FeatureMap::Encode(*reg, panel)) std::abort();
  }
  return 0;
}
