/*
 * Turns the emulated disk files of a unit directory into one floppy image. export_image and
 * export_what_fits both run export_files, which lists the directory's visible regular files in
 * sorted order, reads each into a floppy file (name, header type and mode, data, date), builds the
 * image and writes it beside its target before renaming it into place. One map of floppy names,
 * shared across the whole run, catches two host files that give the same floppy name. Strict mode
 * fails on the first file with no floppy form; the lenient mode lists it in the report and goes
 * on.
 */
#include "image/disk_export.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <system_error>

#include "image/sap_archive.hpp"
#include "protocol/byte_order.hpp"
#include "protocol/disk_file_layout.hpp"
#include "text/path_text.hpp"

namespace quorvel::image {

namespace fs = std::filesystem;

namespace {

// thomson_file refuses any header type above this, so types 0 to 3 reach the image.
constexpr std::uint8_t highest_floppy_type = 3;
// Largest emulated disk file a side can hold, with room for the header.
constexpr std::uintmax_t max_disk_file_size = 1 << 20;

// Only a to z change; other bytes are left as they are.
char upper_ascii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Refuses space, control bytes, DEL and every byte of 0x80 or above (negative when char is signed,
// at least 0x7F otherwise). It also refuses the full stop, which separates name from extension.
bool is_floppy_name_char(char c) {
    return c > ' ' && c < 0x7F && c != '.';
}

// The file's modification date as day, month and two-digit year; the present moment stands in when
// the time cannot be read, and all zeros when localtime gives nothing.
std::array<std::uint8_t, 3> date_of(const fs::path& path) {
    std::error_code error;
    const auto written = fs::last_write_time(path, error);
    std::time_t when = std::time(nullptr);
    if (!error) {
        // From the file clock to the system clock through the present moment of both: every
        // standard library has the two now(), not all have file_clock::to_sys.
        const auto system_time = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            written - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
        when = std::chrono::system_clock::to_time_t(system_time);
    }
    std::array<std::uint8_t, 3> date{};
    if (const std::tm* local = std::localtime(&when)) {
        // tm_year counts from 1900, so 2024 gives 124 and then 24; tm_mon counts from 0, hence the
        // + 1.
        date = {static_cast<std::uint8_t>(local->tm_mday),
                static_cast<std::uint8_t>(local->tm_mon + 1),
                static_cast<std::uint8_t>(local->tm_year % 100)};
    }
    return date;
}

Status write_new_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    // trunc empties any file already at path.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, so a failure while flushing on close is caught along with one during
    // write.
    if (!out) {
        return Error{path_text(path) + ": cannot write"};
    }
    return Done{};
}

}  // namespace

Result<ThomsonFile> thomson_name(const std::string& host_name) {
    std::string text = host_name;
    // Only one trailing full stop is dropped: "GAME." gives "GAME".
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    // The text splits at the first full stop. "a.b.c" gives name "a" and extension "b.c", which is
    // refused because the extension holds a full stop.
    const auto dot = text.find('.');
    ThomsonFile file;
    file.name = text.substr(0, dot);
    file.extension = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    const bool printable =
        std::all_of(file.name.begin(), file.name.end(), is_floppy_name_char) &&
        std::all_of(file.extension.begin(), file.extension.end(), is_floppy_name_char);
    // ".BAS" has an empty name and is refused. "README" has no full stop and gets an empty
    // extension, which is allowed.
    if (file.name.empty() || !printable || file.name.size() > entry::name_size ||
        file.extension.size() > entry::extension_size) {
        return Error{"name does not fit 8 characters, a full stop and 3 characters"};
    }
    std::transform(file.name.begin(), file.name.end(), file.name.begin(), upper_ascii);
    std::transform(file.extension.begin(), file.extension.end(), file.extension.begin(),
                   upper_ascii);
    return file;
}

Result<ThomsonFile> thomson_file(const std::string& host_name,
                                 std::span<const std::uint8_t> disk_file) {
    // The name is checked before the bytes, so a bad name is the error reported even when the
    // contents are bad too.
    auto named = thomson_name(host_name);
    if (!named) {
        return named.error();
    }
    ThomsonFile file = std::move(named.value());
    if (disk_file.size() < header::size) {
        return Error{"shorter than the 128-byte disk file header"};
    }
    // The end position counts the header. A 300-byte file with end 200 gives 72 data bytes
    // (offsets 128 to 199); the last 100 bytes are not taken.
    const std::uint32_t end = read_le24(disk_file, header::end_position);
    if (end < header::size || end > disk_file.size()) {
        return Error{"header end position " + std::to_string(end) + " outside the file's " +
                     std::to_string(disk_file.size()) + " bytes"};
    }
    file.type = disk_file[header::type];
    file.flag = disk_file[header::mode];
    // Type 5 is refused here, before the general range check, so that its error names it as a
    // record file.
    if (file.type == header::record_file_type) {
        return Error{"record file (type 5), which has no floppy form"};
    }
    if (file.type > highest_floppy_type) {
        return Error{"type " + std::to_string(file.type) + " has no floppy form (0 to 3)"};
    }
    file.data.assign(disk_file.begin() + header::size, disk_file.begin() + end);
    return file;
}

Result<std::vector<std::uint8_t>> build_image(ImageFormat format, const Geometry& geometry,
                                              const std::vector<ThomsonFile>& files) {
    // Only 40 or 80 tracks on one side pass. 40 tracks allow either density; 80 tracks in single
    // density are refused.
    if ((geometry.tracks != 40 && geometry.tracks != 80) || geometry.sides != 1 ||
        (geometry.tracks == 80 && geometry.density == Density::single)) {
        return Error{"no such disk: 80 tracks exist in double density only, 40 in both"};
    }
    if (auto fits = check_fits(geometry, files); !fits) {
        return fits.error();
    }
    std::vector<std::uint8_t> side = build_side(geometry, files);
    // The .fd form is the side's bytes as built; .sap encodes them.
    return format == ImageFormat::sap ? encode_sap(geometry, side) : side;
}

namespace {

// The image's format: the one asked for, else .sap by the image's extension, else .fd.
ImageFormat format_of(const fs::path& image, const ExportOptions& options) {
    // The extension must match exactly: ".Sap" gives .fd unless options.format says otherwise.
    const bool sap_named = image.extension() == ".sap" || image.extension() == ".SAP";
    return options.format.value_or(sap_named ? ImageFormat::sap : ImageFormat::fd);
}

// The regular files of directory that are not hidden, in name order.
Result<std::vector<fs::path>> files_to_export(const fs::path& directory) {
    std::error_code error;
    std::vector<fs::path> paths;
    for (fs::directory_iterator it(directory, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string name = path_text(it->path().filename());
        // Directory entries have non-empty names, so front() is defined.
        // directory_entry::is_regular_file follows links, so a link to a regular file is exported.
        if (name.front() != '.' && it->is_regular_file(error)) {
            paths.push_back(it->path());
        }
    }
    // Any error, whether opening the directory or stepping through it, fails the whole listing.
    if (error) {
        return Error{path_text(directory) + ": cannot list: " + error.message()};
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The floppy file of the disk file at path, its floppy name not yet taken in names (the floppy
// names given so far, each with the file that has it).
Result<ThomsonFile> floppy_file_of(const fs::path& path, std::map<std::string, fs::path>& names) {
    auto bytes = read_host_file(path, max_disk_file_size);
    if (!bytes) {
        return bytes.error();
    }
    // thomson_file's errors carry no path; prefixed adds it.
    auto named = thomson_file(path_text(path.filename()), bytes.value());
    if (!named) {
        return prefixed(path_text(path), named.error());
    }
    const std::string name = named.value().host_name();
    // Keyed by the upper-case floppy name, so "game.bas" and "GAME.BAS" collide. Paths come in
    // sorted order, and the first one keeps the name. Only a file that passed thomson_file takes a
    // name.
    if (const auto [at, added] = names.emplace(name, path); !added) {
        return Error{path_text(path) + ": same floppy name " + name + " as " +
                     path_text(at->second)};
    }
    named.value().date = date_of(path);
    return named;
}

// Why path was left out, without the path that the report already names.
LeftOut left_out_of(const fs::path& path, const Error& error) {
    // Removes a leading "path: " when present. "d/X.BAS: type 7 has no floppy form (0 to 3)"
    // becomes "type 7 has no floppy form (0 to 3)".
    const std::string prefix = path_text(path) + ": ";
    std::string reason = error.message;
    if (reason.rfind(prefix, 0) == 0) {
        reason.erase(0, prefix.size());
    }
    return {path_text(path), reason};
}

// The floppy files of paths. Strict: the first path with no floppy form fails; otherwise it is
// left out and listed in report.
Result<std::vector<ThomsonFile>> floppy_files_of(const std::vector<fs::path>& paths, bool strict,
                                                 ExportReport& report) {
    std::vector<ThomsonFile> files;
    std::map<std::string, fs::path> names;
    for (const fs::path& path : paths) {
        auto file = floppy_file_of(path, names);
        if (file) {
            files.push_back(std::move(file.value()));
        } else if (strict) {
            return file.error();
        } else {
            report.left_out.push_back(left_out_of(path, file.error()));
        }
    }
    return files;
}

// Writes bytes as image, aside and renamed, so that a failed write leaves no half image; an
// image already there only with force.
Status write_image_file(const fs::path& image, std::span<const std::uint8_t> bytes, bool force) {
    std::error_code error;
    // symlink_status makes a link at image, even one that leads nowhere, count as an existing
    // image.
    if (!force && fs::exists(fs::symlink_status(image, error))) {
        return Error{path_text(image) + ": already exists (--force overwrites)"};
    }
    fs::path partial = image;
    // "disk.fd" is written as "disk.fd.partial" first.
    partial += ".partial";
    if (auto written = write_new_file(partial, bytes); !written) {
        fs::remove(partial, error);
        return written.error();
    }
    fs::rename(partial, image, error);
    if (error) {
        // The message is built before remove, because remove writes over error.
        const std::string message = path_text(image) + ": cannot write: " + error.message();
        fs::remove(partial, error);
        return Error{message};
    }
    return Done{};
}

// Exports the files of directory; strict: the first file with no floppy form fails the export.
Result<ExportReport> export_files(const fs::path& directory, const fs::path& image,
                                  const ExportOptions& options, bool strict) {
    auto paths = files_to_export(directory);
    if (!paths) {
        return paths.error();
    }
    ExportReport report;
    auto files = floppy_files_of(paths.value(), strict, report);
    if (!files) {
        return files.error();
    }
    // The side count is fixed at 1, the only one build_image accepts.
    const Geometry geometry{options.tracks, options.density, 1};
    auto bytes = build_image(format_of(image, options), geometry, files.value());
    if (!bytes) {
        return prefixed(path_text(image), bytes.error());
    }
    if (auto written = write_image_file(image, bytes.value(), options.force); !written) {
        return written.error();
    }
    // Names are added only once the image is in place, in the order the files were given to
    // build_image.
    for (const ThomsonFile& file : files.value()) {
        report.written.push_back(file.host_name());
    }
    return report;
}

}  // namespace

Result<std::vector<std::string>> export_image(const fs::path& directory, const fs::path& image,
                                              const ExportOptions& options) {
    // In strict mode nothing is left out, so only the written names are handed back.
    auto report = export_files(directory, image, options, true);
    if (!report) {
        return report.error();
    }
    return std::move(report.value().written);
}

Result<ExportReport> export_what_fits(const fs::path& directory, const fs::path& image,
                                      const ExportOptions& options) {
    return export_files(directory, image, options, false);
}

}  // namespace quorvel::image
