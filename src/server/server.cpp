#include "server/server.hpp"

#include <filesystem>
#include <system_error>

#include "host/host_path.hpp"
#include "server/config_file.hpp"
#include "server/dispatcher.hpp"
#include "server/network_init.hpp"
#include "server/unit_directory.hpp"

namespace quorvel {

Server::Server(FrontEnd& front_end, ServerConfig config, ServiceOptions service)
    : front_end_(front_end),
      log_(front_end),
      mailbox_paths_(mailbox_paths(config)),
      service_(state_, mailbox_paths_, log_, front_end, std::move(service)) {
    state_.config = std::move(config);
}

void Server::start_network() {
    front_end_.show_status(service_status_line(service_.mode()));
    state_.current_station = 0;
    initialise_network();
}

void Server::wake() {
    service_.wake();
}

void Server::initialise_network() {
    // The operator hears of a missing or refused unit directory once per initialisation; the
    // EventLog's lines stay as they are.
    const UnitDirectoryWarnings warnings = check_unit_directories(state_.config);
    for (const auto& warning : {warnings.system, warnings.work}) {
        if (warning) {
            front_end_.show_status(*warning);
        }
    }
    if (quorvel::initialise_network(state_, log_)) {
        service_.start();
    } else {
        // How to try the server at once: a status line, beside the EventLog's own lines.
        front_end_.show_status(demo_hint_line(state_.config));
    }
}

void Server::browse(Unit unit, const FileChooser& choose) {
    service_.stop();
    std::string& directory =
        unit == Unit::system ? state_.config.system_directory : state_.config.work_directory;
    const auto chosen =
        choose ? choose(directory, state_.config.start_directory) : std::optional<std::string>{};
    // A path longer than the chooser's 260-character buffer counts as a failed choice.
    if (chosen && !chosen->empty() && chosen->size() <= max_directory_length) {
        directory = directory_of_choice(*chosen);
    }
    log_.clear();
    initialise_network();
}

void Server::shut_down() {
    service_.stop();
    // A directory made in the start directory's place gets no quorvel.ini of this run.
    if (service_.start_directory_lost() || write_config_file(state_.config) == ConfigSave::failed) {
        front_end_.show_notice(notice_title, config_not_saved_text);
    }
}

std::string directory_of_choice(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(host_path(path), error)) {
        return as_unit_directory(path);
    }
    return as_unit_directory(directory_of_chosen_file(path));
}

std::string directory_of_chosen_file(const std::string& path) {
    for (std::size_t i = path.size(); i-- > 1;) {
        if (path[i] == path_separator || (path_separator == '\\' && path[i] == '/')) {
            return path.substr(0, i + 1);
        }
    }
    return path;
}

}  // namespace quorvel
