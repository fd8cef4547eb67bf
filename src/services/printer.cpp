#include <vector>

#include "exchange/server_config.hpp"
#include "host/host_file.hpp"
#include "host/whole_write.hpp"
#include "protocol/mailbox_layout.hpp"
#include "services/services.hpp"

namespace quorvel {

void imprim(Request& request) {
    StationMailbox& mailbox = request.mailbox;
    request.log.line(handler_indent, "imprim = utiliser l'imprimante du central");
    mailbox.mark_served();

    ErrorCode error = ErrorCode::printer;
    int printed = 0;
    // Never through a link, and only a regular file: anything else is an unwritable spool.
    const std::string path = path_in_start_directory(request.config, printer_spool_file);
    auto spool = HostFile::open(path, HostFile::Mode::append, HostFile::Links::refuse);
    if (spool) {
        const std::uint16_t count =
            mailbox.read_be16(static_cast<std::uint32_t>(mailbox::data + imprim_request::count));
        // Characters past the end of the mailbox are printed as 255.
        std::vector<std::uint8_t> characters(count);
        mailbox.read_data(imprim_request::characters, characters);
        // A text the host refused is not reported as printed, and leaves the spool as it was:
        // the station's retry prints it once.
        if (append_whole(*spool, characters)) {
            error = ErrorCode::none;
            printed = static_cast<int>(characters.size());
        } else {
            request.failed_writes.push_back({path, spool->write_failure()});
        }
        spool.reset();
    }
    mailbox.write_reply(error);
    request.log.linef(handler_indent, "%i caractères imprimés, code erreur %i", printed,
                      to_byte(error));
}

}  // namespace quorvel
