# The Debian package kv5300-tools, built by `cpack -G DEB` (scripts/package). Its dependencies come
# from dpkg-shlibdeps; the package's own library gets a shlibs file and the ldconfig trigger.
# scripts/package configures the build for /usr, so the paths that the build writes into the manual
# pages are the package's.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KV5300_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KV5300 tools developers")
set(CPACK_PACKAGE_CONTACT ${KV5300_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tools for KV5300 validation and journal receipt printers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Configuration and flash programming tools for the KV5300 family of validation\n"
    "and journal receipt printers:\n"
    " - kv5300_config_app, a window that reads and writes the printer's feature\n"
    "   registers;\n"
    " - kv5300_isp, a window that programs Intel HEX files into the printer's flash\n"
    "   and converts logos;\n"
    " - kv5300, the same operations on the command line, for scripts and production\n"
    "   lines;\n"
    " - libkv5300isp, the in-system programming library, with its header and\n"
    "   pkg-config file;\n"
    " - simulators of the printer and of its bootloader, and sample files.\n"
    "A udev rule lets the logged-in user reach the USB printer and USB serial\n"
    "adapters without root.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# kv5300 records init-db, push and --from reach PostgreSQL through its ODBC driver.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-postgresql")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The ldconfig trigger in place of the ldconfig calls CPack would write into postinst and postrm;
# those apply and forget the udev rule.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/debian/triggers ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst
    ${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
