#include "web_observer.hpp"

#include <string>

#include "exchange/station_text.hpp"
#include "protocol/error_code.hpp"
#include "protocol/request_layout.hpp"

namespace quorvel::web {

namespace {

const char* mode_name(ServiceMode mode) {
    switch (mode) {
        case ServiceMode::polling:
            return "polling";
        case ServiceMode::rotation:
            return "rotation";
        case ServiceMode::immediate:
            return "immediate";
    }
    return "rotation";
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) {
        text.pop_back();
    }
    return text;
}

bool opens_a_file(std::string_view command) {
    return command == "ouvfl" || command == "ouvfe" || command == "crefi";
}

}  // namespace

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

void WebObserver::attach(Server& server) {
    server_ = &server;
    server.state().observer = this;
    on_status(last_status_);
}

int WebObserver::open_files_of(int station, const ServerState& state) const {
    int count = 0;
    for (int number = 1; number < LogicalFileTable::slot_count; ++number) {
        if (opener_[static_cast<std::size_t>(number)] == station &&
            state.logical_files.is_open(static_cast<std::uint8_t>(number))) {
            count += 1;
        }
    }
    return count;
}

void WebObserver::on_request_served(const ServedRequest& request, const ServerState& state) {
    if (opens_a_file(request.command) && request.error == to_byte(ErrorCode::none) &&
        request.first_own_byte != 0) {
        opener_[request.first_own_byte] = static_cast<std::uint8_t>(request.station);
    }
    RequestEvent event;
    event.at = Clock::now();
    event.station = request.station;
    event.command = std::string(request.command);
    event.network_code = request.network_code;
    event.application_code = request.application_code;
    event.error = request.error;
    booted_[static_cast<std::size_t>(request.station)] |=
        request.served_as == "chbin" && request.command != "chbin";
    if (booted_[static_cast<std::size_t>(request.station)]) {
        event.application = application_name(state, request.station);
    }
    event.open_files = open_files_of(request.station, state);
    queue_.push(std::move(event));
}

void WebObserver::on_log_line(std::string_view line) {
    queue_.push(LogLineEvent{std::string(line)});
}

void WebObserver::on_log_cleared() {
    queue_.push(LogClearedEvent{});
    // A browse clears the log: the directories may have changed.
    on_status(last_status_);
}

void WebObserver::on_status(std::string_view text) {
    last_status_ = std::string(text);
    StatusEvent event;
    event.text = last_status_;
    if (server_ != nullptr) {
        event.mode = mode_name(server_->service().mode());
        event.polling_for_good = server_->service().on_polling_for_good();
        event.start_directory = server_->config().start_directory;
        event.system_directory = server_->config().system_directory;
        event.work_directory = server_->config().work_directory;
    }
    queue_.push(std::move(event));
}

}  // namespace quorvel::web
