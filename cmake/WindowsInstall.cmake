# The Windows install, one folder as the zip and the installer carry it: the four programs, the
# README, Quorvel's licence (LICENSE.txt, which Notepad opens) and, in licenses/, the licence texts of what the programs link statically (the GCC
# runtime under its runtime library exception, the mingw-w64 runtime with winpthreads, CLI11,
# and with the web console libmicrohttpd and nlohmann-json). The GCC and mingw-w64 texts come
# from the cross-compiler's own packages on the build machine, nlohmann-json's from its package,
# libmicrohttpd's from the Debian source package it was built from (built without HTTPS, it may
# be taken under the eCos licence, which allows static linking; its COPYING says so).
foreach(program quorvel quorvel-console quorvel-station quorvel-disk)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION .)
    endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/getting-started.md
        DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/LICENSES/ DESTINATION licenses)

set(QUORVEL_GCC_RUNTIME_LICENSE /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
    CACHE FILEPATH "Licence text of the GCC runtime linked into the Windows programs")
set(QUORVEL_MINGW_LICENSE /usr/share/doc/mingw-w64-x86-64-dev/copyright
    CACHE FILEPATH "Licence text of the mingw-w64 runtime and winpthreads")
foreach(pair "QUORVEL_GCC_RUNTIME_LICENSE;GCC-runtime.txt" "QUORVEL_MINGW_LICENSE;mingw-w64.txt")
    list(GET pair 0 variable)
    list(GET pair 1 name)
    if(EXISTS ${${variable}})
        install(FILES ${${variable}} DESTINATION licenses RENAME ${name})
    else()
        message(WARNING "${variable} (${${variable}}) not found: the Windows packages lack it")
    endif()
endforeach()

if(TARGET quorvel_web)
    foreach(pair "${QUORVEL_MICROHTTPD_PREFIX}/share/COPYING;libmicrohttpd.txt"
                 "${QUORVEL_MICROHTTPD_PREFIX}/share/copyright;libmicrohttpd-copyright.txt"
                 "${QUORVEL_JSON_INCLUDE_DIR}/../share/doc/nlohmann-json3-dev/copyright;nlohmann-json.txt")
        list(GET pair 0 text)
        list(GET pair 1 name)
        if(EXISTS ${text})
            install(FILES ${text} DESTINATION licenses RENAME ${name})
        else()
            message(WARNING "${text} not found: the Windows packages lack ${name}")
        endif()
    endforeach()
endif()
