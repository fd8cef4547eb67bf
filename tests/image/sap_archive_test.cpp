/*
 * Checks the SAP codec. encode_sap and decode_sap must round-trip the sectors of a whole side for
 * three geometries. sap_crc must match a record taken from a formatted disk. decode_sap must
 * accept version bytes 0–2 and format bytes 0–4 once each CRC is recomputed. Damaged archives must
 * be refused with a message that locates the damage. record_start finds record index after the
 * header, and the tests patch bytes at fixed offsets inside each record.
 */
#include "image/sap_archive.hpp"

#include <gtest/gtest.h>

#include "image/image_fixtures.hpp"
#include "support/case_name.hpp"

namespace quorvel::image {
namespace {

using test::pattern;

constexpr Geometry sd40{40, Density::single, 1};
constexpr Geometry dd40{40, Density::dual, 1};
constexpr Geometry dd80{80, Density::dual, 1};

std::size_t record_start(const Geometry& geometry, int index) {
    // Each record is 4 head bytes, the sector data and 2 CRC bytes, hence the +6. For sd40
    // (128-byte sectors), record 1 starts at header_size + 134.
    return sap::header_size + static_cast<std::size_t>(index) * (geometry.sector_size() + 6);
}

TEST(SapCrc, MatchesARecordOfAFormattedDisk) {
    // Track 0 sector 1 of a freshly formatted single-density archive: 128 bytes of 0xE5.
    std::vector<std::uint8_t> record = {0x01, 0x00, 0x00, 0x01};
    record.insert(record.end(), 128, 0xE5);
    EXPECT_EQ(sap_crc(record), 0x9D13);
}

struct NamedGeometry {
    const char* name;
    Geometry geometry;
};

class SapGeometry : public ::testing::TestWithParam<NamedGeometry> {};

TEST_P(SapGeometry, RoundTrips) {
    const Geometry& geometry = GetParam().geometry;
    const auto sectors = pattern(geometry.side_size(), static_cast<unsigned>(geometry.tracks));
    const auto archive = encode_sap(geometry, sectors);
    // The archive is exactly the header plus 16 records per track, with nothing after them.
    ASSERT_EQ(archive.size(), record_start(geometry, geometry.tracks * 16));
    EXPECT_TRUE(has_sap_signature(archive));
    // The data is stored XORed with 0xB3.
    EXPECT_EQ(archive[record_start(geometry, 0) + 4], sectors[0] ^ 0xB3);
    auto decoded = decode_sap(archive);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded.value().geometry.tracks, geometry.tracks);
    EXPECT_EQ(decoded.value().geometry.density, geometry.density);
    EXPECT_EQ(decoded.value().sectors, sectors);
}

INSTANTIATE_TEST_SUITE_P(SapArchive, SapGeometry,
                         ::testing::Values(NamedGeometry{"sd40", sd40}, NamedGeometry{"dd40", dd40},
                                           NamedGeometry{"dd80", dd80}),
                         test::NamedCase());

TEST(SapArchive, AcceptsEveryPlacementOfTheFormatByte) {
    const auto sectors = pattern(dd80.side_size());
    auto archive = encode_sap(dd80, sectors);
    // Version byte 0..2 at the head, and any format byte 0..4 in the records (the CRC covers it).
    for (const int version : {0, 1, 2}) {
        for (const int format : {0, 1, 2, 3, 4}) {
            archive[0] = static_cast<std::uint8_t>(version);
            // All 1280 records of dd80 get the format byte. Their CRC is recomputed over the 4
            // head bytes and the 256 data bytes, then stored high byte first straight after the
            // data.
            for (int index = 0; index < 80 * 16; ++index) {
                const std::size_t at = record_start(dd80, index);
                archive[at] = static_cast<std::uint8_t>(format);
                std::vector<std::uint8_t> covered(archive.begin() + static_cast<long>(at),
                                                  archive.begin() + static_cast<long>(at) + 4);
                covered.insert(covered.end(), sectors.begin() + static_cast<long>(index) * 256,
                               sectors.begin() + static_cast<long>(index + 1) * 256);
                const std::uint16_t crc = sap_crc(covered);
                archive[at + 4 + 256] = static_cast<std::uint8_t>(crc >> 8);
                archive[at + 4 + 257] = static_cast<std::uint8_t>(crc);
            }
            auto decoded = decode_sap(archive);
            ASSERT_TRUE(decoded) << version << "/" << format;
            EXPECT_EQ(decoded.value().sectors, sectors);
        }
    }
}

struct DamagedArchive {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message_part;
};

std::vector<DamagedArchive> damaged_archives() {
    const auto good = encode_sap(sd40, pattern(sd40.side_size()));
    auto flipped_data = good;
    // Record 100 is track 6 (100 / 16), sector 5 (100 % 16 + 1), which is what the expected
    // message names. Offset 10 falls inside its data.
    flipped_data[record_start(sd40, 100) + 10] ^= 0x01;
    auto flipped_crc = good;
    // Record 639 is track 39, sector 16 (39 * 16 + 15). Offset 4 + 128 + 1 is its low CRC byte.
    flipped_crc[record_start(sd40, 639) + 4 + 128 + 1] ^= 0x80;
    auto wrong_sector = good;
    // Head byte 3 carries the sector number. Record 17 (track 1, sector 2) now claims to be sector
    // 5.
    wrong_sector[record_start(sd40, 17) + 3] = 5;
    auto truncated = good;
    // One byte short: 85825 bytes, where the whole archive is 66 header bytes plus 640 records of
    // 134 bytes.
    truncated.resize(good.size() - 1);
    auto no_signature = good;
    // Byte 10 lies inside the signature that has_sap_signature checks.
    no_signature[10] = 'x';
    return {
        {"data byte changed", flipped_data, "CRC mismatch at track 6 sector 5"},
        {"CRC changed", flipped_crc, "CRC mismatch at track 39 sector 16"},
        {"record marked elsewhere", wrong_sector, "marked track 1 sector 5"},
        {"truncated", truncated, "85825 bytes matches no disk geometry"},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 66), "66 bytes"},
        {"signature broken", no_signature, "signature missing"},
    };
}

class SapDamage : public ::testing::TestWithParam<DamagedArchive> {};

TEST_P(SapDamage, IsRefused) {
    auto decoded = decode_sap(GetParam().bytes);
    // Decoding must fail, and its message must contain message_part.
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error().message.find(GetParam().message_part), std::string::npos)
        << decoded.error().message;
}

INSTANTIATE_TEST_SUITE_P(SapArchive, SapDamage, ::testing::ValuesIn(damaged_archives()),
                         test::NamedCase());

}  // namespace
}  // namespace quorvel::image
