#include <vector>

#include "console/server_config.hpp"
#include "host/host_file.hpp"
#include "services/services.hpp"

namespace quorvel {

void imprim(Request& request) {
    StationMailbox& mailbox = request.mailbox;
    request.log.line(handler_indent, "imprim = utiliser l'imprimante du central");
    mailbox.mark_served();

    ErrorCode error = ErrorCode::printer;
    int printed = 0;
    auto spool = HostFile::open(path_in_start_directory(request.server.config, printer_spool_file),
                                HostFile::Mode::append);
    if (spool) {
        std::array<std::uint8_t, 2> count_bytes{};
        mailbox.read_data(imprim_request::count, count_bytes);
        // Characters past the end of the mailbox are printed as 255.
        std::vector<std::uint8_t> characters(static_cast<std::size_t>(count_bytes[0]) << 8 |
                                             count_bytes[1]);
        mailbox.read_data(imprim_request::characters, characters);
        // A text the host refused is not reported as printed.
        if (spool->append(characters)) {
            error = ErrorCode::none;
            printed = static_cast<int>(characters.size());
        }
        spool.reset();
    }
    mailbox.write_reply(error);
    request.log.linef(handler_indent, "%i caractères imprimés, code erreur %i", printed,
                      to_byte(error));
}

}  // namespace quorvel
