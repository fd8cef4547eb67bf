// How the server writes a file: whole or not at all. Every write of data the server makes goes
// through here (disk files, the printer spool, the mailboxes' data area, quorvel.ini).
//
// - A write or an append the host refuses part-way (a full disk, a quota, the file-size limit, an
//   I/O error) leaves the file's length as it was: the bytes it managed past the old end are cut
//   off again, so no byte the station was not told of stays behind and no space stays taken.
//   Bytes it overwrote inside the file stay overwritten: the caller answers with an error.
// - A file replaced whole (quorvel.ini) is written beside itself and renamed over, never
//   rewritten where it stands unless the folder takes no new file; a link is followed only to a
//   regular file, whose owner and access rights the new text keeps.
//
// The failure says why (WriteFailure, OpenFailure), in the host's words, for the operator.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/host_file.hpp"

namespace quorvel {

// Writes all of data at offset; on refusal the file keeps the length it had and
// file.write_failure() says why.
bool write_whole(HostFile& file, std::uint64_t offset, std::span<const std::uint8_t> data);

// Appends all of data at the end of the file; on refusal the file keeps the length it had.
bool append_whole(HostFile& file, std::span<const std::uint8_t> data);

// Undoes a whole write that a later step refused (a header that could not record it): the file
// is cut back to length, the length it had before (from file.size()), when it grew past it.
void restore_length(HostFile& file, std::optional<std::uint64_t> length);

struct FileReplacement {
    enum class Outcome {
        replaced,  // written to a temporary file beside the target, then renamed over it
        // The folder takes no new file, or the new file could not be given the target's owner:
        // the target itself was rewritten, with its space taken before its first byte changed.
        in_place,
        failed,  // nothing changed: the target, if any, is as it was byte for byte
    };
    Outcome outcome = Outcome::failed;
    // The file written: path, or the regular file a link at path names (followed to its end).
    std::string target;
    // Why it failed: an entry that is no regular file (a device, a folder, a link to nothing or
    // to one of those) or that could not be opened ...
    std::optional<OpenFailure> open_failure;
    // ... or a write the host refused.
    std::optional<WriteFailure> write_failure;
};

// Replaces the contents of the file at path with bytes, whole or not at all.
FileReplacement replace_whole(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace quorvel
