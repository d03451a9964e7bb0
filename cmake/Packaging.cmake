# The packages: on Windows the installer (cmake/PackagingWindows.cmake), elsewhere two Debian packages from one
# build, made by cpack -G DEB (scripts/package builds them from a stripped Release build). Each install rule
# names its package by component:
#   cli      the package varo: the command line varo with its manual page and bash, zsh and fish completion.
#            It links Qt Core and Network only, so that a server without a desktop gets no window libraries.
#   manager  the package varo-manager: the windows, with menu entry, icon, manual page and AppStream metadata.
# varo-manager depends on varo of the same version: the two are faces of one core that read the same address
# book, the manual page of the windows sends the reader to varo(1) for scripts, and the command line costs the
# desktop little (its libraries are a subset of the windows' ones). The simulator is not installed: it plays
# devices for the tests and demos, and a user with real devices has no use for it.
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/PackagingWindows.cmake)
    return()
endif()
include(GNUInstallDirs)

set(VARO_PACKAGE_MAINTAINER "Varo developers <varo@example.org>"
    CACHE STRING "Maintainer field of the Debian packages: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VARO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# One package per component. CPACK_COMPONENTS_ALL stays unset on purpose: a file installed without a
# component would make a third package, varo-unspecified, which scripts/package refuses.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VARO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The versions of the libraries the programs link, found by dpkg-shlibdeps (from dpkg-dev) in the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME varo)
# The completion for bash works only with bash-completion, which Debian does not install by default.
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_MANAGER_PACKAGE_NAME varo-manager)
set(CPACK_COMPONENT_MANAGER_DEPENDS cli)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

# The first line is the package's synopsis; cpack indents the others by one space, and lintian wants them
# within 80 columns. (CPACK_PACKAGE_DESCRIPTION_SUMMARY stays unset, or cpack would put that one synopsis
# before both descriptions.)
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "configure and test serial-to-Ethernet device servers from the command line
Finds serial-to-Ethernet device servers on the local network or in an
address book, reads and writes their settings, changes their password and
IP address and drives every command of their protocol, for scripts and for
many devices at once. The package holds the command line varo with its
manual page and its bash, zsh and fish completion. It needs no desktop:
only the core and network libraries of Qt.")
set(CPACK_DEBIAN_MANAGER_DESCRIPTION
    "configure and test serial-to-Ethernet device servers in windows
Finds serial-to-Ethernet device servers on the local network or keeps
them in an address book, reads and writes their settings, changes their
password and IP address and drives every command of their protocol.
The package holds the desktop program varo-manager with its menu entry;
the command line varo comes with it in the package varo.")

# Debian wants the copyright file and a compressed changelog in each package's own documentation folder.
set(varo_changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${varo_changelog_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${varo_changelog_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
    COMMENT "Compressing the package changelog")
add_custom_target(varo_changelog ALL DEPENDS ${varo_changelog_gz})
# Each package holds the program of its name. cpack strips it (CPACK_STRIP_FILES) with a plain strip, which
# leaves the compilers' version notes in the section .comment; Debian's own packages drop it, and so do these.
foreach(component_package IN ITEMS "cli|varo" "manager|varo-manager")
    string(REPLACE "|" ";" parts "${component_package}")
    list(GET parts 0 component)
    list(GET parts 1 package)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${varo_changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${package}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()"
        COMPONENT ${component})
endforeach()

include(CPack)
