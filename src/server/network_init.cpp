#include "server/network_init.hpp"

#include "host/name_lookup.hpp"
#include "host/program_command.hpp"
#include "host/unit_reach.hpp"
#include "text/command_text.hpp"
#include "text/station_text.hpp"

namespace quorvel {

std::string nr3_dat_path(const ServerConfig& config) {
    if (unit_refused(unit_reach(config.system_directory, config.start_directory)) ||
        config.system_directory.empty()) {
        return {};  // no directory, no NR3.DAT
    }
    const std::string exact = config.system_directory + "nr3.dat";
    if (auto found = find_host_file(config.system_directory, "nr3.dat")) {
        // A link leading out of A: is as a file that is not there: no path, no NR3.DAT.
        return entry_in_unit(config.system_directory, *found) ? *found : std::string();
    }
    return exact;
}

std::string demo_hint_line(const ServerConfig& config, const std::string& disk_tool) {
    return "Pour un essai : " + disk_tool + " demo " + command_argument(config.start_directory) +
           ", puis choisir " + default_config(config.start_directory).system_directory + " pour A:";
}

std::string demo_hint_line(const ServerConfig& config) {
    return demo_hint_line(config, program_command(disk_tool_name));
}

bool initialise_network(ServerState& server, EventLog& log) {
    const auto nr3_dat = HostFile::open(nr3_dat_path(server.config), HostFile::Mode::read);
    // The open refuses a FIFO or a device without waiting on it.
    if (!nr3_dat) {
        server.applications.count = 0;
        log.line(request_indent, "");
        log.line(request_indent, "ERREUR: le nanoréseau ne peut pas être initialisé.");
        log.line(request_indent, "Le répertoire système ne contient pas le fichier NR3.DAT");
        log.line(request_indent, "Sélectionner un nouveau répertoire pour A:");
        log.line(request_indent, "");
        return false;
    }
    server.applications.load(*nr3_dat);

    log.line(request_indent, "");
    log.line(request_indent, "Le nanoréseau est initialisé.");
    // Shown as text: a control byte of a hand-written quorvel.ini never drives the terminal.
    log.linef(request_indent, "Disquette A: (système) : %s",
              host_text(server.config.system_directory).c_str());
    log.linef(request_indent, "Disquette B: (travail)    : %s",
              host_text(server.config.work_directory).c_str());
    log.line(request_indent, "");

    server.logical_files.empty();
    return true;
}

}  // namespace quorvel
