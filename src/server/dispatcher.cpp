#include "exchange/dispatcher.hpp"

#include <cstdio>

#include "exchange/mailbox_layout.hpp"
#include "exchange/task_table.hpp"

namespace quorvel {

namespace {

// The station sees a served request with error code 0 and no data.
void write_unknown_reply(Request& request) {
    request.log.line(handler_indent, "unknown = consigne inconnue");
    request.mailbox.mark_served();
    request.mailbox.write_reply(ErrorCode::none);
}

std::string notice_text(const char* format, unsigned code) {
    char text[64];
    std::snprintf(text, sizeof text, format, code);
    return text;
}

}  // namespace

void dispatch(Request& request) {
    StationMailbox& mailbox = request.mailbox;
    const std::uint8_t length = mailbox.read_byte(mailbox::request_length);
    mailbox.read_byte(mailbox::hold);
    const std::uint8_t network_code = mailbox.read_byte(mailbox::network_task);
    const std::uint8_t application_code = mailbox.read_byte(mailbox::application_task);

    request.log.linef(request_indent,
                      "poste %02i: longueur=%i - tache reseau=%i - tache application=%i",
                      request.station(), length, network_code, application_code);

    if (const TaskEntry* task = find_task(network_code, application_code)) {
        task->handler(request);
        return;
    }
    write_unknown_reply(request);
    request.operator_notice =
        network_code == network_task_application
            ? notice_text("Code tache application inconnu = %02x", application_code)
            : notice_text("Code tache reseau inconnu = %02x", network_code);
}

}  // namespace quorvel
