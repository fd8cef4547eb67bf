# Dependencies of a cross-build, where the build machine's own packages (built for Linux) cannot
# be linked: CLI11 from its headers alone (GoogleTest is built from its sources, see
# QUORVEL_GTEST_SOURCE_DIR in tests/), and GoogleTest executables run whole under the emulator.

# CLI11::CLI11 from the directory that holds CLI/CLI.hpp, without the rest of that directory
# (the build machine's /usr/include must not reach a cross-compiler).
function(quorvel_cross_cli11)
    set(QUORVEL_CLI11_INCLUDE_DIR /usr/include CACHE PATH "Directory holding CLI/CLI.hpp")
    if(NOT EXISTS ${QUORVEL_CLI11_INCLUDE_DIR}/CLI/CLI.hpp)
        return()
    endif()
    set(only_cli11 ${CMAKE_BINARY_DIR}/cli11-include)
    file(MAKE_DIRECTORY ${only_cli11})
    file(CREATE_LINK ${QUORVEL_CLI11_INCLUDE_DIR}/CLI ${only_cli11}/CLI SYMBOLIC)
    add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
    target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${only_cli11})
    set(CLI11_FOUND TRUE PARENT_SCOPE)
endfunction()

# A GoogleTest executable as ctest cases. Natively, one case per test; in a cross-build the
# executable runs whole under the emulator (one Wine start per executable, not per test).
function(quorvel_add_gtest target)
    cmake_parse_arguments(arg "" "" "LABELS" ${ARGN})
    if(CMAKE_CROSSCOMPILING)
        add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
        if(arg_LABELS)
            set_tests_properties(${target} PROPERTIES LABELS "${arg_LABELS}")
        endif()
    elseif(arg_LABELS)
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${arg_LABELS})
    else()
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
    endif()
endfunction()
