// The programming library's entries bound by ordinal number, so that the worker reads as its call
// list. The process binds libkv5300isp at load time; tests install a scripted table in its place.
#pragma once

#include <cstdint>

#include "isp/kv5300isp.h"

using IspResult = Kv5300IspResult;
using IspProgressFn = Kv5300IspProgress;

using IspOrdinal1 = const Kv5300IspVersion* (*)();         // version query
using IspOrdinal46 = void (*)();                           // first call of every run
using IspOrdinal13 = void (*)(std::int32_t, const char*);  // second call of every run
using IspOrdinal11 = const IspResult* (*)(double, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                          std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                          std::int32_t, void*);  // connect
using IspOrdinal16 = const IspResult* (*)(std::int32_t, std::int32_t, std::int32_t, IspProgressFn, void*,
                                          const char*);  // erase
using IspOrdinal19 = const IspResult* (*)(const char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                          std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                          IspProgressFn, void*);                             // program
using IspOrdinal20 = const IspResult* (*)(const char*, std::int32_t, IspProgressFn, void*);  // verify
using IspOrdinal12 = void (*)();                                                             // disconnect
using IspCancelFn = void (*)();  // cancels the call in progress from any thread; no ordinal number

struct IspBinding {
  IspOrdinal1 ordinal1;
  IspOrdinal11 ordinal11;
  IspOrdinal12 ordinal12;
  IspOrdinal13 ordinal13;
  IspOrdinal16 ordinal16;
  IspOrdinal19 ordinal19;
  IspOrdinal20 ordinal20;
  IspOrdinal46 ordinal46;
  IspCancelFn cancel;
};

// libkv5300isp's entries.
const IspBinding& LibraryBinding();

// The table in use; null restores the library's.
void InstallIspBinding(const IspBinding* binding);
const IspBinding& Isp();
