# Cross-build for 64-bit Windows with Debian's mingw-w64: the -posix compilers (the win32-thread ones
# have no std::mutex or std::thread) and a static runtime, so the programs and kv5300isp.dll need no
# libstdc++, libgcc or libwinpthread DLL beside them. Programs run on Linux through wine, which ctest
# uses as the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KV5300_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KV5300_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KV5300_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KV5300_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KV5300_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

find_program(KV5300_WINE NAMES wine wine64)
if(KV5300_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KV5300_WINE})
endif()
