/*
 * Serves a station's request by reading its length and its two task codes from the mailbox,
 * logging them, and running the handler that find_task picks from the table. A code pair with no
 * handler gets a served reply with error code none, plus a notice that names the unknown code.
 * serve_request builds the Request with a DispatchAgain that leads back to dispatch through a
 * DispatchContext on its own stack, so a rewritten request goes through the same table. It then
 * moves what the handlers left for the operator into a ForOperator.
 */
#include "server/dispatcher.hpp"

#include <cstdio>

#include "protocol/mailbox_layout.hpp"
#include "protocol/task_codes.hpp"

namespace quorvel {

namespace {

// The station sees a served request with error code 0 and no data.
void write_unknown_reply(Request& request) {
    request.log.line(handler_indent, "unknown = consigne inconnue");
    request.mailbox.mark_served();
    request.mailbox.write_reply(ErrorCode::none);
}

// A byte printed with "%02x" takes at most two digits, so the text always fits in 64 characters:
// code 0x2a gives "Code tache application inconnu = 2a".
std::string notice_text(const char* format, unsigned code) {
    char text[64];
    std::snprintf(text, sizeof text, format, code);
    return text;
}

// What a rewritten request needs to go through the table again.
struct DispatchContext {
    std::span<const TaskEntry> table;
    ServerState& server;
};

// context is the DispatchContext that serve_request made; it is valid only while that call runs.
void dispatch_in_context(void* context, Request& request) {
    auto& again = *static_cast<DispatchContext*>(context);
    dispatch(again.table, again.server, request);
}

}  // namespace

void dispatch(std::span<const TaskEntry> table, ServerState& server, Request& request) {
    StationMailbox& mailbox = request.mailbox;
    const std::uint8_t length = mailbox.read_byte(mailbox::request_length);
    const std::uint8_t network_code = mailbox.read_byte(mailbox::network_task);
    const std::uint8_t application_code = mailbox.read_byte(mailbox::application_task);

    request.log.linef(request_indent,
                      "poste %02i: longueur=%i - tache reseau=%i - tache application=%i",
                      request.station(), length, network_code, application_code);

    if (const TaskEntry* entry = find_task(table, network_code, application_code)) {
        entry->handler(request, server);
        return;
    }
    // The reply is written first, so the station is answered even though no handler ran.
    write_unknown_reply(request);
    // Under the application network code, the application code is the unknown one; any other
    // network code is itself unknown.
    request.operator_notice =
        network_code == task::network_application
            ? notice_text("Code tache application inconnu = %02x", application_code)
            : notice_text("Code tache reseau inconnu = %02x", network_code);
}

ForOperator serve_request(std::span<const TaskEntry> table, ServerState& server,
                          StationMailbox& mailbox, EventLog& log) {
    // context lives on the stack for the whole dispatch, which is as long as the request holding a
    // pointer to it.
    DispatchContext context{table, server};
    Request request{mailbox, log, server.config, server.current_station,
                    DispatchAgain(&dispatch_in_context, &context)};
    dispatch(table, server, request);
    // The request is dropped on return, so its operator lists are moved out rather than copied.
    return {std::move(request.operator_notice), std::move(request.failed_opens),
            std::move(request.failed_writes), std::move(request.status_lines)};
}

}  // namespace quorvel
