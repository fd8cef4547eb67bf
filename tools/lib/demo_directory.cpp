/*
 * Builds the files of a first-run start directory in memory and writes the missing ones to disk.
 * demo_files makes NR3.DAT from an ApplicationFile that ties demo_signature to A:DEMO.BIN, wraps
 * the boot data and a text in disk-file headers, and builds a record file of three records.
 * make_demo_directory creates a/ and b/, then writes only the demo files that find_host_file does
 * not find, so a second run changes nothing.
 */
#include "demo_directory.hpp"

#include <system_error>

#include "application_file.hpp"
#include "disk_file.hpp"
#include "host/host_path.hpp"
#include "host/name_lookup.hpp"
#include "record_file.hpp"
#include "tool_error.hpp"

namespace quorvel::tools {

namespace {

Bytes text_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The boot file's data: a recognisable line, then every byte value once.
Bytes boot_program() {
    // 24 bytes of text, then 256 byte values: 280 bytes of data. Once wrapped below, the file's
    // end position is 128 + 280 = 408.
    Bytes data = text_bytes("QUORVEL DEMO BOOT FILE\r\n");
    for (int value = 0; value < 256; ++value) {
        data.push_back(static_cast<std::uint8_t>(value));
    }
    return data;
}

Bytes sample_records() {
    std::string long_text;
    for (int line = 1; line <= 20; ++line) {
        long_text += "Fiche 3, ligne " + std::to_string(line) + " : texte de demonstration.\r\n";
    }
    return build_record_file({
        {1, text_bytes("Fiche 1 : Dupont, Jean, classe de CM2\r\n")},
        {2, text_bytes("Fiche 2 : Martin, Claire, classe de CM1\r\n")},
        {3, text_bytes(long_text)},  // more than one block
    });
}

}  // namespace

std::vector<DemoFile> demo_files() {
    ApplicationFile applications;
    applications.add(parse_signature(demo_signature), parse_disk_name("A:DEMO.BIN"));
    return {
        {"a/NR3.DAT", applications.serialise()},
        {"a/DEMO.BIN", wrap_disk_file(boot_program(), 0, 0)},
        {"a/LISEZMOI.TXT",
         wrap_disk_file(text_bytes("Bienvenue sur le nanoreseau.\r\n"
                                   "Ce fichier est sur la disquette A: (systeme).\r\n"),
                        0, 0)},
        {"a/FICHES.DAT", sample_records()},
    };
}

std::vector<std::string> make_demo_directory(const std::filesystem::path& start_directory) {
    std::error_code error;
    for (const char* unit : {"a", "b"}) {
        // create_directories reports no error for a directory that already exists, so a rerun gets
        // past here. b/ stays empty because no demo file lies under it.
        std::filesystem::create_directories(start_directory / unit, error);
        if (error) {
            throw failure(path_text(start_directory / unit) + ": cannot be created (" +
                          error.message() + ")");
        }
    }
    std::vector<std::string> lines;
    for (const DemoFile& file : demo_files()) {
        const std::filesystem::path path = start_directory / file.relative_path;
        // The server finds names whatever their letter case: "nr3.dat" stands for NR3.DAT.
        const auto existing =
            find_host_file(path_text(path.parent_path() / ""), path_text(path.filename()));
        if (existing) {
            lines.push_back("kept " + *existing + " (exists)");
            continue;
        }
        // Reached only when no file of that name exists, so a file already there is never
        // overwritten.
        write_file_atomically(path, file.bytes);
        lines.push_back("created " + path_text(path));
    }
    return lines;
}

}  // namespace quorvel::tools
