/*
 * Registers the import and export subcommands and carries each one's parsed options into the image
 * library. add_image_commands binds each subcommand's options into an argument struct held by a
 * shared_ptr, and the CLI11 callback captures that pointer, so the values are read only after
 * parsing has filled them. run_import either lists one side of an image or copies its files into a
 * directory and prints the names written. run_export maps the option text onto ExportOptions, then
 * either fails on the first file with no floppy form (--strict) or writes what fits and reports
 * the rest on standard error. Library errors become failure ToolErrors, and option conflicts
 * become bad_usage ones.
 */
#include "image_commands.hpp"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "host/host_path.hpp"
#include "image/disk_export.hpp"
#include "image/disk_import.hpp"
#include "lib/tool_error.hpp"
#include "text/station_text.hpp"

namespace quorvel::tools {

namespace {

// Import option values as CLI11 stores them; density stays empty unless --density is given, and
// density_of then yields no density.
struct ImportArguments {
    std::string image;
    std::string directory;
    int side = 0;
    std::string density;
    bool list = false;
    bool force = false;
};

// Export defaults are 80 tracks at double density; a format left empty leaves options.format as
// ExportOptions sets it.
struct ExportArguments {
    std::string directory;
    std::string image;
    std::string format;
    int tracks = 80;
    std::string density = "dd";
    bool force = false;
    bool strict = false;
};

// Any text other than sd or dd yields nullopt; import passes that on as no density, and export
// replaces it with dual.
std::optional<image::Density> density_of(const std::string& text) {
    if (text == "sd") {
        return image::Density::single;
    }
    if (text == "dd") {
        return image::Density::dual;
    }
    return std::nullopt;
}

// One-letter tag for a file's type byte in the listing; any value past 3 shows as ?.
const char* type_name(std::uint8_t type) {
    switch (type) {
        case 0:
            return "B";
        case 1:
            return "D";
        case 2:
            return "M";
        case 3:
            return "A";
        default:
            return "?";
    }
}

// Tag for the flag byte: 0x00 shows as B, 0xFF as A, and every other value as ?.
const char* flag_name(std::uint8_t flag) {
    switch (flag) {
        case 0x00:
            return "B";
        case 0xFF:
            return "A";
        default:
            return "?";
    }
}

// One line a file: name (as the EventLog shows a station's names, so that no byte of an image
// drives the terminal or starts a line), type, flag, size in bytes, date dd/mm/yy.
void print_listing(const image::ImageSide& side) {
    std::printf("%-12s %-6s %-6s %8s  %s\n", "NAME", "TYPE", "FLAG", "SIZE", "DATE");
    for (const image::ThomsonFile& file : side.files) {
        // Sixteen bytes hold the widest text: at most three digits for a uint8_t or two hex
        // digits, a space, a letter and the terminator.
        char type[16];
        char flag[16];
        std::snprintf(type, sizeof type, "%u %s", unsigned{file.type}, type_name(file.type));
        std::snprintf(flag, sizeof flag, "%02X %s", unsigned{file.flag}, flag_name(file.flag));
        // The date bytes print in stored order, each zero-padded, so bytes 5, 3, 89 show as
        // 05/03/89.
        std::printf("%-12s %-6s %-6s %8zu  %02u/%02u/%02u\n",
                    station_text(file.host_name()).c_str(), type, flag, file.data.size(),
                    unsigned{file.date[0]}, unsigned{file.date[1]}, unsigned{file.date[2]});
    }
}

void run_import(const ImportArguments& arguments) {
    image::ImportOptions options;
    options.read.side = arguments.side;
    options.read.density = density_of(arguments.density);
    options.force = arguments.force;
    // With --list, only the chosen side is read and printed, so DIR is not needed.
    if (arguments.list) {
        auto side = image::read_image_file(host_path(arguments.image), options.read);
        if (!side) {
            throw failure(side.error().message);
        }
        print_listing(side.value());
        return;
    }
    // DIR is checked here rather than marked required in CLI11, because --list makes it optional.
    if (arguments.directory.empty()) {
        throw bad_usage("import: DIR is required unless --list is given");
    }
    auto imported =
        image::import_image(host_path(arguments.image), host_path(arguments.directory), options);
    if (!imported) {
        throw failure(imported.error().message);
    }
    // Imported names come from the image, so they pass through station_text like the listing
    // before reaching the terminal.
    for (const std::string& name : imported.value()) {
        std::cout << station_text(name) << '\n';
    }
}

void run_export(const ExportArguments& arguments) {
    image::ExportOptions options;
    // Only fd, sap or the empty string pass the option check, so the empty string is the only case
    // that leaves the format as set by ExportOptions.
    if (arguments.format == "fd") {
        options.format = image::ImageFormat::fd;
    } else if (arguments.format == "sap") {
        options.format = image::ImageFormat::sap;
    }
    options.tracks = arguments.tracks;
    options.density = density_of(arguments.density).value_or(image::Density::dual);
    options.force = arguments.force;
    // Each CLI11 check sees only its own option, so this combination is refused here before any
    // file is touched; 40 tracks pass with either density.
    if (options.tracks == 80 && options.density == image::Density::single) {
        throw bad_usage("export: 80 tracks exist in double density only");
    }
    // --strict: export_image stops at the first file with no floppy form, and the error ends the
    // command.
    if (arguments.strict) {
        auto exported = image::export_image(host_path(arguments.directory),
                                            host_path(arguments.image), options);
        if (!exported) {
            throw failure(exported.error().message);
        }
        for (const std::string& name : exported.value()) {
            std::cout << name << '\n';
        }
        return;
    }
    // export_what_fits returns the names written and a LeftOut, with path and reason, for each
    // file skipped; skipped files go to standard error so that standard output holds only written
    // names.
    auto exported = image::export_what_fits(host_path(arguments.directory),
                                            host_path(arguments.image), options);
    if (!exported) {
        throw failure(exported.error().message);
    }
    for (const std::string& name : exported.value().written) {
        std::cout << name << '\n';
    }
    for (const image::LeftOut& file : exported.value().left_out) {
        std::cerr << "left out " << file.path << ": " << file.reason << '\n';
    }
}

}  // namespace

// The argument structs live in shared_ptrs captured by the callbacks, because CLI11 writes into
// them while parsing and the callbacks read them after this function has returned.
void add_image_commands(CLI::App& app) {
    auto import_arguments = std::make_shared<ImportArguments>();
    CLI::App* import_command = app.add_subcommand(
        "import", "Copy every file of a Thomson floppy image (.fd or .sap) into a unit directory");
    import_command->add_option("IMAGE", import_arguments->image, "Floppy image")->required();
    import_command->add_option("DIR", import_arguments->directory,
                               "Unit directory (created if missing); files with no extension are "
                               "named NAME, without a full stop");
    // CLI::Range keeps --side at 0 or 1.
    import_command->add_option("--side", import_arguments->side, "Side of a two-sided .fd image")
        ->check(CLI::Range(0, 1));
    import_command
        ->add_option("--density", import_arguments->density,
                     "Reading of a 163840-byte .fd: dd (40 tracks) or sd (two sides)")
        ->check(CLI::IsMember({"sd", "dd"}));
    import_command->add_flag("--list", import_arguments->list, "Only list the files");
    import_command->add_flag("--force", import_arguments->force, "Overwrite files already in DIR");
    import_command->callback([import_arguments] { run_import(*import_arguments); });

    auto export_arguments = std::make_shared<ExportArguments>();
    CLI::App* export_command = app.add_subcommand(
        "export", "Write the emulated disk files of a unit directory into a new floppy image");
    export_command->add_option("DIR", export_arguments->directory, "Unit directory")->required();
    export_command->add_option("IMAGE", export_arguments->image, "Image to create")->required();
    export_command
        ->add_option("--format", export_arguments->format,
                     "fd or sap (default: from IMAGE's extension, fd otherwise)")
        ->check(CLI::IsMember({"fd", "sap"}));
    // Only 40 or 80 pass; the 80-track single-density pair is refused later in run_export.
    export_command->add_option("--tracks", export_arguments->tracks, "40 or 80 (default 80)")
        ->check(CLI::IsMember({40, 80}));
    export_command->add_option("--density", export_arguments->density, "sd or dd (default dd)")
        ->check(CLI::IsMember({"sd", "dd"}));
    export_command->add_flag("--force", export_arguments->force, "Overwrite an existing IMAGE");
    export_command->add_flag(
        "--strict", export_arguments->strict,
        "Fail (exit status 1, no image) on the first file with no floppy form; "
        "without it such files (NR3.DAT, record files, names over 8 + 3) are "
        "left out and listed on standard error");
    export_command->callback([export_arguments] { run_export(*export_arguments); });
}  // namespace quorvel::tools

}  // namespace quorvel::tools
