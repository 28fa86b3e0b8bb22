// The codes that a programming run reports its progress with, each followed by a value.
#pragma once

namespace isp {

constexpr int ProgressErasingSector = 1;       // value: the sector number
constexpr int ProgressProgrammingAddress = 3;  // value: the flash address of the chunk
constexpr int ProgressVerifyingAddress = 6;    // value: the flash address of the chunk

}  // namespace isp
