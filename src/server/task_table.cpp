#include "exchange/task_table.hpp"

#include <array>

#include "boot/boot_handlers.hpp"
#include "disk/binary_load.hpp"
#include "disk/catalogue.hpp"
#include "disk/logical_file_handlers.hpp"
#include "disk/read_write_handlers.hpp"
#include "disk/record_files.hpp"
#include "services/services.hpp"

namespace quorvel {

namespace {

constexpr std::optional<std::uint8_t> any = std::nullopt;
constexpr std::uint8_t boot = network_task_boot;
constexpr std::uint8_t emulation = network_task_disk_emulation;
constexpr std::uint8_t app = network_task_application;

// clang-format off
constexpr std::array table{
    //       network    application  command    handler
    TaskEntry{boot,      any,         "dkboot",  &dkboot},
    TaskEntry{emulation, any,         "kodost",  &kodost},
    TaskEntry{app,       0x20,        "date",    &date},
    TaskEntry{app,       0x22,        "catp",    &catp},
    TaskEntry{app,       0x23,        "cats",    &cats},
    TaskEntry{app,       0x24,        "ouvfl",   &ouvfl},
    TaskEntry{app,       0x25,        "ouvfe",   &ouvfe},
    TaskEntry{app,       0x27,        "crefi",   &crefi},
    TaskEntry{app,       0x28,        "lirfi",   &lirfi},
    TaskEntry{app,       0x29,        "ecrfi",   &ecrfi},
    TaskEntry{app,       0x2A,        "ferfi",   &ferfi},
    TaskEntry{app,       0x2B,        "resfi",   &resfi},
    TaskEntry{app,       0x2C,        "relfi",   &relfi},
    TaskEntry{app,       0x2D,        "supfi",   &supfi},
    TaskEntry{app,       0x30,        "imprim",  &imprim},
    TaskEntry{app,       0x31,        "sysinf",  &sysinf},
    TaskEntry{app,       0x32,        "system",  &system},
    TaskEntry{app,       0x37,        "chbin",   &chbin},
    TaskEntry{app,       0x38,        "clear",   &clear},
    TaskEntry{app,       0x41,        "chaenr",  &chaenr},
    TaskEntry{app,       0x42,        "supenr",  &supenr},
};
// clang-format on

}  // namespace

std::span<const TaskEntry> task_table() {
    return table;
}

const TaskEntry* find_task(std::uint8_t network_code, std::uint8_t application_code) {
    for (const TaskEntry& entry : table) {
        if (entry.network_code == network_code &&
            (!entry.application_code || *entry.application_code == application_code)) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace quorvel
