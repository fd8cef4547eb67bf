# Host-specific sources sit beside their POSIX counterparts: name.cpp (POSIX) and
# name_win32.cpp (Windows). This keeps, in the list named by sources_var, the ones of the host
# being built for.
function(quorvel_platform_sources sources_var)
    set(kept)
    foreach(source IN LISTS ${sources_var})
        if(source MATCHES "_win32\\.cpp$")
            if(WIN32)
                list(APPEND kept ${source})
            endif()
            continue()
        endif()
        string(REGEX REPLACE "\\.cpp$" "_win32.cpp" windows_partner "${source}")
        get_filename_component(partner_path ${windows_partner} ABSOLUTE
                               BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        if(WIN32 AND NOT windows_partner STREQUAL source AND EXISTS ${partner_path})
            continue()
        endif()
        list(APPEND kept ${source})
    endforeach()
    set(${sources_var} ${kept} PARENT_SCOPE)
endfunction()
