# What `cmake --install` puts in place (GNUInstallDirs): the programs, their man pages, the
# window's desktop entry and icon, the README, the licence (LICENSE, and the Debian copyright
# file that names the third-party texts too), the third-party licence texts and an example
# systemd unit. On Windows, one folder: the programs, the README, LICENSE.txt and licenses/
# (cmake/WindowsInstall.cmake).
include(GNUInstallDirs)

if(WIN32)
    include(cmake/WindowsInstall.cmake)
    return()
endif()

set(quorvel_programs quorvel quorvel-console quorvel-station quorvel-disk quorvel-soak)
foreach(program IN LISTS quorvel_programs)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

# Man pages from each program's --help and --version, with the name line and the sections of
# packaging/man/PROGRAM.h2m added. They need help2man and a program that runs on this host.
find_program(QUORVEL_HELP2MAN help2man)
find_program(QUORVEL_GZIP gzip)
set(quorvel_man_dir ${CMAKE_BINARY_DIR}/man)
set(quorvel_man_pages "")
set(quorvel_compressed_man_pages "")
if(QUORVEL_HELP2MAN AND QUORVEL_GZIP AND NOT CMAKE_CROSSCOMPILING)
    foreach(program IN LISTS quorvel_programs)
        if(NOT TARGET ${program})
            continue()
        endif()
        set(page ${quorvel_man_dir}/${program}.1)
        set(include_file ${PROJECT_SOURCE_DIR}/packaging/man/${program}.h2m)
        add_custom_command(
            OUTPUT ${page} ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${quorvel_man_dir}
            COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
                    ${QUORVEL_HELP2MAN} --no-info --section=1 --locale=C.UTF-8
                    --include=${include_file}
                    --output=${page} $<TARGET_FILE:${program}>
            COMMAND ${QUORVEL_GZIP} -9 -n -k -f ${page}
            DEPENDS ${program} ${include_file}
            COMMENT "Man page of ${program}"
            VERBATIM)
        list(APPEND quorvel_man_pages ${page})
        list(APPEND quorvel_compressed_man_pages ${page}.gz)
    endforeach()
    add_custom_target(quorvel_man_pages ALL DEPENDS ${quorvel_man_pages})
    install(FILES ${quorvel_compressed_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man or gzip not found: no man pages")
endif()

if(TARGET quorvel)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/quorvel.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/quorvel.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/getting-started.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/LICENSES/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses)
# share/doc/quorvel/copyright is where a Debian system looks for a package's licences.
include(cmake/Copyright.cmake)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${quorvel_copyright_file}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET quorvel-console)
    # Made at install time: the unit names the program where this install puts it (a package
    # installs under /usr whatever CMAKE_INSTALL_PREFIX was at configure time).
    set(unit ${CMAKE_BINARY_DIR}/packaging/quorvel-console.service)
    install(CODE "
        set(QUORVEL_CONSOLE_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorvel-console\")
        configure_file(\"${PROJECT_SOURCE_DIR}/packaging/quorvel-console.service.in\" \"${unit}\" @ONLY)")
    install(FILES ${unit} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()
