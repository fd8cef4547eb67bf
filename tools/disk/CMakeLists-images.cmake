# Import and export of Thomson floppy images: the subcommands (shared with quorvel-disk) and a
# small stand-alone front-end used by the tests.
find_package(CLI11 REQUIRED)
add_library(quorvel_image_commands STATIC ${CMAKE_CURRENT_LIST_DIR}/image_commands.cpp)
target_include_directories(quorvel_image_commands PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quorvel_image_commands PUBLIC quorvel_core CLI11::CLI11
                                             PRIVATE quorvel_warnings)
add_executable(quorvel-disk-images ${CMAKE_CURRENT_LIST_DIR}/image_main_for_tests.cpp)
target_link_libraries(quorvel-disk-images PRIVATE quorvel_image_commands quorvel_warnings)
