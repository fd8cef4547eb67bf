# Every Windows program (.exe) under the given folders carries long_path_aware.manifest: it
# declares the program long-path aware. Called once the folders' targets exist, so that
# apps/ and tools/ need no line of their own; the resource compiler is enabled at the top.
function(quorvel_windows_manifest)
    if(NOT WIN32)
        return()
    endif()
    # RT_MANIFEST (24), resource 1: the manifest of the program itself.
    set(resource ${PROJECT_BINARY_DIR}/generated/long_path_aware.rc)
    file(CONFIGURE OUTPUT ${resource}
         CONTENT "1 24 \"${PROJECT_SOURCE_DIR}/cmake/long_path_aware.manifest\"\n")
    set(folders ${ARGN})
    while(folders)
        list(POP_FRONT folders folder)
        get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${subfolders})
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "EXECUTABLE")
                target_sources(${target} PRIVATE ${resource})
            endif()
        endforeach()
    endwhile()
endfunction()
