# CPack: the packages of Quorvel. On Linux a .deb whose dependencies dpkg-shlibdeps reads from
# the installed programs; on Windows quorvel-VERSION-windows-x64.zip and an NSIS installer.
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "server of a nanoréseau for station emulators")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvel plays the central server of a nanoréseau for up to 31 station emulators on the
same machine: it boots their applications, serves their files on two host directories that
stand for the server's floppies A: and B:, lists catalogues, loads records, prints and tells
the date. The package holds the window quorvel, the terminal server quorvel-console, and the
tools quorvel-station, quorvel-disk and quorvel-soak.")
set(CPACK_PACKAGE_CONTACT "Quorvel maintainers <quorvel@localhost>")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
# Programs without their debugging sections.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Quorvel)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build.*/" "/demo/")

if(UNIX AND NOT APPLE)
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION misc)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # libc, libstdc++ and Qt, read from the programs themselves.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "systemd")
elseif(WIN32)
    # CPack's own ZIP and NSIS generators, so that the zip and the installer carry exactly what
    # the install rules list (cmake/WindowsInstall.cmake) and the installer needs no script of
    # ours: it installs into Program Files, adds a Start-menu entry for the window and registers
    # its uninstaller in Add/Remove programs. makensis runs on the build machine.
    set(CPACK_GENERATOR "ZIP;NSIS")
    set(CPACK_PACKAGE_FILE_NAME quorvel-${PROJECT_VERSION}-windows-x64)
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Quorvel)
    set(CPACK_NSIS_PACKAGE_NAME Quorvel)
    set(CPACK_NSIS_DISPLAY_NAME "Quorvel ${PROJECT_VERSION}")
    # The Start-menu entry opens the window (the console where the window is not built).
    set(quorvel_start_program quorvel-console.exe)
    if(TARGET quorvel)
        set(quorvel_start_program quorvel.exe)
    endif()
    # The entry starts the program in Documents\Quorvel (the public one when installed for all
    # users), created by the installer and kept by the uninstaller: a start directory holds the
    # mailboxes and quorvel.ini, and Program Files is not writable. Four backslashes: CPack
    # reads these texts twice before NSIS sees one.
    set(quorvel_start_directory "$DOCUMENTS\\\\Quorvel")
    set(quorvel_menu_link "$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Quorvel.lnk")
    set(CPACK_NSIS_CREATE_ICONS_EXTRA
        "  CreateDirectory '${quorvel_start_directory}'
  SetOutPath '${quorvel_start_directory}'
  CreateShortCut '${quorvel_menu_link}' '$INSTDIR\\\\${quorvel_start_program}'
  SetOutPath '$INSTDIR'")
    set(CPACK_NSIS_DELETE_ICONS_EXTRA "  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Quorvel.lnk'")
    set(CPACK_NSIS_INSTALLED_ICON_NAME ${quorvel_start_program})
    set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)  # the texts are in licenses/, none binds the user
    set(CPACK_NSIS_MODIFY_PATH OFF)
    # A 64-bit installer for 64-bit programs: its registry entries land in the 64-bit view.
    set(CPACK_NSIS_DEFINES "Target amd64-unicode")
endif()

include(CPack)
