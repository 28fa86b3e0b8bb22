# Win32 resources of a program from the PNG pictures its window shows on Linux: icons and bitmaps are
# converted at build time (icoutils' icotool, ImageMagick's convert) and compiled by windres from a
# resource script written here, so the numbers the templates and the window code use name them.
#
# kv5300_win32_resources(TARGET [ICON NUMBER PNG_PREFIX]... [BITMAP NUMBER PNG]...)
#   ICON    an icon from PNG_PREFIX_16.png, _32.png, _48.png and _256.png (the sizes each window keeps)
#   BITMAP  a bitmap from one PNG, transparent parts on the dialog's face colour
# Relative paths are taken from the calling folder. The script and the pictures go to
# <binary dir>/TARGET_resources/.

# scripts/windows-env installs both (icoutils, imagemagick).
find_program(KV5300_ICOTOOL NAMES icotool REQUIRED)
find_program(KV5300_CONVERT NAMES convert-im6.q16 convert REQUIRED)
enable_language(RC)
# The dialog background behind transparent parts of a bitmap (COLOR_3DFACE of the classic scheme).
set(KV5300_DIALOG_FACE "rgb(240,240,240)")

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
      set(inputs ${picture}_16.png ${picture}_32.png ${picture}_48.png ${picture}_256.png)
      # 32-bit images with alpha; the 256 px one stays PNG inside the icon (--raw), as Windows keeps it.
      set(convert ${KV5300_ICOTOOL} --create --output=${output} ${picture}_16.png ${picture}_32.png
        ${picture}_48.png --raw=${picture}_256.png)
    elseif(kind STREQUAL "BITMAP")
      set(output ${folder}/bitmap_${number}.bmp)
      set(inputs ${picture})
      # A 24-bit bitmap with a BITMAPINFOHEADER (BMP3), transparent parts on the dialog's face colour.
      set(convert ${KV5300_CONVERT} ${picture} -background ${KV5300_DIALOG_FACE} -alpha remove -alpha off
        -type TrueColor BMP3:${output})
    else()
      message(FATAL_ERROR "kv5300_win32_resources(${target}): ${kind} is neither ICON nor BITMAP")
    endif()
    add_custom_command(OUTPUT ${output}
      COMMAND ${convert}
      DEPENDS ${inputs}
      COMMENT "Converting ${kind} ${number} of ${target}" VERBATIM)
    string(APPEND script "${number} ${kind} \"${output}\"\n")
    list(APPEND pictures ${output})
  endwhile()
  # Written only when it changes, so an unchanged script does not rebuild the program.
  file(CONFIGURE OUTPUT ${folder}/${target}.rc CONTENT "${script}" @ONLY)
  target_sources(${target} PRIVATE ${folder}/${target}.rc)
  set_source_files_properties(${folder}/${target}.rc PROPERTIES OBJECT_DEPENDS "${pictures}")
endfunction()
