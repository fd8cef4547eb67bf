#include "server/observed_network.hpp"

#include <string>

#include "protocol/error_code.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/reply_layout.hpp"
#include "protocol/request_layout.hpp"
#include "server/server.hpp"
#include "server/task_table.hpp"
#include "text/station_text.hpp"

namespace quorvel {

namespace {

std::string_view command_of(std::uint8_t network_code, std::uint8_t application_code) {
    const TaskEntry* entry = find_task(task_table(), network_code, application_code);
    return entry != nullptr ? entry->command : std::string_view();
}

bool opens_a_file(std::string_view command) {
    return command == "ouvfl" || command == "ouvfe" || command == "crefi";
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) {
        text.pop_back();
    }
    return text;
}

// The NR3.DAT entry's boot descriptor as the operator reads it: "A:NAME.EXT" (unit 1 is A:, 2
// is B:), the station's bytes shown as the log shows them.
std::string application_name(const ServerState& state, int station) {
    const int index = state.current_application[static_cast<std::size_t>(station)];
    if (index < 0 || static_cast<std::size_t>(index) >= state.applications.entries.size()) {
        return {};
    }
    const auto& descriptor =
        state.applications.entries[static_cast<std::size_t>(index)].boot_descriptor;
    const auto bytes = [&](std::size_t from, std::size_t count) {
        return trimmed(station_text(
            std::string_view(reinterpret_cast<const char*>(descriptor.data()) + from, count)));
    };
    const std::uint8_t unit = descriptor[0];
    std::string name = unit == system_unit ? "A:" : unit == work_unit ? "B:" : "?:";
    name += bytes(1, descriptor::name_size);
    const std::string extension = bytes(1 + descriptor::name_size, descriptor::extension_size);
    if (!extension.empty()) {
        name += "." + extension;
    }
    return name;
}

int open_files_of(const ServerState& state, int station) {
    int count = 0;
    for (int number = 1; number < LogicalFileTable::slot_count; ++number) {
        if (state.file_opener[static_cast<std::size_t>(number)] == station &&
            state.logical_files.is_open(static_cast<std::uint8_t>(number))) {
            count += 1;
        }
    }
    return count;
}

}  // namespace

ServedRequest served_request(ServerState& server, StationMailbox& mailbox,
                             std::uint8_t network_code, std::uint8_t application_code) {
    ServedRequest request;
    request.station = server.current_station;
    request.network_code = network_code;
    request.application_code = application_code;
    request.command = command_of(network_code, application_code);
    request.served_as = command_of(mailbox.read_byte(mailbox::network_task),
                                   mailbox.read_byte(mailbox::application_task));
    request.error = mailbox.read_byte(mailbox::reply_error);
    request.first_own_byte = mailbox.read_byte(reply::own);
    if (opens_a_file(request.command) && request.error == to_byte(ErrorCode::none) &&
        request.first_own_byte != 0) {
        server.file_opener[request.first_own_byte] = static_cast<std::uint8_t>(request.station);
    }
    bool& booted = server.booted[static_cast<std::size_t>(request.station)];
    booted = booted || (request.served_as == "chbin" && request.command != "chbin");
    if (booted) {
        request.application = application_name(server, request.station);
    }
    request.open_files = open_files_of(server, request.station);
    return request;
}

NetworkStatus network_status(const Server& server, std::string_view text) {
    NetworkStatus status;
    status.text = std::string(text);
    status.mode = std::string(service_mode_name(server.service().mode()));
    status.polling_for_good = server.service().on_polling_for_good();
    status.start_directory = server.config().start_directory;
    status.system_directory = server.config().system_directory;
    status.work_directory = server.config().work_directory;
    return status;
}

void ObservedFrontEnd::watch(const Server& server) {
    server_ = &server;
    observer_.on_status(network_status(server, ""));
}

void ObservedFrontEnd::append_log_line(std::string_view line) {
    inner_.append_log_line(line);
    observer_.on_log_line(line);
}

void ObservedFrontEnd::clear_log() {
    inner_.clear_log();
    observer_.on_log_cleared();
    // A browse clears the log: the directories may have changed.
    if (server_ != nullptr) {
        observer_.on_status(network_status(*server_, ""));
    }
}

void ObservedFrontEnd::show_status(std::string_view text) {
    inner_.show_status(text);
    if (server_ != nullptr) {
        observer_.on_status(network_status(*server_, text));
    } else {
        NetworkStatus status;
        status.text = std::string(text);
        observer_.on_status(status);
    }
}

}  // namespace quorvel
