# Header-only and source-built dependencies of a cross-build, where the build machine's own
# packages (built for Linux) cannot be linked: GoogleTest from its sources, CLI11 from its
# headers alone.

# GoogleTest built from source with our toolchain; gives GTest::gtest and GTest::gtest_main.
function(quorvel_cross_googletest)
    set(QUORVEL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
    if(NOT EXISTS ${QUORVEL_GTEST_SOURCE_DIR}/CMakeLists.txt)
        message(FATAL_ERROR "GoogleTest sources not found in ${QUORVEL_GTEST_SOURCE_DIR}")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${QUORVEL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()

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
