#include <array>

#include "protocol/reply_layout.hpp"
#include "services/services.hpp"

namespace quorvel {

void sysinf(Request& request) {
    request.log.line(handler_indent, "sysinf = demander les caractéristiques du système");
    request.mailbox.mark_served();
    // The six characteristic bytes are constants of the server.
    constexpr std::array<std::uint8_t, sysinf_reply::own_size> characteristics{3, 3, 0, 0, 3, 0};
    request.mailbox.write_reply(ErrorCode::none, characteristics);
}

void clear(Request& request) {
    // No station descriptor is kept: nothing to clear, catalogue listings included.
    request.log.line(handler_indent, "clear = nettoyer le descripteur de poste au central");
    request.mailbox.mark_served();
    request.mailbox.write_reply(ErrorCode::none);
}

}  // namespace quorvel
