// info, wrap and unwrap: emulated disk files and their headers.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "disk_commands.hpp"
#include "host/host_path.hpp"
#include "lib/byte_files.hpp"
#include "lib/disk_file.hpp"
#include "lib/names.hpp"
#include "lib/record_file.hpp"
#include "lib/tool_error.hpp"
#include "text/station_text.hpp"

namespace quorvel::tools {

namespace {

// A path as info prints it: a control byte of a file's name neither starts a line nor drives
// the terminal.
std::string shown_path(const std::string& path) {
    return host_text(path);
}

// A disk file a station is to find: its host name is NAME.EXT, at most 8 + 3 characters.
void check_disk_file_name(const std::string& path) {
    // Only the last path component is checked, with "A:" put in front so parse_disk_name judges it
    // as a station would. For example, out/DEMO.BIN passes, while readme.text fails because its
    // extension has 4 characters.
    const std::string name = path_text(host_path(path).filename());
    try {
        parse_disk_name("A:" + name);
    } catch (const ToolError&) {
        throw bad_usage("'" + path + "': a disk file is named NAME.EXT as a station sees it, " +
                        "1 to 8 characters, a full stop and 0 to 3 (here '" + name + "')");
    }
}

// Lets wrap replace an existing file: with --force, or when the user says so at a terminal.
void confirm_overwrite(const std::string& path, bool force, bool may_ask) {
    std::error_code error;
    // The error_code overload makes a failed status count as no file instead of throwing, so a
    // missing or non-regular OUT needs no confirmation.
    if (force || !std::filesystem::is_regular_file(host_path(path), error)) {
        return;
    }
    // Asks only when both standard input and standard error are terminals. wrap passes may_ask
    // false when IN is "-", since the answer would be read from the data stream.
    if (may_ask && ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO)) {
        std::fprintf(stderr, "quorvel-disk: replace %s? [y/N] ", path.c_str());
        std::string answer;
        std::getline(std::cin, answer);
        // Any other answer, including an empty line, refuses.
        if (answer == "y" || answer == "Y" || answer == "yes") {
            return;
        }
    }
    throw failure(path + ": exists, not replaced (--force replaces it)");
}

void print_info(const std::string& path) {
    // The header and a record file's work image: all that info shows, whatever the file's size.
    const FileStart file = read_file_start(host_path(path), record_layout::max_file_size);
    const std::string shown = shown_path(path);
    // The magic is checked before the header is parsed, so a host file gets this message rather
    // than a header error.
    if (!has_disk_file_magic(file.bytes)) {
        throw failure(shown + ": not an emulated disk file (it does not start with *NRUSTL*, " +
                      "the header quorvel-disk wrap and the server write)");
    }
    const HeaderFields fields = read_header(file.bytes, shown);
    std::printf("%s\n", shown.c_str());
    std::printf("  magic         %s\n", fields.magic.c_str());
    std::printf("  nature        %u\n", unsigned{fields.nature});
    std::printf("  type          %u%s\n", unsigned{fields.type},
                fields.type == record_file_type ? " (record file)" : "");
    std::printf("  mode          %u\n", unsigned{fields.mode});
    std::printf("  end position  %u\n", fields.end_position);
    // Negative when the end position is below the header size.
    if (fields.data_length() < 0) {
        // A station reading it finds no data: the end position falls inside the header.
        std::printf("  data length   none (end position inside the 128-byte header)\n");
    } else {
        std::printf("  data length   %lld\n", static_cast<long long>(fields.data_length()));
    }
    // The expected size is at least the header. For example, an end position of 100 gives 128; a
    // file of 200 bytes then gets a note of 72 bytes after the header.
    const std::uint64_t end = std::max<std::uint64_t>(fields.end_position, header::size);
    if (file.size < end) {
        std::printf("  warning       the file holds %llu bytes, %llu fewer than its end position\n",
                    static_cast<unsigned long long>(file.size),
                    static_cast<unsigned long long>(end - file.size));
    } else if (file.size > end) {
        std::printf("  note          %llu bytes after the %s are not data\n",
                    static_cast<unsigned long long>(file.size - end),
                    fields.data_length() < 0 ? "header" : "end position");
    }
    // The record table is read only for the record file type.
    if (fields.type != record_file_type) {
        return;
    }
    const auto records = list_records(file.bytes, shown);
    std::printf("  records       %zu\n", records.size());
    for (const RecordSummary& record : records) {
        // An entry without a problem shows its size; one with a problem shows only its number,
        // first block and the problem.
        if (record.problem.empty()) {
            std::printf("    entry %3u: record %5u, first block %3u, %3u blocks, %6u bytes\n",
                        record.entry, unsigned{record.number}, unsigned{record.first_block},
                        record.blocks, record.bytes);
        } else {
            std::printf("    entry %3u: record %5u, first block %3u: %s\n", record.entry,
                        unsigned{record.number}, unsigned{record.first_block},
                        record.problem.c_str());
        }
    }
}

}  // namespace

void register_disk_file_commands(CLI::App& app) {
    {
        auto* command = app.add_subcommand(
            "info", "Show the header of disk files, and the records of a record file");
        auto files = std::make_shared<std::vector<std::string>>();
        command->add_option("FILE", *files, "emulated disk files")->required();
        command->callback([files] {
            // Each file is tried on its own, so one bad file does not stop the rest.
            bool failed = false;
            for (const std::string& path : *files) {
                try {
                    print_info(path);
                } catch (const ToolError& error) {
                    // Flushing stdout first keeps the error in place among the listings when both
                    // streams go to one place.
                    std::fflush(stdout);
                    std::fprintf(stderr, "quorvel-disk: %s\n", host_text(error.what()).c_str());
                    failed = true;
                }
            }
            if (failed) {
                // The messages are already printed, so this only sets the exit status.
                throw ToolError(exit_status::failed, "");
            }
        });
    }
    {
        auto* command = app.add_subcommand(
            "wrap", "Make an emulated disk file of a host file: a header, then its bytes");
        auto input = std::make_shared<std::string>();
        auto output = std::make_shared<std::string>();
        auto type = std::make_shared<int>(0);
        auto mode = std::make_shared<int>(0);
        auto nature = std::make_shared<int>(1);
        auto force = std::make_shared<bool>(false);
        command->add_option("IN", *input, "host file; - for standard input")->required();
        command
            ->add_option("OUT", *output,
                         "disk file to write, named NAME.EXT as a station sees it (at most 8 + 3 "
                         "characters); - for standard output")
            ->required();
        // byte_range keeps the value within 0..255, so the casts to std::uint8_t below lose
        // nothing.
        command->add_option("--type", *type, "type byte (default 0; 5 = record file)")
            ->check(byte_range());
        command->add_option("--mode", *mode, "mode byte (default 0)")->check(byte_range());
        command->add_option("--nature", *nature, "nature byte (default 1)")->check(byte_range());
        command->add_flag("-f,--force", *force, "replace OUT without asking when it exists");
        command->callback([input, output, type, mode, nature, force] {
            // Writing to standard output needs neither a station file name nor an overwrite check.
            if (!is_standard_output(*output)) {
                check_disk_file_name(*output);
                confirm_overwrite(*output, *force, *input != "-");
            }
            const Bytes data =
                read_file_within(host_path(*input), max_data_length, "the most a disk file holds");
            write_output(*output, wrap_disk_file(data, static_cast<std::uint8_t>(*type),
                                                 static_cast<std::uint8_t>(*mode),
                                                 static_cast<std::uint8_t>(*nature)));
        });
    }
    {
        auto* command =
            app.add_subcommand("unwrap", "Write the data that a disk file's header declares");
        auto input = std::make_shared<std::string>();
        auto output = std::make_shared<std::string>();
        command->add_option("IN", *input, "emulated disk file")->required();
        command->add_option("OUT", *output, "host file to write; - for standard output")
            ->required();
        command->callback([input, output] {
            // The header and the data its end position names, never more.
            const FileStart file = read_file_start(host_path(*input), header::max_end_position);
            write_output(*output, declared_data(file.bytes, shown_path(*input)));
        });
    }
}

}  // namespace quorvel::tools
