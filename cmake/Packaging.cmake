# CPack: the packages of Quorvel. On Linux a .deb whose dependencies dpkg-shlibdeps reads from
# the installed programs. Other generators (a Windows zip or installer) add their settings here.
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
endif()

include(CPack)
