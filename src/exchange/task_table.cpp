/*
 * A fixed table ties a network task code, and for application tasks one application code, to a
 * command name and an optional handler. find_task scans it in order and stops at the first entry
 * whose codes match, so an entry with any application code answers every code of its network task.
 * Entries without a handler are listed but served as unknown.
 */
#include "exchange/task_table.hpp"

#include <array>

#include "disk/catalogue.hpp"
#include "disk/record_files.hpp"
#include "services/services.hpp"

namespace quorvel {

namespace {

// An empty application code matches every application code in find_task.
constexpr std::optional<std::uint8_t> any = std::nullopt;
constexpr std::uint8_t boot = network_task_boot;
constexpr std::uint8_t emulation = network_task_disk_emulation;
constexpr std::uint8_t app = network_task_application;

// clang-format off
constexpr std::array table{
    //       network    application  command    handler
    TaskEntry{boot,      any,         "dkboot",  nullptr},
    TaskEntry{emulation, any,         "kodost",  nullptr},
    TaskEntry{app,       0x20,        "date",    &serve_date},
    TaskEntry{app,       0x22,        "catp",    &serve_catp},
    TaskEntry{app,       0x23,        "cats",    &serve_cats},
    TaskEntry{app,       0x24,        "ouvfl",   nullptr},
    TaskEntry{app,       0x25,        "ouvfe",   nullptr},
    TaskEntry{app,       0x27,        "crefi",   nullptr},
    TaskEntry{app,       0x28,        "lirfi",   nullptr},
    TaskEntry{app,       0x29,        "ecrfi",   nullptr},
    TaskEntry{app,       0x2A,        "ferfi",   nullptr},
    TaskEntry{app,       0x2B,        "resfi",   nullptr},
    TaskEntry{app,       0x2C,        "relfi",   nullptr},
    TaskEntry{app,       0x2D,        "supfi",   nullptr},
    TaskEntry{app,       0x30,        "imprim",  &serve_imprim},
    TaskEntry{app,       0x31,        "sysinf",  &serve_sysinf},
    TaskEntry{app,       0x32,        "system",  nullptr},
    TaskEntry{app,       0x37,        "chbin",   nullptr},
    TaskEntry{app,       0x38,        "clear",   &serve_clear},
    TaskEntry{app,       0x41,        "chaenr",  &serve_chaenr},
    TaskEntry{app,       0x42,        "supenr",  &serve_supenr},
};
// clang-format on

}  // namespace

// The span views static storage and stays valid for the whole program.
std::span<const TaskEntry> task_table() {
    return table;
}

const TaskEntry* find_task(std::uint8_t network_code, std::uint8_t application_code) {
    for (const TaskEntry& entry : table) {
        if (entry.network_code == network_code &&
            (!entry.application_code || *entry.application_code == application_code)) {
            // A match without a handler ends the search with nullptr: find_task(app, 0x24) stops
            // at ouvfl and returns nullptr, while find_task(app, 0x20) returns the date entry.
            return entry.handler != nullptr ? &entry : nullptr;
        }
    }
    return nullptr;
}

}  // namespace quorvel
