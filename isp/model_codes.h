// The model codes that name the printer's controller when connecting to its bootloader, and the
// models' names: the one table that the flash tool's MODEL list, the kv5300 command's --model and the
// library's own model descriptions all read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace isp {

using ModelCode = std::int32_t;

constexpr ModelCode ModelKV5310 = 1023;
constexpr ModelCode ModelKV5320 = 1024;

struct NamedModel {
  ModelCode code;
  const char* name;
};

// In the order of the flash tool's MODEL list; the first is the default model.
inline constexpr NamedModel Models[] = {{ModelKV5310, "KV5310"}, {ModelKV5320, "KV5320"}};
inline constexpr std::size_t ModelCount = sizeof Models / sizeof Models[0];

// The name of a model code; null for a code that names no model.
constexpr const char* ModelName(ModelCode code) {
  for (const NamedModel& model : Models) {
    if (model.code == code) return model.name;
  }
  return nullptr;
}

// The code of a model name, its letters in either case; nothing for a name of no model.
constexpr std::optional<ModelCode> ModelCodeFromName(std::string_view name) {
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (const NamedModel& model : Models) {
    const std::string_view candidate = model.name;
    if (candidate.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = upper(name[i]) == candidate[i];
    if (same) return model.code;
  }
  return std::nullopt;
}

}  // namespace isp
