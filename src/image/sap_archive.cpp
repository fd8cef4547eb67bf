/*
 * Reads and writes SAP disk archives. decode_sap checks the signature and picks the one geometry
 * whose header plus records exactly equals the file size. It then walks the records in track and
 * sector order, checks each record's track and sector bytes and its CRC, and copies the unmasked
 * sector to its sector_offset place in a flat buffer for one side. encode_sap walks the same order
 * the other way. It computes each CRC over the clear head and sector before masking the sector
 * bytes, which is what decode_sap checks.
 */
#include "image/sap_archive.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace quorvel::image {

const char sap_signature[] = "SYSTEME D'ARCHIVAGE PUKALL S.A.P. (c) Alexandre PUKALL Avril 1998";

namespace {

// The signature without the string's terminating NUL; it is written and compared at this length.
constexpr std::size_t signature_size = sizeof(sap_signature) - 1;
// One version byte followed by the signature fills the header exactly.
static_assert(sap::signature_offset + signature_size == sap::header_size);

// Sixteen entries, indexed by one nibble of the running CRC XORed with one nibble of data; see
// sap_crc.
constexpr std::array<std::uint16_t, 16> crc_table = {0x0000, 0x1081, 0x2102, 0x3183, 0x4204, 0x5285,
                                                     0x6306, 0x7387, 0x8408, 0x9489, 0xA50A, 0xB58B,
                                                     0xC60C, 0xD68D, 0xE70E, 0xF78F};

// Version byte at the head of the file: 1 for 256-byte sectors, 2 for 128-byte sectors.
constexpr std::uint8_t version_dual = 1;
constexpr std::uint8_t version_single = 2;
// Format byte of each record: 1 for 40 tracks, 2 for 80 (other readers take 0, 2 or 4 as 80).
constexpr std::uint8_t record_format_40 = 1;
// decode_sap never reads this byte and takes the geometry from the file size instead.
constexpr std::uint8_t record_format_80 = 2;

// The bytes of one record in the file; with 256-byte sectors that is 4 + 256 + 2 = 262.
std::size_t record_size(const Geometry& geometry) {
    return sap::record_head_size + geometry.sector_size() + sap::record_crc_size;
}

// The only geometries decode_sap accepts, each with one side; a file of any other size is refused.
constexpr std::array<Geometry, 3> sap_geometries = {Geometry{40, Density::single, 1},
                                                    Geometry{40, Density::dual, 1},
                                                    Geometry{80, Density::dual, 1}};

}  // namespace

// A span shorter than the header fails before memcmp reads it; the version byte at offset 0 is not
// looked at.
bool has_sap_signature(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sap::header_size &&
           std::memcmp(bytes.data() + sap::signature_offset, sap_signature, signature_size) == 0;
}

std::uint16_t sap_crc(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    for (const std::uint8_t byte : bytes) {
        // The low nibble of the byte goes first, then the high nibble, and each step shifts the
        // CRC right by four. From the start 0xFFFF, a zero byte gives index 0xF, so 0x0FFF ^
        // 0xF78F = 0xF870; the high nibble then gives index 0, so the result is 0x0F87.
        crc = static_cast<std::uint16_t>((crc >> 4) ^ crc_table[(crc ^ byte) & 0x0F]);
        crc = static_cast<std::uint16_t>((crc >> 4) ^ crc_table[(crc ^ (byte >> 4)) & 0x0F]);
    }
    return crc;
}

Result<SapContent> decode_sap(std::span<const std::uint8_t> bytes) {
    if (!has_sap_signature(bytes)) {
        return Error{"not a SAP archive (signature missing)"};
    }
    // Every geometry is compared, and the last one whose exact total size matches is kept.
    const Geometry* found = nullptr;
    for (const Geometry& geometry : sap_geometries) {
        const std::size_t records = static_cast<std::size_t>(geometry.tracks) * sectors_per_track;
        if (bytes.size() == sap::header_size + records * record_size(geometry)) {
            found = &geometry;
        }
    }
    if (found == nullptr) {
        return Error{"SAP archive of " + std::to_string(bytes.size()) +
                     " bytes matches no disk geometry (truncated or wrong size)"};
    }
    // The sector buffer is sized to one whole side before any copy, and each decoded sector goes
    // to its sector_offset slot.
    SapContent content{*found, {}};
    const std::size_t sector_size = found->sector_size();
    content.sectors.resize(found->side_size());
    std::size_t at = sap::header_size;
    // Reused for every record: the four head bytes, then the sector with the mask removed, which
    // together are what the CRC covers.
    std::vector<std::uint8_t> checked(sap::record_head_size + sector_size);
    for (int track = 0; track < found->tracks; ++track) {
        for (int sector = 1; sector <= sectors_per_track; ++sector) {
            // The exact size match above is what keeps every record subspan inside bytes.
            const auto record = bytes.subspan(at, record_size(*found));
            const std::string where =
                "track " + std::to_string(track) + " sector " + std::to_string(sector);
            // A record out of place is refused, not reordered, and the first mismatch ends
            // decoding.
            if (record[sap::record_track] != track || record[sap::record_sector] != sector) {
                return Error{"SAP record for " + where + " is marked track " +
                             std::to_string(record[sap::record_track]) + " sector " +
                             std::to_string(record[sap::record_sector])};
            }
            std::copy_n(record.begin(), sap::record_head_size, checked.begin());
            for (std::size_t i = 0; i < sector_size; ++i) {
                checked[sap::record_head_size + i] =
                    record[sap::record_head_size + i] ^ sap::data_mask;
            }
            const std::size_t crc_at = sap::record_head_size + sector_size;
            // The stored CRC follows the masked sector, high byte first.
            const auto stored =
                static_cast<std::uint16_t>((record[crc_at] << 8) | record[crc_at + 1]);
            // The CRC covers the clear sector, so data that is masked twice or not at all fails
            // here.
            if (sap_crc(checked) != stored) {
                return Error{"SAP CRC mismatch at " + where};
            }
            std::copy(checked.begin() + sap::record_head_size, checked.end(),
                      content.sectors.begin() +
                          static_cast<std::ptrdiff_t>(sector_offset(*found, track, sector)));
            at += record.size();
        }
    }
    return content;
}

std::vector<std::uint8_t> encode_sap(const Geometry& geometry,
                                     std::span<const std::uint8_t> sectors) {
    const std::size_t sector_size = geometry.sector_size();
    std::vector<std::uint8_t> out;
    // Room for the header plus one record for each sector of the geometry.
    out.reserve(sap::header_size + static_cast<std::size_t>(geometry.tracks) * sectors_per_track *
                                       record_size(geometry));
    // Any density other than single is written as version 1.
    out.push_back(geometry.density == Density::single ? version_single : version_dual);
    out.insert(out.end(), sap_signature, sap_signature + signature_size);
    std::vector<std::uint8_t> record(sap::record_head_size + sector_size);
    for (int track = 0; track < geometry.tracks; ++track) {
        for (int sector = 1; sector <= sectors_per_track; ++sector) {
            // Any track count other than 40 is marked as 80 tracks.
            record[sap::record_format] =
                geometry.tracks == 40 ? record_format_40 : record_format_80;
            record[sap::record_protection] = 0;
            record[sap::record_track] = static_cast<std::uint8_t>(track);
            record[sap::record_sector] = static_cast<std::uint8_t>(sector);
            // Precondition: sectors must reach every sector_offset of this geometry plus one
            // sector.
            const auto data = sectors.subspan(sector_offset(geometry, track, sector), sector_size);
            std::copy(data.begin(), data.end(), record.begin() + sap::record_head_size);
            // The CRC is taken over the head and the clear data, before masking, as decode_sap
            // checks it.
            const std::uint16_t crc = sap_crc(record);
            out.insert(out.end(), record.begin(), record.begin() + sap::record_head_size);
            for (const std::uint8_t byte : data) {
                out.push_back(byte ^ sap::data_mask);
            }
            // The CRC is written big-endian, high byte first.
            out.push_back(static_cast<std::uint8_t>(crc >> 8));
            out.push_back(static_cast<std::uint8_t>(crc));
        }
    }
    return out;
}

}  // namespace quorvel::image
