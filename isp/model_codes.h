// The model codes that name the printer's controller when connecting to its bootloader.
#pragma once

#include <cstdint>

namespace isp {

using ModelCode = std::int32_t;

constexpr ModelCode ModelKV5310 = 1023;
constexpr ModelCode ModelKV5320 = 1024;

}  // namespace isp
