# Host-specific sources are chosen by the end of their file name, never by a whole-file #if:
#   name.cpp         the code that is the same on every host (always kept);
#   name_posix.cpp   the POSIX part (kept on every host but Windows);
#   name_linux.cpp   the Linux part, which takes the place of name_posix.cpp on Linux;
#   name_win32.cpp   the Windows part (kept on Windows only).
# A name.cpp with a name_win32.cpp but no name_posix.cpp beside it is the POSIX part itself,
# replaced whole on Windows (the older layout, still accepted).
# This keeps, in the list named by sources_var, the sources of the host being built for.
function(quorvel_platform_sources sources_var)
    set(linux OFF)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        set(linux ON)
    endif()
    set(kept)
    foreach(source IN LISTS ${sources_var})
        if(source MATCHES "_win32\\.cpp$")
            if(WIN32)
                list(APPEND kept ${source})
            endif()
            continue()
        endif()
        if(source MATCHES "_linux\\.cpp$")
            if(linux)
                list(APPEND kept ${source})
            endif()
            continue()
        endif()
        if(source MATCHES "_posix\\.cpp$")
            string(REGEX REPLACE "_posix\\.cpp$" "_linux.cpp" linux_partner "${source}")
            get_filename_component(linux_path ${linux_partner} ABSOLUTE
                                   BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
            if(NOT WIN32 AND NOT (linux AND EXISTS ${linux_path}))
                list(APPEND kept ${source})
            endif()
            continue()
        endif()
        if(WIN32 AND source MATCHES "\\.cpp$")
            string(REGEX REPLACE "\\.cpp$" "_win32.cpp" windows_partner "${source}")
            string(REGEX REPLACE "\\.cpp$" "_posix.cpp" posix_partner "${source}")
            get_filename_component(windows_path ${windows_partner} ABSOLUTE
                                   BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
            get_filename_component(posix_path ${posix_partner} ABSOLUTE
                                   BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
            if(EXISTS ${windows_path} AND NOT EXISTS ${posix_path})
                continue()
            endif()
        endif()
        list(APPEND kept ${source})
    endforeach()
    set(${sources_var} ${kept} PARENT_SCOPE)
endfunction()
