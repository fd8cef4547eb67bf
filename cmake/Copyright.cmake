# packaging/copyright.in made into the Debian copyright file (machine-readable format) from the
# texts themselves: LICENSE for Quorvel, LICENSES/CLI11.txt for the command-line parser the
# tools compile in. Each text is taken as it stands, so that the file never drifts from them.
# Sets quorvel_copyright_file to the file made.

# A text as the body of a copyright-file field: each line indented by one space, an empty line
# written " .".
function(quorvel_copyright_field text variable)
    string(REGEX REPLACE "\n+$" "" text "${text}")
    string(REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n" "\n " text "${text}")
    set(${variable} " ${text}" PARENT_SCOPE)
endfunction()

# LICENSE: "MIT License", "Copyright (c) YEAR HOLDER", then the permission notice.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE quorvel_licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${quorvel_licence}")
set(QUORVEL_COPYRIGHT ${CMAKE_MATCH_1})
string(FIND "${quorvel_licence}" "Permission is hereby granted" permission_at)
string(SUBSTRING "${quorvel_licence}" ${permission_at} -1 expat_text)
quorvel_copyright_field("${expat_text}" QUORVEL_EXPAT_TEXT)

# LICENSES/CLI11.txt: what it is, an empty line, the copyright paragraph, the licence.
file(READ ${PROJECT_SOURCE_DIR}/LICENSES/CLI11.txt cli11_licence)
string(FIND "${cli11_licence}" "\n\n" what_end)
math(EXPR copyright_at "${what_end} + 2")
string(SUBSTRING "${cli11_licence}" ${copyright_at} -1 cli11_rest)
string(FIND "${cli11_rest}" "\n\n" copyright_end)
string(SUBSTRING "${cli11_rest}" 0 ${copyright_end} cli11_copyright)
string(REPLACE "\n" " " cli11_copyright "${cli11_copyright}")
string(REGEX REPLACE "^Copyright \\(c\\) " "" QUORVEL_CLI11_COPYRIGHT "${cli11_copyright}")
math(EXPR text_at "${copyright_end} + 2")
string(SUBSTRING "${cli11_rest}" ${text_at} -1 cli11_text)
quorvel_copyright_field("${cli11_text}" QUORVEL_CLI11_TEXT)
set(QUORVEL_CLI11_PROGRAMS "quorvel-station, quorvel-disk and quorvel-soak")

set(quorvel_copyright_file ${CMAKE_BINARY_DIR}/packaging/copyright)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${quorvel_copyright_file} @ONLY)
