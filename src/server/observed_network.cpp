/*
 * Builds what a NetworkObserver sees. served_request runs after a handler has answered. It
 * compares the task codes the station posted with the codes now in the mailbox, then reads the
 * reply's error and first own byte. It also keeps three records in ServerState: who opened each
 * file number, the name it was opened under, and which stations have booted. ObservedFrontEnd
 * hands each call to the inner front-end first, then copies log lines, clears and status lines to
 * the observer. watch must come first for a status to carry the server's mode and directories.
 */
#include "server/observed_network.hpp"

#include <span>
#include <string>
#include <vector>

#include "disk/file_descriptor.hpp"
#include "protocol/error_code.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/reply_layout.hpp"
#include "protocol/request_layout.hpp"
#include "server/server.hpp"
#include "server/task_table.hpp"
#include "text/station_text.hpp"

namespace quorvel {

namespace {

// The view points into the task table, which lasts as long as the program; unknown codes give "".
std::string_view command_of(std::uint8_t network_code, std::uint8_t application_code) {
    const TaskEntry* entry = find_task(task_table(), network_code, application_code);
    return entry != nullptr ? entry->command : std::string_view();
}

// The three commands whose reply's first own byte is the number of the file just opened.
bool opens_a_file(std::string_view command) {
    return command == "ouvfl" || command == "ouvfe" || command == "crefi";
}

// A descriptor field (unit, name, extension) as the operator reads it: "A:NAME.EXT" (unit 1 is
// A:, 2 is B:), name and extension each cut at their first space or zero byte as the server
// reads them, the station's bytes shown as the log shows them.
std::string descriptor_text(std::span<const std::uint8_t, descriptor::size> field) {
    const auto part = [&](std::size_t from, std::size_t count) {
        return station_text(cut_descriptor_text(field.subspan(from, count)));
    };
    const std::uint8_t unit = field[0];
    // Any unit other than system_unit or work_unit is shown as "?:". Example: unit B, name
    // "NOTES", extension "TXT" gives "B:NOTES.TXT"; an empty extension adds no dot.
    std::string name = unit == system_unit ? "A:" : unit == work_unit ? "B:" : "?:";
    name += part(1, descriptor::name_size);
    const std::string extension = part(1 + descriptor::name_size, descriptor::extension_size);
    if (!extension.empty()) {
        name += "." + extension;
    }
    return name;
}

// The NR3.DAT entry's boot descriptor.
std::string application_name(const ServerState& state, int station) {
    // A negative index or one past the table's end gives no name.
    const int index = state.current_application[static_cast<std::size_t>(station)];
    if (index < 0 || static_cast<std::size_t>(index) >= state.applications.entries.size()) {
        return {};
    }
    const auto& boot = state.applications.entries[static_cast<std::size_t>(index)].boot_descriptor;
    return descriptor_text(
        std::span<const std::uint8_t, descriptor::size>(boot.data(), descriptor::size));
}

std::vector<HeldFile> files_opened_by(const ServerState& state, int station) {
    std::vector<HeldFile> files;
    // Slot 0 is skipped. is_open is checked as well, because file_opener is only ever written at
    // an open here, so a closed slot still names its last opener.
    for (int number = 1; number < LogicalFileTable::slot_count; ++number) {
        if (state.file_opener[static_cast<std::size_t>(number)] == station &&
            state.logical_files.is_open(static_cast<std::uint8_t>(number))) {
            files.push_back(
                HeldFile{number, state.file_opened_as[static_cast<std::size_t>(number)]});
        }
    }
    return files;
}

}  // namespace

ServedRequest served_request(ServerState& server, StationMailbox& mailbox,
                             std::uint8_t network_code, std::uint8_t application_code) {
    ServedRequest request;
    request.station = server.current_station;
    request.network_code = network_code;
    request.application_code = application_code;
    // command comes from the codes as posted, which the caller read before the handler ran.
    // served_as comes from the mailbox now, so the two differ when a handler rewrote the request.
    request.command = command_of(network_code, application_code);
    request.served_as = command_of(mailbox.read_byte(mailbox::network_task),
                                   mailbox.read_byte(mailbox::application_task));
    request.error = mailbox.read_byte(mailbox::reply_error);
    request.first_own_byte = mailbox.read_byte(reply::own);
    // Only an open that succeeded with a nonzero file number is recorded; a later open of the same
    // number replaces the earlier opener and name.
    if (opens_a_file(request.command) && request.error == to_byte(ErrorCode::none) &&
        request.first_own_byte != 0) {
        server.file_opener[request.first_own_byte] = static_cast<std::uint8_t>(request.station);
        server.file_opened_as[request.first_own_byte] =
            descriptor_text(read_descriptor_field(mailbox));
    }
    bool& booted = server.booted[static_cast<std::size_t>(request.station)];
    // booted never goes back to false. It is set when a request posted as something else was
    // served as chbin, that is, a boot that found its application. A chbin posted directly does
    // not count.
    booted = booted || (request.served_as == "chbin" && request.command != "chbin");
    if (booted) {
        request.application = application_name(server, request.station);
    }
    request.opened = files_opened_by(server, request.station);
    // open_files is always the size of opened.
    request.open_files = static_cast<int>(request.opened.size());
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
    // A first status with no line of its own, carrying only the mode and directories.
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
        // Without a server, the status carries just the text; its mode and directories stay empty.
        NetworkStatus status;
        status.text = std::string(text);
        observer_.on_status(status);
    }
}

}  // namespace quorvel
