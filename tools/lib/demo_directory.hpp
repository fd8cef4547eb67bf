// A ready start directory for a first run: a/ with NR3.DAT naming one application, its boot
// file and a few sample files, and an empty b/.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "byte_files.hpp"

namespace quorvel::tools {

inline constexpr const char* demo_signature = "DEMO";

struct DemoFile {
    std::filesystem::path relative_path;  // from the start directory
    Bytes bytes;
};

// The files of the demo directory.
std::vector<DemoFile> demo_files();

// Creates what is missing under start_directory and keeps what exists (files are never
// replaced). Returns one line per file: "created PATH" or "kept PATH (exists)".
std::vector<std::string> make_demo_directory(const std::filesystem::path& start_directory);

}  // namespace quorvel::tools
