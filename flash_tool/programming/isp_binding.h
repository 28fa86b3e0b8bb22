// The programming library's entries bound by ordinal number, so that the worker reads as its call
// list. The process binds libkv5300isp at load time; tests install a scripted table in its place.
#pragma once

#include <cstdint>

#include "isp/kv5300isp.h"

using IspResult = Kv5300IspResult;
using IspProgressFn = Kv5300IspProgress;

using IspVersionFn = const Kv5300IspVersion* (*)();
using IspBeginRunFn = void (*)();
using IspSetOptionsFn = void (*)(std::int32_t, const char*);
using IspConnectFn = const IspResult* (*)(double, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                          std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                          std::int32_t, void*);
using IspEraseFn = const IspResult* (*)(std::int32_t, std::int32_t, std::int32_t, IspProgressFn, void*, const char*);
using IspProgramFn = const IspResult* (*)(const char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                          std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                          IspProgressFn, void*);
using IspVerifyFn = const IspResult* (*)(const char*, std::int32_t, IspProgressFn, void*);
using IspDisconnectFn = void (*)();
using IspCancelFn = void (*)();
using IspSetVerifyModeFn = std::int32_t (*)(std::int32_t);
using IspSetPortPathFn = std::int32_t (*)(std::int32_t, const char*);
using IspLineCountsFn = void (*)(std::uint64_t*, std::uint64_t*);
using IspTargetInfoFn = const IspResult* (*)(std::int32_t*, std::int32_t*, std::int32_t*);

// In the order of the ordinal numbers.
struct IspBinding {
  IspVersionFn version;        // ordinal 1: the version query, once by the window at initialisation
  IspConnectFn connect;        // ordinal 11
  IspDisconnectFn disconnect;  // ordinal 12
  IspSetOptionsFn setOptions;  // ordinal 13: the second call of every run
  IspEraseFn erase;            // ordinal 16
  IspProgramFn program;        // ordinal 19
  IspVerifyFn verify;          // ordinal 20
  IspBeginRunFn beginRun;      // ordinal 46: the first call of every run
  IspCancelFn cancel;          // no ordinal: cancels the call in progress, from any thread
  // No ordinals either: what the runs of the command line set beside the table (the window's runs
  // take the defaults), and the line's byte counts. A table that leaves them out has none, and a run
  // goes without.
  IspSetVerifyModeFn setVerifyMode = nullptr;
  IspSetPortPathFn setPortPath = nullptr;
  IspLineCountsFn lineCounts = nullptr;
  // The connected part id and bootloader version, for the runs that record what they programmed.
  IspTargetInfoFn targetInfo = nullptr;
};

// libkv5300isp's entries.
const IspBinding& LibraryBinding();

// The table in use; null restores the library's.
void InstallIspBinding(const IspBinding* binding);
const IspBinding& Isp();
