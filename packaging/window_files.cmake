# The windows' desktop entries and icons: the SVG as the scalable hicolor icon, and PNGs rendered from
# it at build time for the fixed sizes that menus and task bars ask for.
set(KV5300_ICON_SIZES 16 22 24 32 48 64 128 256)
set(icon_svg_kv5300_config_app ${PROJECT_SOURCE_DIR}/configurator/window/icons/kv5300_config_app.svg)
set(icon_svg_kv5300_isp ${PROJECT_SOURCE_DIR}/flash_tool/window/icons/kv5300_isp.svg)

set(rendered "")
foreach(window ${KV5300_WINDOWS})
  install(FILES ${window}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  set(svg ${icon_svg_${window}})
  if(NOT EXISTS ${svg})
    continue()
  endif()
  find_program(RSVG_CONVERT rsvg-convert)
  if(NOT RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert (Debian package librsvg2-bin) is needed to render the icons; scripts/deps installs it")
  endif()
  install(FILES ${svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size ${KV5300_ICON_SIZES})
    set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/${window}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${svg}
      DEPENDS ${svg} VERBATIM)
    list(APPEND rendered ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endforeach()
add_custom_target(kv5300_icons ALL DEPENDS ${rendered})
