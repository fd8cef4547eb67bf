/*
 * Drives one station's randomised request traffic against the server through its mailbox and
 * checks every reply against a model. run picks weighted scenarios until the deadline. Each
 * scenario builds a Block, posts it through exchange, and checks it with check_reply and
 * check_data. exchange pre-fills the reply area with a pattern so that untouched bytes can be
 * verified, and it records a timing sample, a per-command count and the expected EventLog lines.
 * own_files_ models the station's two files on unit 2, and current_application_ links boot to
 * back_to_system. Mismatches go to the shared Findings, and a failed exchange sets stalled_, which
 * stops the station.
 */
#include "soak_station.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>
#include <thread>

#include "client/request_block.hpp"
#include "protocol/byte_order.hpp"
#include "protocol/error_code.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/reply_layout.hpp"
#include "protocol/request_layout.hpp"
#include "protocol/task_codes.hpp"

namespace quorvel::soak {

namespace {

// write_own uses this bound: when offset plus count would pass it, the write goes to offset 0
// instead. For example, offset 100000 with count 25000 ends at 125000, so the write starts at 0.
constexpr std::size_t max_own_file = 120000;  // keeps the files of B: small
// Bounds one listing so a server that never ends the listing cannot hold the station in
// catalogue() forever.
constexpr int max_catalogue_calls = 200;

// The byte a reply carries for an ErrorCode, taken from to_byte, so that expected replies can be
// written as byte lists.
constexpr std::uint8_t code(ErrorCode error) {
    return to_byte(error);
}

// hi and lo split a 16-bit value into big-endian bytes, e.g. 0x1234 gives 0x12 and 0x34. hi drops
// bits above 16, so 24-bit lengths add their top byte as value >> 16.
std::uint8_t hi(std::uint32_t value) {
    return static_cast<std::uint8_t>(value >> 8);
}
std::uint8_t lo(std::uint32_t value) {
    return static_cast<std::uint8_t>(value);
}

// Writes each byte as two hex digits and a space (piece holds those three and the NUL). It appends
// "..." past the limit, and the trailing space lets callers add text directly.
std::string hex(const Bytes& bytes, std::size_t limit = 12) {
    std::string text;
    char piece[4];
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        std::snprintf(piece, sizeof piece, "%02x ", bytes[i]);
        text += piece;
    }
    return bytes.size() > limit ? text + "..." : text;
}

// Clamps to the buffer, so comparing a mailbox that came back short fails the comparison instead
// of reading past its end. For example, a size of 100 with from 64 and count 64 gives 36 bytes.
Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    if (from >= bytes.size()) {
        return {};
    }
    const std::size_t end = std::min(bytes.size(), from + count);
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

// Every mismatch is counted, but only the first 40 are printed. The lock lets several stations
// report into one Findings.
void Findings::report(int station, const std::string& command, const std::string& detail) {
    std::lock_guard lock(mutex_);
    if (++count_ <= 40) {
        std::fprintf(stderr, "MISMATCH station %02i %s: %s\n", station, command.c_str(),
                     detail.c_str());
    }
}

int Findings::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

// A request block: bytes 0..127 and the data area after them. The reply area is filled with a
// pattern at each post, so that every byte the server did not write can be checked.
struct Station::Block {
    // The whole mailbox: the request and reply areas first, then the data area from mailbox::data
    // on.
    Bytes bytes;

    // Built through client::request with the data area starting at mailbox::data. dkboot passes
    // its own request length instead of the default 24.
    Block(std::uint8_t network, std::uint8_t application, std::uint8_t length = 24)
        : bytes(client::request(network, application, mailbox::data, length)) {}
    // The name as a catalogue lists it (upper case), in the request's descriptor.
    void descriptor(std::uint8_t unit, const std::string& name, const std::string& extension) {
        // The listed text is split at descriptor::name_size into the name and extension parts that
        // set_descriptor takes.
        const std::string text = listed_name(name, extension);
        client::set_descriptor(bytes, unit, text.substr(0, descriptor::name_size),
                               text.substr(descriptor::name_size));
    }
    void be16(std::uint32_t at, std::uint32_t value) { write_be16(bytes, at, value); }
    void be24(std::uint32_t at, std::uint32_t value) { write_be24(bytes, at, value); }
    // Cuts the block back to the part before the data area and then appends, so a second call
    // replaces the data instead of adding to it.
    void data(const Bytes& data) {
        bytes.resize(mailbox::data);
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
};

Station::Station(int number, const World& world, Findings& findings, std::uint64_t seed,
                 Clock::time_point run_start, std::chrono::seconds request_timeout)
    : number_(number),
      world_(world),
      findings_(findings),
      generator_(seed),
      run_start_(run_start),
      client_(client::StationClient::for_mailbox(world.mailbox(number), number, request_timeout)) {
    // Bytes the server does not write stay as posted, and are checked.
    client_.keep_old_bytes(true);
    // Two files per station, named from the station number, e.g. S07F1 and S07F2 for station 7.
    for (int i = 1; i <= 2; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "S%02iF%i", number, i);
        OwnFile file;
        file.name = name;
        own_files_.push_back(file);
    }
}

Station::~Station() = default;

// Both bounds are inclusive.
std::uint32_t Station::uniform(std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(generator_);
}

bool Station::chance(double probability) {
    return std::bernoulli_distribution(probability)(generator_);
}

void Station::fail(const char* command, const std::string& detail) {
    findings_.report(number_, command, detail);
}

std::optional<Bytes> Station::exchange(const char* command, Block& block, long poste_lines) {
    // Byte i of the reply area gets pattern + i, truncated to a byte. Neighbouring bytes therefore
    // differ, and the pattern changes from post to post, so a byte the server left alone is
    // recognisable. For example, pattern 0xF0 at offset 0x20 gives 0x10.
    const auto pattern = static_cast<std::uint8_t>(generator_());
    for (std::uint32_t i = mailbox::reply; i < mailbox::data; ++i) {
        block.bytes[i] = static_cast<std::uint8_t>(pattern + i);
    }
    client::StationReply reply;
    try {
        reply = client_.exchange_raw(block.bytes, {});
    } catch (const client::ExchangeError& error) {
        fail(command, error.kind() == client::ExchangeError::Kind::timeout
                          ? "no reply within the timeout"
                          : error.what());
        // Any exchange failure stalls the station: run and the inner loops check stalled_ and stop
        // posting.
        stalled_ = true;
        return std::nullopt;
    }
    const auto seen = Clock::now();
    // The sample holds the seconds since run start, the station, the command, and the time the
    // client waited in milliseconds.
    samples_.push_back({std::chrono::duration<double>(seen - run_start_).count(), number_, command,
                        std::chrono::duration<double, std::milli>(reply.waited).count()});
    // served_ and poste_lines_ grow only for exchanges that got a reply; poste_lines is the number
    // of EventLog lines the caller expects the request to produce.
    ++served_[command];
    poste_lines_ += poste_lines;
    return std::move(reply.mailbox);
}

// Makes three checks and reports each failing one. The reply bytes must match. The reply area past
// them must still hold the posted pattern. When request_kept is set, request bytes 1..63 must be
// unchanged; byte 0 is never compared. Callers pass false where the server rewrites the request.
bool Station::check_reply(const char* command, const Block& block, const Bytes& after,
                          const Bytes& reply, bool request_kept) {
    if (after.size() < mailbox::data) {
        fail(command, "mailbox shorter than 128 bytes after the reply");
        return false;
    }
    bool good = true;
    if (slice(after, mailbox::reply, reply.size()) != reply) {
        fail(command,
             "reply " + hex(slice(after, mailbox::reply, reply.size())) + "expected " + hex(reply));
        good = false;
    }
    const std::size_t untouched_from = mailbox::reply + reply.size();
    if (slice(after, untouched_from, mailbox::data - untouched_from) !=
        slice(block.bytes, untouched_from, mailbox::data - untouched_from)) {
        fail(command, "reply area written past the reply");
        good = false;
    }
    if (request_kept && slice(after, 1, mailbox::reply - 1) != slice(block.bytes, 1, 63)) {
        fail(command, "request bytes 1..63 changed");
        good = false;
    }
    return good;
}

// Only the first expected.size() bytes of the data area are compared, so an empty expectation
// always passes.
bool Station::check_data(const char* command, const Bytes& after, const Bytes& expected) {
    if (slice(after, mailbox::data, expected.size()) != expected) {
        fail(command,
             "data area differs from the expected " + std::to_string(expected.size()) + " bytes");
        return false;
    }
    return true;
}

// Eight bytes: 'Q', the station, the sequence's top byte at 2 and its low 24 bits at 3..5, then
// the length big-endian. For example, sequence 0x01020304 puts 01 at byte 2 and 02 03 04 at bytes
// 3..5.
Bytes Station::print_header(int station, std::uint32_t sequence, std::uint16_t length) {
    Bytes header{'Q', static_cast<std::uint8_t>(station), 0, 0, 0, 0, hi(length), lo(length)};
    write_be24(header, 3, sequence & 0xFFFFFF);
    header[2] = static_cast<std::uint8_t>(sequence >> 24);
    return header;
}

void Station::run(Clock::time_point deadline) {
    using Scenario = void (Station::*)();
    // Scenario and weight: file traffic dominates, every command comes up.
    const std::vector<std::pair<Scenario, int>> scenarios{
        {&Station::boot, 3},
        {&Station::back_to_system, 2},
        {&Station::disk_emulation, 2},
        {&Station::load_binary, 3},
        {&Station::read_system_file, 4},
        {&Station::own_file_round_trip, 8},
        {&Station::catalogue, 3},
        {&Station::record, 3},
        {&Station::services, 4},
        {&Station::print, 3},
        {&Station::bookkeeping, 3},
        {&Station::unknown_code, 1},
        {&Station::number_zero, 1},
    };
    // The weights add up to 40. For example, pick 12 passes boot (3), back_to_system (2),
    // disk_emulation (2) and load_binary (3), leaving 2, which falls in read_system_file.
    int total = 0;
    for (const auto& [scenario, weight] : scenarios) {
        total += weight;
    }
    // The deadline is checked only between scenarios, so a scenario that has started finishes
    // unless it stalls.
    while (!stalled_ && Clock::now() < deadline) {
        int pick = static_cast<int>(uniform(0, static_cast<std::uint32_t>(total - 1)));
        for (const auto& [scenario, weight] : scenarios) {
            if (pick < weight) {
                (this->*scenario)();
                break;
            }
            pick -= weight;
        }
    }
}

void Station::boot() {
    // In 80% of boots the signature is a known application's; otherwise it is a name the server
    // does not know, which is expected to produce one EventLog line instead of two.
    const bool known = chance(0.8);
    const std::size_t application = uniform(0, 1);
    Block block(task::network_boot, static_cast<std::uint8_t>(uniform(0, 255)),
                dkboot_request::length);
    const std::string signature =
        known ? world_.applications[application].signature : "NO SUCH APPLICATION";
    // The signature is padded with spaces to signature_size, or cut at it.
    for (std::size_t i = 0; i < dkboot_request::signature_size; ++i) {
        block.bytes[dkboot_request::signature + i] =
            static_cast<std::uint8_t>(i < signature.size() ? signature[i] : ' ');
    }
    const auto after = exchange("dkboot", block, known ? 2 : 1);
    if (!after) {
        return;
    }
    if (!known) {  // no reply at all: only byte 0 cleared
        check_reply("dkboot", block, *after, {});
        return;
    }
    // Recorded before any check, so back_to_system follows the last accepted boot even if this
    // reply had faults.
    current_application_ = application;
    const UnitFile& file = world_.files[world_.applications[application].boot_file];
    // The server rewrites the request, so request bytes are not compared here; instead the first
    // 23 bytes are compared with the posted block turned into a chbin of the boot file with byte 0
    // cleared.
    check_reply("dkboot", block, *after, {chbin_reply::count, 0, 0, 0, 0}, false);
    Block rewritten = block;
    rewritten.bytes[0] = 0;
    rewritten.bytes[mailbox::network_task] = task::network_application;
    rewritten.bytes[mailbox::application_task] = task::chbin;
    rewritten.descriptor(1, file.name, file.extension);
    if (slice(*after, 0, 23) != slice(rewritten.bytes, 0, 23)) {
        fail("dkboot", "request not rewritten as a chbin of the boot file: " + hex(*after, 23));
    }
    check_data("dkboot", *after, file.data);
}

void Station::back_to_system() {
    Block block(task::network_application, task::system);
    const auto after = exchange("system", block, 2);
    if (!after) {
        return;
    }
    // The boot file of the application the last boot chose; the request keeps its network task, so
    // only the application task and descriptor are rewritten.
    const UnitFile& file = world_.files[world_.applications[current_application_].boot_file];
    check_reply("system", block, *after, {chbin_reply::count, 0, 0, 0, 0}, false);
    Block rewritten = block;
    rewritten.bytes[0] = 0;
    rewritten.bytes[mailbox::application_task] = task::chbin;
    rewritten.descriptor(1, file.name, file.extension);
    if (slice(*after, 0, 23) != slice(rewritten.bytes, 0, 23)) {
        fail("system", "request not rewritten as a chbin of the boot file");
    }
    check_data("system", *after, file.data);
}

void Station::disk_emulation() {
    // A random application byte, and an empty reply is expected with the request left intact.
    Block block(task::network_disk_emulation, static_cast<std::uint8_t>(uniform(0, 255)));
    if (const auto after = exchange("kodost", block)) {
        check_reply("kodost", block, *after, {});
    }
}

void Station::load_binary() {
    // kind 0 (one in ten) names a missing file and expects not_found. kind 1 names a unit from 3
    // to 255 and expects the unit error. The rest load a real file, and only those compare the
    // data area.
    const std::uint32_t kind = uniform(0, 9);
    Block block(task::network_application, task::chbin);
    // The load mode is random: the expected reply does not depend on it.
    block.bytes[chbin_request::load_mode] = static_cast<std::uint8_t>(uniform(0, 255));
    const UnitFile& file =
        world_.files[uniform(0, static_cast<std::uint32_t>(world_.files.size() - 1))];
    if (kind == 0) {
        block.descriptor(1, "MISSING", "BIN");
    } else if (kind == 1) {
        block.descriptor(static_cast<std::uint8_t>(uniform(3, 255)), file.name, file.extension);
    } else {
        block.descriptor(1, file.name, file.extension);
    }
    const auto after = exchange("chbin", block);
    if (!after) {
        return;
    }
    const std::uint8_t error = kind == 0   ? code(ErrorCode::not_found)
                               : kind == 1 ? code(ErrorCode::unit)
                                           : 0;
    if (check_reply("chbin", block, *after, {chbin_reply::count, error, 0, 0, 0}) && error == 0) {
        check_data("chbin", *after, file.data);
    }
}

// ouvfl of a file of A:, reads at random offsets, a refused write, ferfi.
void Station::read_system_file() {
    const UnitFile& file =
        world_.files[uniform(0, static_cast<std::uint32_t>(world_.files.size() - 1))];
    if (chance(0.1)) {
        Block block(task::network_application, task::ouvfl);
        const bool bad_unit = chance(0.5);
        // A bad unit (0) is paired with a real name, so the unit error rather than not_found is
        // what is checked.
        block.descriptor(bad_unit ? 0 : 1, bad_unit ? file.name : "NOFILE", "DAT");
        if (const auto after = exchange("ouvfl", block)) {
            check_reply("ouvfl", block, *after,
                        {open_reply::count, code(bad_unit ? ErrorCode::unit : ErrorCode::not_found),
                         0, 0, 0, 0, 0, 0});
        }
        return;
    }
    Block open(task::network_application, task::ouvfl);
    open.descriptor(1, file.name, file.extension);
    const auto opened = exchange("ouvfl", open);
    if (!opened || opened->size() < mailbox::data) {
        return;
    }
    // The file number is taken from the reply itself, and the check only proves it is echoed
    // consistently; 0 counts as a failed open.
    const std::uint8_t number = (*opened)[open_reply::file_number];
    const auto length = static_cast<std::uint32_t>(file.data.size());
    if (!check_reply("ouvfl", open, *opened,
                     {open_reply::count, 0, number, file.type, file.mode,
                      static_cast<std::uint8_t>(length >> 16), hi(length), lo(length)}) ||
        number == 0) {
        return;
    }
    // A read-only model of the system file, so read_own can check it like a station file.
    OwnFile view{file.name, true, file.type, file.mode, file.data, length};
    for (std::uint32_t reads = uniform(1, 4); reads > 0 && !stalled_; --reads) {
        // Offsets reach 50 past the end and counts reach 12000, so end-of-file replies, and
        // too_long replies when a count passes max_read_count, come up too.
        read_own(view, number, uniform(0, length + 50),
                 static_cast<std::uint16_t>(uniform(0, 12000)));
    }
    if (chance(0.3)) {  // a file opened by ouvfl takes no byte
        Block write(task::network_application, task::ecrfi);
        write.be16(mailbox::count, 10);
        write.bytes[transfer_request::file_number] = number;
        write.data(Bytes(10, 0x55));
        if (const auto after = exchange("ecrfi", write)) {
            check_reply("ecrfi", write, *after, {short_reply::count, code(ErrorCode::not_open)});
        }
    }
    close(number);
}

bool Station::open_own(OwnFile& file, bool create, std::uint8_t& number) {
    const char* command = create ? "crefi" : "ouvfe";
    Block block(task::network_application, create ? task::crefi : task::ouvfe);
    block.descriptor(2, file.name, "DAT");
    // type and mode are sent only with crefi; an ouvfe expects the values the model kept from the
    // last crefi.
    const auto type = static_cast<std::uint8_t>(uniform(0, 255));
    const auto mode = static_cast<std::uint8_t>(uniform(0, 255));
    if (create) {
        block.bytes[crefi_request::type] = type;
        block.bytes[crefi_request::mode] = mode;
    }
    const auto after = exchange(command, block);
    if (!after || after->size() < mailbox::data) {
        return false;
    }
    number = (*after)[open_reply::file_number];
    if (create) {
        // The model is reset to an empty file as soon as crefi got a reply, before the reply is
        // checked.
        file = {file.name, true, type, mode, {}, 0};
    }
    const std::uint32_t length = file.data_length;
    return check_reply(command, block, *after,
                       {open_reply::count, 0, number, file.type, file.mode,
                        static_cast<std::uint8_t>(length >> 16), hi(length), lo(length)}) &&
           number != 0;
}

bool Station::write_own(OwnFile& file, std::uint8_t number) {
    const std::uint32_t end = static_cast<std::uint32_t>(file.host_data.size());
    // Offsets reach up to 3000 past the current end (at most 90000), so writes can leave gaps.
    std::uint32_t offset = uniform(0, std::min<std::uint32_t>(file.data_length + 3000, 90000));
    const std::uint32_t size_class = uniform(0, 19);
    // Size classes out of 20: 12 small (1..2000), 6 medium (2000..12000), 2 large (12000..30000).
    std::uint32_t count = size_class < 12   ? uniform(1, 2000)
                          : size_class < 18 ? uniform(2000, 12000)
                                            : uniform(12000, 30000);
    if (size_class == 19 && chance(0.3)) {
        count = 0;  // an empty write past the end still moves the end position
    }
    if (offset + count > max_own_file) {
        offset = 0;
    }
    const Bytes data = random_bytes(generator_, count);
    Block block(task::network_application, task::ecrfi);
    block.be16(mailbox::count, count);
    block.bytes[transfer_request::file_number] = number;
    block.be24(transfer_request::file_offset, offset);
    block.data(data);
    const auto after = exchange("ecrfi", block);
    if (!after || !check_reply("ecrfi", block, *after, {short_reply::count, 0})) {
        return false;
    }
    // The model changes only after the reply checked out. Bytes an empty write moves the end over
    // are not added to host_data, so read_own expects 255 there. For example, with length 1000, an
    // empty write at 3500 makes the length 3500 and bytes 1000..3499 read as 255.
    if (count > 0) {
        if (offset + count > end) {
            file.host_data.resize(offset + count, 0);  // a gap reads as zeros
        }
        std::copy(data.begin(), data.end(), file.host_data.begin() + offset);
    }
    file.data_length = std::max(file.data_length, offset + count);
    return true;
}

bool Station::read_own(const OwnFile& file, std::uint8_t number, std::uint32_t offset,
                       std::uint16_t count) {
    Block block(task::network_application, task::lirfi);
    block.be16(mailbox::count, count);
    block.bytes[transfer_request::file_number] = number;
    block.be24(transfer_request::file_offset, offset);
    const auto after = exchange("lirfi", block);
    if (!after) {
        return false;
    }
    std::uint8_t error = 0;
    std::uint32_t returned = 0;
    // too_long wins over end of file. Otherwise a read that is cut short also carries end_of_file:
    // with length 1000, offset 900 and count 300, 100 bytes come back with end_of_file.
    if (count > transfer_request::max_read_count) {
        error = code(ErrorCode::too_long);
    } else if (offset >= file.data_length) {
        error = code(ErrorCode::end_of_file);
    } else {
        returned = std::min<std::uint32_t>(count, file.data_length - offset);
        if (returned < count) {
            error = code(ErrorCode::end_of_file);
        }
    }
    if (!check_reply("lirfi", block, *after,
                     {lirfi_reply::count, error, hi(returned), lo(returned)})) {
        return false;
    }
    // Bytes within the data length that the host file lacks read as 255.
    Bytes expected(returned, 0xFF);
    for (std::uint32_t i = 0; i < returned && offset + i < file.host_data.size(); ++i) {
        expected[i] = file.host_data[offset + i];
    }
    return check_data("lirfi", *after, expected);
}

bool Station::close(std::uint8_t number) {
    Block block(task::network_application, task::ferfi);
    block.bytes[transfer_request::file_number] = number;
    const auto after = exchange("ferfi", block);
    return after && check_reply("ferfi", block, *after, {short_reply::count, 0});
}

// The whole file through a fresh ouvfl, in reads of the largest size.
bool Station::verify_own_through_ouvfl(const OwnFile& file) {
    Block open(task::network_application, task::ouvfl);
    open.descriptor(2, file.name, "DAT");
    const auto after = exchange("ouvfl", open);
    if (!after || after->size() < mailbox::data) {
        return false;
    }
    const std::uint8_t number = (*after)[open_reply::file_number];
    const std::uint32_t length = file.data_length;
    if (!check_reply("ouvfl", open, *after,
                     {open_reply::count, 0, number, file.type, file.mode,
                      static_cast<std::uint8_t>(length >> 16), hi(length), lo(length)}) ||
        number == 0) {
        return false;
    }
    for (std::uint32_t offset = 0; offset < length && !stalled_;
         offset += transfer_request::max_read_count) {
        read_own(file, number, offset,
                 static_cast<std::uint16_t>(transfer_request::max_read_count));
    }
    return close(number);
}

// crefi or ouvfe of one of the station's files on B:, writes and reads checked against the
// model, ferfi, and now and then the whole file read back through ouvfl.
void Station::own_file_round_trip() {
    OwnFile& file = own_files_[uniform(0, 1)];
    std::uint8_t number = 0;
    // Creates when the model has no file yet, and otherwise in a quarter of rounds, which resets
    // the file to empty.
    if (!open_own(file, !file.exists || chance(0.25), number)) {
        return;
    }
    for (std::uint32_t steps = uniform(1, 6); steps > 0 && !stalled_; --steps) {
        if (chance(0.65)) {
            write_own(file, number);
        } else {
            // About 5% of reads ask for more than max_read_count, to provoke too_long.
            const std::uint16_t count =
                chance(0.05)
                    ? static_cast<std::uint16_t>(transfer_request::max_read_count + uniform(1, 100))
                    : static_cast<std::uint16_t>(uniform(0, transfer_request::max_read_count));
            read_own(file, number, uniform(0, file.data_length + 100), count);
        }
    }
    close(number);
    if (chance(0.3) && !stalled_) {
        verify_own_through_ouvfl(file);
    }
}

// catp of a unit that does not exist: the unit error and no cursor.
void Station::catalogue_of_bad_unit() {
    Block block(task::network_application, task::catp);
    block.be16(mailbox::count, 200);
    // Units 3 to 255 are treated as nonexistent.
    block.bytes[catalogue::unit] = static_cast<std::uint8_t>(uniform(3, 255));
    if (const auto after = exchange("catp", block)) {
        check_reply(
            "catp", block, *after,
            {catalogue_reply::count, code(ErrorCode::unit), 0, 0, catalogue_reply::trailer_value});
    }
}

// One catp or cats call of a listing; the entries it delivered (each checked against expected
// and seen), or nullopt when the listing cannot go on. end: the call ended the listing.
std::optional<std::uint32_t> Station::catalogue_call(
    bool initial, const std::string& filter, std::uint16_t buffer,
    const std::map<std::string, std::uint32_t>& expected, std::set<std::string>& seen, bool& end) {
    const char* command = initial ? "catp" : "cats";
    Block block(task::network_application, initial ? task::catp : task::cats);
    block.be16(mailbox::count, buffer);
    block.bytes[catalogue::unit] = 1;
    std::copy(filter.begin(), filter.end(), block.bytes.begin() + catalogue::filter);
    const auto after = exchange(command, block);
    if (!after || after->size() < mailbox::data) {
        return std::nullopt;
    }
    // room is the number of whole entries the buffer holds: a buffer of two and a half entries
    // gives room 2, and status 0 then needs exactly 2 entries.
    const std::size_t room = buffer / catalogue::entry_size;
    const std::uint8_t status = (*after)[mailbox::reply_error];
    const std::uint32_t count = read_be16(*after, catalogue_reply::entry_count);
    // Set before the checks so the caller stops at the end of the listing even when this call's
    // reply was wrong.
    end = status == code(ErrorCode::end_of_catalogue) || status == code(ErrorCode::not_found);
    // Only three shapes are accepted: a full buffer with status 0, end_of_catalogue with 1 to room
    // entries, or not_found with none.
    const bool plausible =
        (status == 0 && count == room) ||
        (status == code(ErrorCode::end_of_catalogue) && count > 0 && count <= room) ||
        (status == code(ErrorCode::not_found) && count == 0);
    if (!check_reply(command, block, *after,
                     {catalogue_reply::count, status, hi(count), lo(count),
                      catalogue_reply::trailer_value}) ||
        !plausible) {
        fail(command, "status " + std::to_string(status) + " with " + std::to_string(count) +
                          " entries, room " + std::to_string(room));
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const Bytes entry =
            slice(*after, mailbox::data + i * catalogue::entry_size, catalogue::entry_size);
        const std::string name(entry.begin(), entry.begin() + catalogue::name_size);
        const auto found = expected.find(name);
        const std::uint8_t day = entry[catalogue::entry_day];
        const std::uint8_t month = entry[catalogue::entry_month];
        // seen catches an entry listed twice across calls; after that the size must match the
        // model and the date must be a possible day and month.
        if (found == expected.end() || !seen.insert(name).second) {
            fail(command, "unexpected or repeated entry '" + name + "'");
        } else if (read_be24(entry, catalogue::entry_file_size) != found->second || day < 1 ||
                   day > 31 || month < 1 || month > 12) {
            fail(command, "entry '" + name + "' with wrong size or date");
        }
    }
    return count;
}

// A catp with a buffer too small: 157, yet the cursor is open and cats goes on with it.
bool Station::catalogue_too_small(const std::string& filter) {
    Block block(task::network_application, task::catp);
    // The buffer size is 0..too_small_buffer; the reply must carry buffer_too_small with no
    // entries.
    block.be16(mailbox::count, uniform(0, catalogue::too_small_buffer));
    block.bytes[catalogue::unit] = 1;
    std::copy(filter.begin(), filter.end(), block.bytes.begin() + catalogue::filter);
    const auto after = exchange("catp", block);
    return after && check_reply("catp", block, *after,
                                {catalogue_reply::count, code(ErrorCode::buffer_too_small), 0, 0,
                                 catalogue_reply::trailer_value});
}

// A whole listing of A: through catp and cats; sometimes first a catp with a buffer too small,
// whose cursor the cats calls then go on with. Once the listing is over, no cursor is left.
void Station::catalogue() {
    if (chance(0.1)) {
        catalogue_of_bad_unit();
        return;
    }
    const bool only_data = chance(0.3);
    // The narrow filter keeps only names that begin with DATA, matching how expected is built
    // below.
    const std::string filter = only_data ? "DATA????DAT" : std::string(catalogue::name_size, '?');
    std::map<std::string, std::uint32_t> expected;
    for (const auto& [name, size] : world_.catalogue) {
        if (!only_data || name.rfind("DATA", 0) == 0) {
            expected[name] = size;
        }
    }
    // One buffer size from 17 to 300 bytes for every call of this listing.
    const auto buffer = static_cast<std::uint16_t>(uniform(17, 300));
    bool initial = true;
    if (chance(0.2)) {
        if (!catalogue_too_small(filter)) {
            return;
        }
        // After the too-small catp, the listing starts with cats on the cursor that catp left
        // open.
        initial = false;
    }
    std::set<std::string> seen;
    bool end = false;
    for (int call = 0; call < max_catalogue_calls && !stalled_ && !end; ++call, initial = false) {
        if (!catalogue_call(initial, filter, buffer, expected, seen, end)) {
            return;
        }
    }
    // Checked even when the call limit ended the loop before the listing did.
    if (seen.size() != expected.size()) {
        fail("catp", "listing gave " + std::to_string(seen.size()) + " of " +
                         std::to_string(expected.size()) + " entries");
    }
    // A cats after the end must answer no_catalogue, which shows the cursor was closed.
    Block after_end(task::network_application, task::cats);
    after_end.be16(mailbox::count, 200);
    after_end.bytes[catalogue::unit] = 1;
    if (const auto after = exchange("cats", after_end)) {
        check_reply("cats", after_end, *after,
                    {catalogue_reply::count, code(ErrorCode::no_catalogue), 0, 0,
                     catalogue_reply::trailer_value});
    }
}

void Station::record() {
    // kind 11 (one in twelve) deletes the record, expecting success. Kinds 0 to 2 expect errors,
    // and 3 to 10 read the record.
    const std::uint32_t kind = uniform(0, 11);
    if (kind == 11) {
        Block block(task::network_application, task::supenr);
        block.descriptor(1, world_.record_file_name, "DAT");
        if (const auto after = exchange("supenr", block)) {
            check_reply("supenr", block, *after, {short_reply::count, 0});
        }
        return;
    }
    Block block(task::network_application, task::chaenr);
    const Record& record = chance(0.5) ? world_.short_record : world_.long_record;
    std::uint16_t number = record.number;
    // 30% ask for 65535 bytes, and offsets are 0 in 60% of reads, otherwise up to 700;
    // record_delivery gives the bytes expected for that request.
    const auto requested = static_cast<std::uint16_t>(chance(0.3) ? 65535 : uniform(0, 700));
    const std::uint32_t offset = chance(0.6) ? 0 : uniform(0, 700);
    std::uint8_t error = 0;
    switch (kind) {
        case 0:
            number = 8;  // not in the record directory
            error = code(ErrorCode::no_record);
            block.descriptor(1, world_.record_file_name, "DAT");
            break;
        case 1:
            block.descriptor(1, "DATA1", "DAT");  // type 2
            error = code(ErrorCode::not_record_file);
            break;
        case 2:
            block.descriptor(1, "NORECORD", "DAT");
            error = code(ErrorCode::not_found);
            break;
        default:
            block.descriptor(1, world_.record_file_name, "DAT");
            break;
    }
    block.be16(chaenr_request::requested_length, requested);
    block.be16(chaenr_request::record_number, number);
    block.be24(chaenr_request::offset, offset);
    const auto after = exchange("chaenr", block);
    if (!after) {
        return;
    }
    // On an error no data is expected; the reply still echoes the requested record number.
    const Bytes delivered = error == 0 ? record_delivery(record, offset, requested) : Bytes{};
    const auto length = static_cast<std::uint32_t>(delivered.size());
    if (check_reply("chaenr", block, *after,
                    {chaenr_reply::count, error, hi(length), lo(length), chaenr_reply::filler_value,
                     hi(number), lo(number)})) {
        check_data("chaenr", *after, delivered);
    }
}

void Station::services() {
    switch (uniform(0, 2)) {
        case 0: {
            Block block(task::network_application, task::date);
            // The time is read before and after the exchange, so a correct server time lies
            // between them, with 2 seconds of slack each side.
            const std::time_t before = std::time(nullptr);
            const auto after = exchange("date", block);
            const std::time_t now = std::time(nullptr);
            if (!after || after->size() < mailbox::data) {
                return;
            }
            const Bytes& m = *after;
            std::tm fields{};
            fields.tm_mday = m[date_reply::day];
            fields.tm_mon = m[date_reply::month] - 1;
            // The year byte is used as tm_year, that is, years since 1900, and mktime reads the
            // fields as local time, choosing daylight saving itself.
            fields.tm_year = m[date_reply::year];
            fields.tm_hour = m[date_reply::hour];
            fields.tm_min = m[date_reply::minute];
            fields.tm_sec = m[date_reply::second];
            fields.tm_isdst = -1;
            const std::time_t told = std::mktime(&fields);
            const Bytes reply = slice(m, mailbox::reply, 2 + date_reply::own_size);
            // The date bytes are echoed from the reply, so this check covers only the count, the
            // status, the trailing 0 and the untouched area; the time check judges the values.
            check_reply("date", block, *after,
                        {date_reply::count, 0, m[date_reply::day], m[date_reply::month],
                         m[date_reply::year], m[date_reply::hour], m[date_reply::minute],
                         m[date_reply::second], 0});
            if (told < before - 2 || told > now + 2) {
                fail("date", "time " + hex(reply) + "is not the server's present time");
            }
            break;
        }
        case 1: {
            Block block(task::network_application, task::sysinf);
            if (const auto after = exchange("sysinf", block)) {
                check_reply("sysinf", block, *after, {sysinf_reply::count, 0, 3, 3, 0, 0, 3, 0});
            }
            break;
        }
        default: {
            Block block(task::network_application, task::clear);
            if (const auto after = exchange("clear", block)) {
                check_reply("clear", block, *after, {short_reply::count, 0});
            }
            break;
        }
    }
}

void Station::print() {
    const auto length = static_cast<std::uint16_t>(uniform(0, 400));
    // The sequence is the number of prints accepted so far, so a print whose reply failed leaves
    // its number to the next one.
    Bytes text = print_header(number_, static_cast<std::uint32_t>(printed_.size()), length);
    const Bytes body = random_bytes(generator_, length);
    text.insert(text.end(), body.begin(), body.end());
    Block block(task::network_application, task::imprim);
    // The data area is the text's length in two big-endian bytes followed by the text, whose
    // length is 8 header bytes plus the body.
    Bytes data{hi(static_cast<std::uint32_t>(text.size())),
               lo(static_cast<std::uint32_t>(text.size()))};
    data.insert(data.end(), text.begin(), text.end());
    block.data(data);
    const auto after = exchange("imprim", block);
    if (after && check_reply("imprim", block, *after, {short_reply::count, 0})) {
        printed_.push_back({text});
    }
}

void Station::bookkeeping() {
    const OwnFile& file = own_files_[uniform(0, 1)];
    switch (uniform(0, 2)) {
        case 0: {  // echoes the HeaderBuffer, which any station may have filled last
            Block block(task::network_application, task::resfi);
            block.descriptor(2, file.name, "DAT");
            if (const auto after = exchange("resfi", block);
                after && after->size() >= mailbox::data) {
                // Only the count, status and file number 1 are fixed; type, mode and length are
                // echoed from the reply.
                check_reply("resfi", block, *after,
                            Bytes{open_reply::count, 0, 1, (*after)[open_reply::type],
                                  (*after)[open_reply::mode], (*after)[open_reply::data_length],
                                  (*after)[open_reply::data_length + 1],
                                  (*after)[open_reply::data_length + 2]});
            }
            break;
        }
        case 1: {
            Block block(task::network_application, task::relfi);
            if (const auto after = exchange("relfi", block)) {
                check_reply("relfi", block, *after, {short_reply::count, 0});
            }
            break;
        }
        default: {  // deletes nothing: the end-of-run check finds the file intact
            Block block(task::network_application, task::supfi);
            block.descriptor(2, file.name, "DAT");
            if (const auto after = exchange("supfi", block)) {
                check_reply("supfi", block, *after,
                            {short_reply::count, code(ErrorCode::not_found)});
            }
            break;
        }
    }
}

void Station::unknown_code() {
    static constexpr std::array<std::uint8_t, 6> application_codes{0x21, 0x26, 0x2E,
                                                                   0x33, 0x3F, 0x43};
    const bool network = chance(0.3);
    // A third of these go to an unknown network code (1..7 or 10..255) with a random application
    // byte; the rest use an application code from the list under the application network task.
    const auto network_code =
        network ? static_cast<std::uint8_t>(chance(0.5) ? uniform(1, 7) : uniform(10, 255))
                : task::network_application;
    const std::uint8_t application =
        network ? static_cast<std::uint8_t>(uniform(0, 255))
                : application_codes[uniform(0, application_codes.size() - 1)];
    Block block(network_code, application);
    if (const auto after = exchange("unknown", block)) {
        // Counted as one expected notice on stderr before the reply is checked.
        ++notices_;
        check_reply("unknown", block, *after, {short_reply::count, 0});
    }
}

void Station::number_zero() {
    // The file number byte is left as client::request built it. lirfi and ecrfi expect not_open,
    // while ferfi expects success.
    const std::uint8_t which = static_cast<std::uint8_t>(uniform(0, 2));
    const std::uint8_t codes[] = {task::lirfi, task::ecrfi, task::ferfi};
    const char* names[] = {"lirfi", "ecrfi", "ferfi"};
    const Bytes replies[] = {{lirfi_reply::count, code(ErrorCode::not_open), 0, 0},
                             {short_reply::count, code(ErrorCode::not_open)},
                             {short_reply::count, 0}};
    Block block(task::network_application, codes[which]);
    block.be16(mailbox::count, 100);
    if (const auto after = exchange(names[which], block)) {
        check_reply(names[which], block, *after, replies[which]);
    }
}

}  // namespace quorvel::soak
