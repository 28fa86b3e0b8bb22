// The ordinal table over libkv5300isp.
#include "flash_tool/programming/isp_binding.h"

#include <atomic>

namespace {
std::atomic<const IspBinding*> installed{nullptr};
}

const IspBinding& LibraryBinding() {
  static const IspBinding binding{
      Kv5300Isp_Version,     // 1
      Kv5300Isp_Connect,     // 11
      Kv5300Isp_Disconnect,  // 12
      Kv5300Isp_SetOptions,  // 13
      Kv5300Isp_Erase,       // 16
      Kv5300Isp_Program,     // 19
      Kv5300Isp_Verify,      // 20
      Kv5300Isp_BeginRun,    // 46
      Kv5300Isp_Cancel,     Kv5300Isp_SetVerifyMode, Kv5300Isp_SetPortPath, Kv5300Isp_LineCounts, Kv5300Isp_TargetInfo,
  };
  return binding;
}

// Only the pointer is kept, so the binding must outlive its use; null brings the library's own
// back.
void InstallIspBinding(const IspBinding* binding) { installed.store(binding); }

const IspBinding& Isp() {
  const IspBinding* b = installed.load();
  return b ? *b : LibraryBinding();
}
