// Host files wrapped as emulated disk files and unwrapped again.
#include <gtest/gtest.h>

#include "lib/disk_file.hpp"
#include "lib/tool_error.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::tools {
namespace {

// Sizes 0, 1 and 100 KiB are each checked against test::disk_file, the harness's separate build of
// the expected bytes, and must unwrap back to the data.
TEST(DiskFileWrap, HeaderIsTheOneCrefiWritesAndUnwrapGivesTheBytesBack) {
    for (const std::size_t size : {0u, 1u, 100u * 1024u}) {
        Bytes data(size);
        for (std::size_t i = 0; i < size; ++i) {
            // i * 31 + 7 cut to a byte gives a varied fill, so a shifted or dropped byte shows.
            data[i] = static_cast<std::uint8_t>(i * 31 + 7);
        }
        const Bytes file = wrap_disk_file(data, 2, 3);
        EXPECT_EQ(file, test::disk_file(data, 2, 3)) << size;
        EXPECT_EQ(declared_data(file, "f"), data) << size;
    }
    // The fourth argument sets the nature field; the end position counts the 128-byte header, so 2
    // data bytes give 130.
    const Bytes file = wrap_disk_file(Bytes{1, 2}, 0, 0, 9);
    EXPECT_EQ(read_header(file, "f").nature, 9);
    EXPECT_EQ(read_header(file, "f").end_position, 130u);
}

TEST(DiskFileWrap, UnwrapTakesOnlyTheDeclaredDataAndRefusesWhatIsMissing) {
    Bytes file = wrap_disk_file(Bytes{1, 2, 3, 4}, 0, 0);
    // Only bytes up to the end position are data, so the trailing 0xEE is ignored.
    file.push_back(0xEE);  // bytes past the end position are no data
    EXPECT_EQ(declared_data(file, "f"), (Bytes{1, 2, 3, 4}));

    struct Case {
        Bytes file;
        const char* reason;
    };
    Bytes low_end = file;
    // Byte 19 holds the low byte of the end position: 132 becomes 100, below the header's own 128
    // bytes.
    low_end[19] = 100;
    const std::vector<Case> cases{
        {Bytes(file.begin(), file.begin() + 127), "truncated header"},
        {Bytes(file.begin(), file.begin() + 131), "truncated (end position 132"},
        {low_end, "end position 100"},
    };
    for (const Case& c : cases) {
        try {
            declared_data(c.file, "f");
            ADD_FAILURE() << c.reason;
        } catch (const ToolError& error) {
            // A damaged file is a failure, not a usage error.
            EXPECT_EQ(error.status(), exit_status::failed);
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
}

// The end position is 24 bits and includes the header, so max_data_length reaches 0xFFFFFF exactly
// and one byte more cannot be counted.
TEST(DiskFileWrap, RefusesMoreDataThanTheEndPositionCounts) {
    const Bytes largest(max_data_length);
    EXPECT_EQ(read_header(wrap_disk_file(largest, 0, 0), "f").end_position, 0xFFFFFFu);
    const Bytes too_large(max_data_length + 1);
    EXPECT_THROW(wrap_disk_file(too_large, 0, 0), ToolError);
}

}  // namespace
}  // namespace quorvel::tools
