// The register file reader on any text: a file is accepted exactly when it names no problem; every
// register it chooses is one that Write All then sends, and every other register it takes a value for
// is one it names as skipped (left as the printer has it), for a reason.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "configurator/register_file/register_input.h"
#include "configurator/settings/feature_map.h"
#include "dialogs/memory_panel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string json(reinterpret_cast<const char*>(data), size);
  dialogs::MemoryPanel panel;
  FeatureMap::FillFontLists(panel);
  RegisterFile::WriteRequest request;
  const bool accepted = RegisterFile::LoadWriteRequest(json, panel, request);
  if (accepted != request.problems.empty()) std::abort();
  if (!accepted) return 0;
  if (request.given.size() != request.chosen.size() + request.skipped.size()) std::abort();
  for (FeatureId id : request.chosen) {
    const FeatureMap::FeatureRegister* reg = FeatureMap::Find(id);
    if (!reg || !request.given.count(id) || request.skipped.count(id) || !FeatureMap::Encode(*reg, panel)) std::abort();
  }
  for (const auto& [id, reason] : request.skipped) {
    const FeatureMap::FeatureRegister* reg = FeatureMap::Find(id);
    if (!reg || !request.given.count(id) || reason.empty() || FeatureMap::Encode(*reg, panel)) std::abort();
  }
  return 0;
}
