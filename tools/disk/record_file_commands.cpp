// record build and record get: record files (type 5) from host files and back.
#include <charconv>
#include <cstdio>

#include "disk_commands.hpp"
#include "host/host_path.hpp"
#include "lib/byte_files.hpp"
#include "lib/record_file.hpp"
#include "lib/tool_error.hpp"

namespace quorvel::tools {

namespace {

// "NUMBER=FILE"
RecordInput record_argument(const std::string& argument) {
    // The number ends at the '='; with no '=', end is the start of the text, so from_chars sees an
    // empty range and fails.
    const std::size_t equals = argument.find('=');
    unsigned number = 0;
    const char* end = argument.data() + (equals == std::string::npos ? 0 : equals);
    const auto [stop, error] = std::from_chars(argument.data(), end, number);
    // Refused: no '=', nothing before it, a character that is not a digit before it (stop short of
    // end), or a value past 0xFFFF; '7=a.bin' gives record 7, while '7x=a.bin' stops at x and is
    // refused.
    if (equals == std::string::npos || equals == 0 || error != std::errc() || stop != end ||
        number > 0xFFFF) {
        throw bad_usage("'" + argument + "': a record is given as NUMBER=FILE, NUMBER 0..65534");
    }
    // Everything after the first '=' is the host path, read whole and refused when larger than
    // record_layout::max_file_size.
    return {static_cast<std::uint16_t>(number),
            read_file_within(host_path(argument.substr(equals + 1)), record_layout::max_file_size,
                             "the most a record file holds")};
}

}  // namespace

void register_record_file_commands(CLI::App& app) {
    auto* record = app.add_subcommand("record", "Build a record file, or take a record out");
    record->require_subcommand(1);

    auto* build = record->add_subcommand(
        "build", "Build a record file (type 5), one record per host file, in the order given");
    // The option targets are held by shared_ptr so that the callbacks, which run after parsing,
    // still own them once this function has returned.
    auto output = std::make_shared<std::string>();
    auto records = std::make_shared<std::vector<std::string>>();
    auto mode = std::make_shared<int>(0);
    build->add_option("OUT", *output, "record file to write")->required();
    build->add_option("RECORDS", *records, "NUMBER=FILE for each record")->required();
    build->add_option("--mode", *mode, "mode byte of the header (default 0)")->check(byte_range());
    // Every NUMBER=FILE is parsed and read before anything is written, so one bad argument leaves
    // OUT untouched.
    build->callback([output, records, mode] {
        std::vector<RecordInput> inputs;
        for (const std::string& argument : *records) {
            inputs.push_back(record_argument(argument));
        }
        const Bytes file = build_record_file(inputs, static_cast<std::uint8_t>(*mode));
        // OUT is replaced atomically, so an interrupted build leaves the old file whole.
        write_file_atomically(host_path(*output), file);
        std::printf("%s: %zu records, %zu bytes\n", output->c_str(), inputs.size(), file.size());
    });

    auto* get = record->add_subcommand("get", "Write the bytes of one record");
    auto input = std::make_shared<std::string>();
    auto number = std::make_shared<int>(0);
    auto target = std::make_shared<std::string>();
    get->add_option("FILE", *input, "record file")->required();
    // Range(0, 65535) keeps the cast to uint16_t below lossless.
    get->add_option("NUMBER", *number, "record number")->required()->check(CLI::Range(0, 65535));
    get->add_option("-o,--output", *target, "write the record to FILE (default: stdout)");
    get->callback([input, number, target] {
        // The work image a server reads, never more.
        const FileStart file = read_file_start(host_path(*input), record_layout::max_file_size);
        // Only the bytes read within max_file_size reach read_record; the path text is passed for
        // its messages.
        const Bytes data = read_record(file.bytes, static_cast<std::uint16_t>(*number), *input);
        write_output(*target, data);
    });
}

}  // namespace quorvel::tools
