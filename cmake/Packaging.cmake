# The packages: on Windows the installer (cmake/PackagingWindows.cmake), elsewhere the Debian package varo,
# made by cpack -G DEB (scripts/package builds it from a stripped Release build). It holds what the install
# rules put under the prefix: varo-manager, varo with its manual page and shell completion, the menu entry,
# the icon and the AppStream metadata. The simulator is not installed: it plays devices for the tests and
# demos, and a user with real devices has no use for it.
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/PackagingWindows.cmake)
    return()
endif()
include(GNUInstallDirs)

set(VARO_PACKAGE_MAINTAINER "Varo developers <varo@example.org>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VARO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VARO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The versions of the libraries the programs link, found by dpkg-shlibdeps (from dpkg-dev) in the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure and test serial-to-Ethernet device servers")
# cpack puts the summary first and indents these lines by one space; lintian wants them within 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Finds serial-to-Ethernet device servers on the local network or keeps
them in an address book, reads and writes their settings, changes their
password and IP address and drives every command of their protocol.
The package holds the desktop program varo-manager and the command line
varo, which does the same for scripts and for many devices at once.")

# Debian wants the copyright file and a compressed changelog in the package's own documentation folder.
set(varo_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/varo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${varo_doc_dir})
set(varo_changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${varo_changelog_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${varo_changelog_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
    COMMENT "Compressing the package changelog")
add_custom_target(varo_changelog ALL DEPENDS ${varo_changelog_gz})
install(FILES ${varo_changelog_gz} DESTINATION ${varo_doc_dir})

include(CPack)
