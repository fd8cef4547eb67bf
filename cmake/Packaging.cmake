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

# The installer script: CPack's own template, with the components page and the sections of
# packaging/windows/quorvel_sections.nsh.in (the demo start directory, PATH) added. Made from
# the template of the CMake that runs, so that it follows its version; without the places it
# expects, the installer is CPack's own, without the two components.
function(quorvel_nsis_template)
    set(cpack_template ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in)
    if(NOT EXISTS ${cpack_template})
        message(WARNING "${cpack_template} not found: the installer has no demo or PATH component")
        return()
    endif()
    set(QUORVEL_DEMO_TOOL "")
    if(TARGET quorvel-disk)
        set(QUORVEL_DEMO_TOOL quorvel-disk.exe)
    endif()
    set(template_dir ${CMAKE_BINARY_DIR}/packaging/nsis)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/quorvel_sections.nsh.in
                   ${template_dir}/quorvel_sections.nsh @ONLY)
    file(READ ${cpack_template} template)
    set(pages_at "@CPACK_NSIS_PAGE_COMPONENTS@")
    set(sections_at "\n;--------------------------------\n; Create custom pages")
    string(FIND "${template}" "${pages_at}" pages_found)
    string(FIND "${template}" "${sections_at}" sections_found)
    if(pages_found EQUAL -1 OR sections_found EQUAL -1)
        message(WARNING "${cpack_template}: not the expected template; the installer has no "
                        "demo or PATH component")
        return()
    endif()
    string(REPLACE "${pages_at}" "!insertmacro MUI_PAGE_COMPONENTS" template "${template}")
    string(REPLACE "${sections_at}"
                   "\n!include \"${template_dir}/quorvel_sections.nsh\"${sections_at}" template
                   "${template}")
    file(WRITE ${template_dir}/NSIS.template.in "${template}")
    set(CPACK_MODULE_PATH ${template_dir} PARENT_SCOPE)
endfunction()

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
    # After the uninstaller has removed Software\Quorvel\Quorvel: the vendor's key, empty now.
    set(CPACK_NSIS_DELETE_ICONS_EXTRA "  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Quorvel.lnk'
  DeleteRegKey /ifempty SHCTX 'Software\\\\${CPACK_PACKAGE_VENDOR}'")
    set(CPACK_NSIS_INSTALLED_ICON_NAME ${quorvel_start_program})
    set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)  # the texts are in licenses/, none binds the user
    # PATH is changed by a component of ours (packaging/windows/quorvel_sections.nsh.in): CPack's
    # own option adds a bin\ folder the programs are not in, and cuts a long PATH.
    set(CPACK_NSIS_MODIFY_PATH OFF)
    quorvel_nsis_template()
    # A 64-bit installer for 64-bit programs: its registry entries land in the 64-bit view.
    set(CPACK_NSIS_DEFINES "Target amd64-unicode")
endif()

include(CPack)
