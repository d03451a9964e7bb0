# The Windows installer varo-<version>-win64.exe, made by cpack -G NSIS (scripts/cross-windows on Debian, the
# hosted Windows job with MSVC). It installs varo-manager.exe and varo.exe into <folder>\bin with what they
# need beside them to start on a machine without Qt or a compiler, a start menu entry for the manager and
# an uninstaller. The simulator stays out, as in the Debian packages.

# The Qt libraries the programs link, and the platform plugin that opens their windows.
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
              $<TARGET_FILE:Qt6::Network>
        DESTINATION bin)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION bin/platforms)
# The native look of Windows 10 and 11; without it Qt falls back to the classic Windows style.
if(TARGET Qt6::QWindowsVistaStylePlugin)
    install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION bin/styles)
endif()

# The compiler's own run-time libraries: MinGW's beside the programs; Microsoft's from its redistributable.
if(MINGW)
    foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                        OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${runtime_path}")
            message(FATAL_ERROR "the compiler does not know where ${runtime} is")
        endif()
        install(FILES ${runtime_path} DESTINATION bin)
    endforeach()
else()
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION bin)
    include(InstallRequiredSystemLibraries)
endif()

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME varo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Varo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Find, configure and test serial-to-Ethernet device servers")
set(CPACK_PACKAGE_FILE_NAME varo-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Varo Manager")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME "Varo Manager ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "Varo Manager")
# The start menu entry "Varo Manager" opens varo-manager.exe; the uninstaller gets one beside it.
set(CPACK_PACKAGE_EXECUTABLES varo-manager "Varo Manager")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY bin)
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\\\varo-manager.exe)
# The installer offers to put bin on the PATH, for varo in scripts (not in a silent install).
set(CPACK_NSIS_MODIFY_PATH ON)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# A 64-bit installer for 64-bit programs: it writes to the 64-bit registry and Program Files without
# redirection, and runs where 32-bit programs cannot (Wine without its 32-bit half). Debian's makensis has
# the amd64 stubs; the Windows download of NSIS has only the 32-bit ones, so there the installer stays 32-bit.
if(CMAKE_HOST_WIN32)
    set(VARO_NSIS_TARGET "" CACHE STRING "NSIS target of the installer (empty: makensis' default)")
else()
    set(VARO_NSIS_TARGET amd64-unicode CACHE STRING "NSIS target of the installer (empty: makensis' default)")
endif()
if(VARO_NSIS_TARGET)
    set(CPACK_NSIS_DEFINES "  Target ${VARO_NSIS_TARGET}")
endif()
set(CPACK_STRIP_FILES ON)
# The install rules name the Debian package of each file (component cli or manager, cmake/Packaging.cmake);
# the installer holds them all in one, with no page to choose among them.
set(CPACK_MONOLITHIC_INSTALL ON)

include(CPack)
