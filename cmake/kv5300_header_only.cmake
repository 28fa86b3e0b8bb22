# Header-only packages of the build machine (Debian's nlohmann-json3-dev and libcli11-dev) for a
# cross build. Their CMake packages live outside the cross compiler's root and name /usr/include as
# their include directory, which would put the build machine's C headers before the compiler's own.
# Each package's one header folder is linked into the build instead, under the target its package
# would have made.

# kv5300_header_only_package(TARGET FOLDER): TARGET (e.g. CLI11::CLI11) includes /usr/include/FOLDER as
# <FOLDER/...> and nothing else of /usr/include.
function(kv5300_header_only_package target folder)
  set(root ${CMAKE_BINARY_DIR}/header_only/${folder})
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "${target}: /usr/include/${folder} is missing (install its Debian package)")
  endif()
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK /usr/include/${folder} ${root}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE ${root})
endfunction()
