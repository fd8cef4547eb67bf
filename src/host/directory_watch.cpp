#include "host/directory_watch.hpp"
#include "protocol/mailbox_layout.hpp"

namespace quorvel {

int mailbox_station(std::string_view name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    // Most names a watch reports are not mailboxes (the server's own files, a station's
    // temporary files): their length sets them aside before anything is built.
    if (name.size() != mailbox_file_name(mailbox::first_station).size()) {
        return 0;
    }
    std::string lowered(name);
    for (char& c : lowered) {
        c = lower(c);
    }
    for (int station = mailbox::first_station; station <= mailbox::last_station; ++station) {
        if (lowered == mailbox_file_name(station)) {
            return station;
        }
    }
    return 0;
}

}  // namespace quorvel
