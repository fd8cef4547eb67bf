#include "server/server.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "host/host_path.hpp"
#include "host/unit_reach.hpp"
#include "server/config_file.hpp"
#include "server/dispatcher.hpp"
#include "server/network_init.hpp"
#include "text/station_text.hpp"

namespace quorvel {

Server::Server(FrontEnd& front_end, ServerConfig config, ServiceOptions service)
    : front_end_(front_end),
      log_(front_end),
      mailbox_paths_(mailbox_paths(config)),
      service_(state_, mailbox_paths_, log_, front_end, std::move(service)) {
    state_.config = std::move(config);
    // The units serve the directories their paths name now, and no other put in their place.
    choose_unit_directory(state_.config.system_directory);
    choose_unit_directory(state_.config.work_directory);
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
    service_.tell_units(true);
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
    // A path longer than a unit directory may be is refused, and the operator hears why: it is
    // no cancelled browse.
    if (chosen && !chosen->empty()) {
        if (const std::size_t length = character_count(*chosen); length <= max_directory_length) {
            directory = directory_of_choice(*chosen);
            choose_unit_directory(directory);
        } else {
            front_end_.show_status(too_long_choice_line(unit, length, directory));
        }
    }
    log_.clear();
    initialise_network();
}

void Server::shut_down() {
    service_.stop();
    // A directory made in the start directory's place gets no quorvel.ini of this run.
    if (service_.start_directory_lost()) {
        front_end_.show_notice(notice_title, config_not_saved_text);
        return;
    }
    if (const ConfigSave save = write_config_file(state_.config);
        save.outcome == ConfigSave::Outcome::failed) {
        std::string text = config_not_saved_text;
        text.insert(text.size() - 1, " (" + save.why + ")");  // before the full stop
        front_end_.show_notice(notice_title, text);
    }
}

std::size_t character_count(std::string_view text) {
    // Every byte but the continuation bytes of a UTF-8 sequence starts a character.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string too_long_choice_line(Unit unit, std::size_t length, const std::string& directory) {
    const char letter = unit == Unit::system ? 'A' : 'B';
    return "Parcourir: le chemin choisi a " + std::to_string(length) +
           " caractères, plus que les " + std::to_string(max_directory_length) +
           " permis: " + letter + ": reste " + host_text(directory);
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
