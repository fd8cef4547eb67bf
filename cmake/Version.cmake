# quorvel_version: the project's version as a header, <quorvel_version.hpp>, for every program.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.hpp.in
               ${CMAKE_BINARY_DIR}/generated/quorvel_version.hpp @ONLY)
add_library(quorvel_version INTERFACE)
target_include_directories(quorvel_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
