# Win32 resources of a program from the PNG pictures its window shows on Linux: icons and bitmaps are
# converted at build time (cmake/win32_images.py, Python only) and compiled by windres from a resource
# script written here, so the numbers the templates and the window code use name them.
#
# kv5300_win32_resources(TARGET [ICON NUMBER PNG_PREFIX]... [BITMAP NUMBER PNG]...)
#   ICON    an icon from PNG_PREFIX_16.png, _32.png, _48.png and _256.png (the sizes each window keeps)
#   BITMAP  a bitmap from one PNG, transparent parts on the dialog's face colour
# Relative paths are taken from the calling folder. The script and the pictures go to
# <binary dir>/TARGET_resources/.

find_program(KV5300_PYTHON3 NAMES python3 REQUIRED)
enable_language(RC)
set(KV5300_WIN32_IMAGES ${CMAKE_CURRENT_LIST_DIR}/win32_images.py)

function(kv5300_win32_resources target)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(script "// Written by kv5300_win32_resources for ${target}.\n")
  set(pictures "")
  set(arguments ${ARGN})
  list(LENGTH arguments count)
  math(EXPR remainder "${count} % 3")
  if(NOT remainder EQUAL 0)
    message(FATAL_ERROR "kv5300_win32_resources(${target}): arguments come as KIND NUMBER PICTURE")
  endif()
  while(arguments)
    list(POP_FRONT arguments kind number picture)
    cmake_path(ABSOLUTE_PATH picture BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    if(kind STREQUAL "ICON")
      set(output ${folder}/icon_${number}.ico)
      set(inputs "")
      foreach(size 16 32 48 256)
        list(APPEND inputs ${picture}_${size}.png)
      endforeach()
      set(mode ico)
    elseif(kind STREQUAL "BITMAP")
      set(output ${folder}/bitmap_${number}.bmp)
      set(inputs ${picture})
      set(mode bmp)
    else()
      message(FATAL_ERROR "kv5300_win32_resources(${target}): ${kind} is neither ICON nor BITMAP")
    endif()
    add_custom_command(OUTPUT ${output}
      COMMAND ${KV5300_PYTHON3} ${KV5300_WIN32_IMAGES} ${mode} ${output} ${inputs}
      DEPENDS ${KV5300_WIN32_IMAGES} ${inputs}
      COMMENT "Converting ${kind} ${number} of ${target}" VERBATIM)
    string(APPEND script "${number} ${kind} \"${output}\"\n")
    list(APPEND pictures ${output})
  endwhile()
  # Written only when it changes, so an unchanged script does not rebuild the program.
  file(CONFIGURE OUTPUT ${folder}/${target}.rc CONTENT "${script}" @ONLY)
  target_sources(${target} PRIVATE ${folder}/${target}.rc)
  set_source_files_properties(${folder}/${target}.rc PROPERTIES OBJECT_DEPENDS "${pictures}")
endfunction()
