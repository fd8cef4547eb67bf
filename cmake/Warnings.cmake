# Warnings every target of ours is built with.
add_library(quorvel_warnings INTERFACE)
if(MSVC)
    target_compile_options(quorvel_warnings INTERFACE /W4 /permissive- /utf-8)
else()
    target_compile_options(quorvel_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
        -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        # g++ 12 reports memcpy "out of bounds" inside std::vector and std::copy of small
        # buffers once optimised (GCC bugs 107852, 105545): false positives in the standard
        # library, not in our code. Unoptimised builds keep these warnings.
        set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
        target_compile_options(quorvel_warnings INTERFACE
            "$<${optimised}:-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread;-Wno-restrict>")
    endif()
    if(QUORVEL_WERROR)
        target_compile_options(quorvel_warnings INTERFACE -Werror)
    endif()
endif()
