#include "boot/boot_handlers.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "protocol/mailbox_layout.hpp"
#include "protocol/request_layout.hpp"
#include "protocol/task_codes.hpp"

namespace quorvel {

namespace {

// Bytes 0..3 become 24, 0, 9, 0x37 and the entry's boot descriptor goes from byte 11 on, up to
// and including its first zero byte; every other byte keeps what the station wrote. Then the
// rewritten request, a chbin request for the application's boot file, is dispatched again on
// the same open mailbox.
void load_application(Request& request, const BootState& boot, std::size_t entry) {
    const std::array<std::uint8_t, 4> head{chbin_request::length, 0, task::network_application,
                                           task::chbin};
    request.mailbox.write_bytes(mailbox::request_length, head);
    request.mailbox.write_bytes(mailbox::descriptor,
                                boot.applications.entries[entry].boot_descriptor_string());
    request.dispatch_again(request);
}

}  // namespace

void dkboot(Request& request, BootState& boot) {
    request.log.line(handler_indent, "dkboot = appel initial");
    request.mailbox.mark_served();

    std::array<std::uint8_t, nr3::signature_size> signature{};
    request.mailbox.read_bytes(dkboot_request::signature, signature);

    const ApplicationTable& table = boot.applications;
    const auto first = table.entries.begin();
    const auto last = first + table.count;
    const auto match = std::find_if(
        first, last, [&](const ApplicationEntry& entry) { return entry.signature == signature; });
    if (match == last) {
        request.log.line(handler_indent, "signature de l'application non trouvée dans nr3.dat");
        return;
    }
    const auto entry = static_cast<std::size_t>(match - first);
    boot.current_application[static_cast<std::size_t>(request.station())] = static_cast<int>(entry);
    load_application(request, boot, entry);
}

void kodost(Request& request) {
    request.log.line(handler_indent, "kodost = emulation disque Thomson");
    request.mailbox.mark_served();
}

void system(Request& request, BootState& boot) {
    request.log.line(handler_indent, "system = revenir au niveau du système d'exploitation");
    // The entry is used as the table holds it, also when a later initialisation read fewer
    // entries: what an earlier one wrote there, or all zero bytes (chbin then answers ERR_UNIT).
    const int entry = boot.current_application[static_cast<std::size_t>(request.station())];
    load_application(request, boot, static_cast<std::size_t>(entry));
}

}  // namespace quorvel
