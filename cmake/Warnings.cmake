# Warnings every target of ours is built with.
add_library(quorvel_warnings INTERFACE)
if(MSVC)
    target_compile_options(quorvel_warnings INTERFACE /W4 /permissive- /utf-8)
else()
    target_compile_options(quorvel_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
        -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
    if(QUORVEL_WERROR)
        target_compile_options(quorvel_warnings INTERFACE -Werror)
    endif()
endif()
