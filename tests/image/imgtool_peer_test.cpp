// Images written by imgtool (MAME's image tool) import byte for byte, and images we export read
// back through imgtool byte for byte. Skipped when imgtool is not installed.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "image/disk_export.hpp"
#include "image/disk_import.hpp"
#include "image/image_fixtures.hpp"

namespace quorvel::image {
namespace {

// Runs a shell command line; returns its exit status (-1 when it could not run).
int run_command(const std::string& command) {
#ifdef _WIN32
    // On Windows the value system() returns is used directly as the exit status, without the POSIX
    // wait-status decoding.
    return std::system((command + " >NUL 2>&1").c_str());
#else
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    if (status == -1 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
#endif
}

bool has_imgtool() {
#ifdef _WIN32
    return false;  // the peer runs in the Linux suite; Wine would find the Linux imgtool
#else
    return run_command("command -v imgtool") == 0;
#endif
}

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

using test::pattern;
using test::read_file;
using test::TempDirectory;
using test::write_file;

// Describes one file as it is handed to imgtool put. The type and format letters go straight into
// --ftype and --format.
struct PeerFile {
    std::string name;  // as imgtool stores it
    std::size_t size;
    char ftype;   // B D M A
    char format;  // B A
};

std::uint8_t type_code(char ftype) {
    // Gives the letter's index in "BDMA": B is 0, D is 1, M is 2 and A is 3.
    return static_cast<std::uint8_t>(std::string("BDMA").find(ftype));
}
std::uint8_t flag_code(char format) {
    // Format A gives flag 0xFF and B gives 0x00. The export test uses the same pairing when it
    // checks the listed format letter.
    return format == 'A' ? 0xFF : 0x00;
}

// The standard output of a command line.
std::string output_of(const std::string& command) {
    std::string text;
    // Standard error is discarded. If popen fails, the result is an empty string, so callers then
    // find no listing line to match.
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            text += buffer;
        }
        pclose(pipe);
    }
    return text;
}

class ImgtoolPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!has_imgtool()) {
            GTEST_SKIP() << "imgtool (mame-tools) is not on PATH";
        }
    }

    // Creates an image with imgtool and puts files into it; the data of each file is
    // pattern(size, index).
    void make_image(const std::filesystem::path& image, const std::string& driver, int tracks,
                    const char* density, const std::vector<PeerFile>& files) {
        // A fatal assertion here returns from make_image only. The test that called it goes on
        // running.
        ASSERT_EQ(run_command("imgtool create " + driver + " " + quoted(image) +
                              " --tracks=" + std::to_string(tracks) + " --density=" + density),
                  0);
        for (std::size_t i = 0; i < files.size(); ++i) {
            // Each source file gets its own name from its index. Its data is seeded by that same
            // index, which expect_imported uses to compute the bytes again.
            const auto source = folder_ / ("source" + std::to_string(i));
            write_file(source, pattern(files[i].size, static_cast<unsigned>(i)));
            ASSERT_EQ(run_command("imgtool put " + driver + " " + quoted(image) + " " +
                                  quoted(source) + " " + files[i].name +
                                  " --ftype=" + files[i].ftype + " --format=" + files[i].format),
                      0)
                << files[i].name;
        }
    }

    // Every file imported from image into unit has the header crefi writes and the exact bytes.
    void expect_imported(const std::filesystem::path& image, const ImportOptions& options,
                         const std::vector<PeerFile>& files, const std::string& unit_name) {
        const auto unit = folder_ / unit_name;
        auto imported = import_image(image, unit, options);
        ASSERT_TRUE(imported) << imported.error().message;
        // import_image lists the host names it wrote in image order, and this order must match the
        // order of files.
        ASSERT_EQ(imported.value().size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            // A name that ends in a full stop is how imgtool writes a name with no extension. On
            // the host that stop is dropped, so "NOEXT." becomes "NOEXT".
            const std::string host = files[i].name.back() == '.'
                                         ? files[i].name.substr(0, files[i].name.size() - 1)
                                         : files[i].name;
            EXPECT_EQ(imported.value()[i], host);
            const auto data = pattern(files[i].size, static_cast<unsigned>(i));
            const auto head = disk_file_header(type_code(files[i].ftype),
                                               flag_code(files[i].format), data.size());
            // A unit file is expected to hold the header for the type, the flag and the data size,
            // followed by the data bytes themselves.
            std::vector<std::uint8_t> expected(head.begin(), head.end());
            expected.insert(expected.end(), data.begin(), data.end());
            EXPECT_EQ(read_file(unit / host), expected) << image << " " << host;
        }
    }

    // Holds the images, source files and units made during one test.
    TempDirectory folder_;
};

// Sizes around the sector and block boundaries of the density, an empty file, every type and
// both format flags.
std::vector<PeerFile> varied_files(std::size_t sector, std::size_t block) {
    // Worked example for single density (sector 128, block 1024): EXACT is 128 bytes, TWO 256,
    // BLOCK 1024, LONG 5137, NOEXT 129 and TEXT 383. For double density (sector 255), LONG is
    // 10217.
    return {{"EMPTY.TXT", 0, 'A', 'A'},       {"ONE.DAT", 1, 'D', 'B'},
            {"EXACT.BIN", sector, 'M', 'B'},  {"TWO.BIN", 2 * sector, 'M', 'B'},
            {"BLOCK.BAS", block, 'B', 'B'},   {"LONG.BAS", 5 * block + 17, 'B', 'A'},
            {"NOEXT.", sector + 1, 'D', 'A'}, {"TEXT.ASC", 3 * sector - 1, 'A', 'A'}};
}

TEST_F(ImgtoolPeer, ImportsImagesImgtoolWrites) {
    struct Case {
        const char* driver;
        const char* file;
        int tracks;
        const char* density;
        std::size_t sector;  // data bytes a sector, as imgtool counts them
    };
    const std::vector<Case> cases = {
        {"thom_fd", "sd40.fd", 40, "SD", 128},   {"thom_fd", "dd40.fd", 40, "DD", 255},
        {"thom_fd", "dd80.fd", 80, "DD", 255},   {"thom_sap", "sd40.sap", 40, "SD", 128},
        {"thom_sap", "dd80.sap", 80, "DD", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A block is counted as eight sectors.
        const auto files = varied_files(c.sector, 8 * c.sector);
        make_image(folder_ / c.file, c.driver, c.tracks, c.density, files);
        // Each case imports with default options into its own unit folder, named after the image
        // file, so that cases do not mix their files.
        expect_imported(folder_ / c.file, {}, files, std::string("unit-") + c.file);
    }
}

TEST_F(ImgtoolPeer, ReadsTheFortyTrackDoubleDensityArchiveImgtoolCreates) {
    // imgtool creates this archive but cannot open it again, so it holds no file; its layout
    // (record size, format bytes) still has to read as an empty disk.
    const auto image = folder_ / "dd40.sap";
    ASSERT_EQ(run_command("imgtool create thom_sap " + quoted(image) + " --tracks=40 --density=DD"),
              0);
    auto side = read_image_file(image, {});
    ASSERT_TRUE(side) << side.error().message;
    EXPECT_EQ(side.value().geometry.tracks, 40);
    EXPECT_EQ(side.value().geometry.density, Density::dual);
    EXPECT_TRUE(side.value().files.empty());
}

TEST_F(ImgtoolPeer, ImportsEitherSideOfTwoSidedImages) {
    // imgtool writes side 0 only; side 1 of a two-sided .fd is a whole side image after it.
    for (const auto& [tracks, density] : {std::pair{80, "DD"}, std::pair{40, "SD"}}) {
        SCOPED_TRACE(density);
        const std::vector<PeerFile> front = {{"FRONT.BAS", 3000, 'B', 'B'}};
        const std::vector<PeerFile> back = {{"BACK.BIN", 700, 'M', 'B'},
                                            {"BACK2.TXT", 0, 'A', 'A'}};
        make_image(folder_ / "side0.fd", "thom_fd", tracks, density, front);
        make_image(folder_ / "side1.fd", "thom_fd", tracks, density, back);
        auto both = read_file(folder_ / "side0.fd");
        const auto second = read_file(folder_ / "side1.fd");
        // Two one-sided images made separately are joined, so side 1 starts straight after the
        // whole of side 0.
        both.insert(both.end(), second.begin(), second.end());
        write_file(folder_ / "both.fd", both);
        ImportOptions side1;
        // Choosing side 1 makes the import read the second image in the joined file.
        side1.read.side = 1;
        expect_imported(folder_ / "both.fd", {}, front, std::string("front-") + density);
        expect_imported(folder_ / "both.fd", side1, back, std::string("back-") + density);
        // Both images are removed before the next geometry creates images under the same names.
        // both.fd is overwritten in each pass.
        std::filesystem::remove(folder_ / "side0.fd");
        std::filesystem::remove(folder_ / "side1.fd");
    }
}

TEST_F(ImgtoolPeer, ImportsAFullDirectory) {
    // imgtool keeps one entry free as the end mark: 55 files on a single-density disk.
    std::vector<PeerFile> files;
    // The file sizes are 0, 5, up to 270 bytes, all of type D and format B.
    for (int i = 0; i < 55; ++i) {
        files.push_back(
            {"F" + std::to_string(i) + ".DAT", static_cast<std::size_t>(i * 5), 'D', 'B'});
    }
    make_image(folder_ / "full.fd", "thom_fd", 40, "SD", files);
    expect_imported(folder_ / "full.fd", {}, files, "unit");
}

TEST_F(ImgtoolPeer, ExportsImagesImgtoolReadsBack) {
    // name, type, mode, size
    struct Source {
        std::string name;
        std::uint8_t type;
        std::uint8_t mode;
        std::size_t size;
    };
    // type is the index into "BDMA", and mode 0xFF stands for format A, matching the checks
    // against the listing below.
    const std::vector<Source> sources = {
        {"EMPTY.TXT", 3, 0xFF, 0},   {"S128.DAT", 1, 0x00, 128}, {"S255.BIN", 2, 0x00, 255},
        {"PROG.BAS", 0, 0x00, 4097}, {"NOEXT", 3, 0xFF, 1000},   {"BIG.BIN", 2, 0x00, 20000},
    };
    const auto unit = folder_ / "unit";
    std::filesystem::create_directories(unit);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const auto data = pattern(sources[i].size, static_cast<unsigned>(i));
        const auto head = disk_file_header(sources[i].type, sources[i].mode, data.size());
        std::vector<std::uint8_t> bytes(head.begin(), head.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
        // Each unit file is a header followed by data, the same layout the import writes.
        write_file(unit / sources[i].name, bytes);
    }
    struct Case {
        const char* driver;
        const char* file;
        int tracks;
        Density density;
    };
    const std::vector<Case> cases = {
        {"thom_fd", "sd40.fd", 40, Density::single}, {"thom_fd", "dd40.fd", 40, Density::dual},
        {"thom_fd", "dd80.fd", 80, Density::dual},   {"thom_sap", "sd40.sap", 40, Density::single},
        {"thom_sap", "dd80.sap", 80, Density::dual},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto image = folder_ / c.file;
        // Exports the whole unit with this case's track count and density.
        auto exported = export_image(unit, image, {std::nullopt, c.tracks, c.density, false});
        ASSERT_TRUE(exported) << exported.error().message;
        const std::string listing =
            output_of("imgtool dir " + std::string(c.driver) + " " + quoted(image));
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const Source& source = sources[i];
            // A listing line: name (with a full stop when there is no extension), size,
            // type letter and format letter.
            const std::string shown =
                source.name.find('.') == std::string::npos ? source.name + "." : source.name;
            std::istringstream lines(listing);
            std::string line;
            bool listed = false;
            while (std::getline(lines, line)) {
                std::istringstream words(line);
                std::string name;
                std::size_t size = 0;
                std::string type;
                std::string format;
                // Lines that do not read as a name, a size and two words (such as headings and
                // totals) fail the extraction and are skipped.
                if (words >> name >> size >> type >> format && name == shown) {
                    listed = true;
                    EXPECT_EQ(size, source.size) << line;
                    // "BDMA"[type] gives the expected letter; for example, type 2 gives "M".
                    EXPECT_EQ(type, std::string(1, "BDMA"[source.type])) << line;
                    EXPECT_EQ(format, source.mode == 0xFF ? "A" : "B") << line;
                }
            }
            EXPECT_TRUE(listed) << shown << " missing from\n" << listing;
            const auto copy = folder_ / ("got-" + std::string(c.file) + "-" + source.name);
            // imgtool get writes only the data, without the header, so the copy is compared with
            // the bare pattern.
            ASSERT_EQ(run_command("imgtool get " + std::string(c.driver) + " " + quoted(image) +
                                  " " + shown + " " + quoted(copy)),
                      0);
            EXPECT_EQ(read_file(copy), pattern(source.size, static_cast<unsigned>(i)))
                << source.name;
        }
    }
}

TEST_F(ImgtoolPeer, ImgtoolReadsAFullDirectoryWeExport) {
    const auto unit = folder_ / "unit";
    std::filesystem::create_directories(unit);
    // Writes 56 files, one more than the 55 that imgtool's own single-density directory holds.
    // Each file is of type 1, format 0, and holds the single byte i.
    for (int i = 0; i < 56; ++i) {
        const auto head = disk_file_header(1, 0, 1);
        std::vector<std::uint8_t> bytes(head.begin(), head.end());
        bytes.push_back(static_cast<std::uint8_t>(i));
        write_file(unit / ("F" + std::to_string(i)), bytes);
    }
    ASSERT_TRUE(
        export_image(unit, folder_ / "full.fd", {std::nullopt, 40, Density::single, false}));
    EXPECT_NE(output_of("imgtool dir thom_fd " + quoted(folder_ / "full.fd")).find("56 File(s)"),
              std::string::npos);
    // F55 has no extension, so imgtool names it "F55.". As the last file written, it must come
    // back holding the single byte 55.
    ASSERT_EQ(run_command("imgtool get thom_fd " + quoted(folder_ / "full.fd") + " F55. " +
                          quoted(folder_ / "f55")),
              0);
    EXPECT_EQ(read_file(folder_ / "f55"), std::vector<std::uint8_t>{55});
}

}  // namespace
}  // namespace quorvel::image
