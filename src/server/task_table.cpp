/*
 * Maps a request's network and application task codes to the command that serves it. Each entry
 * pairs the codes with a name and a handler made from run, which adapts each family's handler to
 * the common Handler signature; find_task scans a table in order and returns the first entry that
 * matches.
 */
#include "server/task_table.hpp"

#include <array>
#include <type_traits>

#include "boot/boot_handlers.hpp"
#include "disk/binary_load.hpp"
#include "disk/catalogue.hpp"
#include "disk/logical_file_handlers.hpp"
#include "disk/read_write_handlers.hpp"
#include "disk/record_files.hpp"
#include "protocol/task_codes.hpp"
#include "services/services.hpp"

namespace quorvel {

namespace {

// A handler that takes the Request alone, or the Request and its family's part of the state.
template <auto handler>
void run(Request& request, ServerState& server) {
    // Chosen at compile time: a handler callable with the Request alone never sees the state, the
    // others get the whole ServerState.
    if constexpr (std::is_invocable_v<decltype(handler), Request&>) {
        handler(request);
    } else {
        handler(request, server);
    }
}

// An entry with no application code matches every application code under its network code.
constexpr std::optional<std::uint8_t> any = std::nullopt;
constexpr std::uint8_t boot = task::network_boot;
constexpr std::uint8_t emulation = task::network_disk_emulation;
constexpr std::uint8_t app = task::network_application;

// clang-format off
constexpr std::array entries{
    //        network    application    command   handler
    TaskEntry{boot,      any,           "dkboot", &run<dkboot>},
    TaskEntry{emulation, any,           "kodost", &run<kodost>},
    TaskEntry{app,       task::date,    "date",   &run<date>},
    TaskEntry{app,       task::catp,    "catp",   &run<catp>},
    TaskEntry{app,       task::cats,    "cats",   &run<cats>},
    TaskEntry{app,       task::ouvfl,   "ouvfl",  &run<ouvfl>},
    TaskEntry{app,       task::ouvfe,   "ouvfe",  &run<ouvfe>},
    TaskEntry{app,       task::crefi,   "crefi",  &run<crefi>},
    TaskEntry{app,       task::lirfi,   "lirfi",  &run<lirfi>},
    TaskEntry{app,       task::ecrfi,   "ecrfi",  &run<ecrfi>},
    TaskEntry{app,       task::ferfi,   "ferfi",  &run<ferfi>},
    TaskEntry{app,       task::resfi,   "resfi",  &run<resfi>},
    TaskEntry{app,       task::relfi,   "relfi",  &run<relfi>},
    TaskEntry{app,       task::supfi,   "supfi",  &run<supfi>},
    TaskEntry{app,       task::imprim,  "imprim", &run<imprim>},
    TaskEntry{app,       task::sysinf,  "sysinf", &run<sysinf>},
    TaskEntry{app,       task::system,  "system", &run<system>},
    TaskEntry{app,       task::chbin,   "chbin",  &run<chbin>},
    TaskEntry{app,       task::clear,   "clear",  &run<clear>},
    TaskEntry{app,       task::chaenr,  "chaenr", &run<chaenr>},
    TaskEntry{app,       task::supenr,  "supenr", &run<supenr>},
};
// clang-format on

}  // namespace

std::span<const TaskEntry> task_table() {
    return entries;
}

const TaskEntry* find_task(std::span<const TaskEntry> table, std::uint8_t network_code,
                           std::uint8_t application_code) {
    // The first match wins, so an entry with any must come after the entries of its network code
    // that name an application code; here each network code with any has only that entry.
    for (const TaskEntry& entry : table) {
        if (entry.network_code == network_code &&
            (!entry.application_code || *entry.application_code == application_code)) {
            return &entry;
        }
    }
    // No entry matched: the caller takes the unknown path.
    return nullptr;
}

}  // namespace quorvel
