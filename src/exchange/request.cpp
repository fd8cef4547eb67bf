/*
 * Writes bulk data to the mailbox; on refusal, it logs the refusal and notes the mailbox file's
 * failure for the operator.
 */
#include "exchange/request.hpp"

namespace quorvel {

bool deliver_data(Request& request, std::uint64_t position, std::span<const std::uint8_t> bytes) {
    if (request.mailbox.write_data(position, bytes)) {
        return true;
    }
    request.log.linef(handler_indent, "données refusées par la boîte aux lettres, erreur %i",
                      to_byte(data_refused));
    request.failed_writes.push_back(
        {mailbox_file_name(request.station()), request.mailbox.write_failure()});
    return false;
}

}  // namespace quorvel
