/*
 * Turns each unit's UnitReach into an operator line and remembers, per unit, the last reach told,
 * so a periodic call speaks only when a state changes.
 */
#include "server/unit_directory.hpp"

#include "text/station_text.hpp"

namespace quorvel {

std::optional<std::string> unit_warning(char letter, const std::string& directory,
                                        UnitReach reach) {
    const std::string unit =
        std::string("Disquette ") + letter + ": le répertoire " + host_text(directory);
    switch (reach) {
        case UnitReach::usable:
        case UnitReach::none:
            return std::nullopt;
        case UnitReach::missing:
            return unit + " n'existe pas";
        case UnitReach::unusable_path:
            return unit + " contient un octet nul, qu'aucun chemin ne peut porter: " + letter +
                   ": n'est pas servi";
        case UnitReach::over_start_directory:
            return unit + " est le répertoire de départ ou le contient: " + letter +
                   ": n'est pas servi";
        case UnitReach::replaced:
            return unit +
                   " n'est plus le répertoire choisi (remplacé pendant le service): " + letter +
                   ": n'est pas servi; choisissez-le à nouveau";
    }
    // Reached only for a value outside the enumerators.
    return std::nullopt;
}

void UnitWarnings::tell(const ServerConfig& config, FrontEnd& front_end, bool again) {
    // Index 0 is A (system directory), 1 is B (work directory); told_ uses the same indices.
    const std::array<std::pair<char, const std::string*>, 2> units = {
        std::pair{'A', &config.system_directory}, std::pair{'B', &config.work_directory}};
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto [letter, directory] = units[i];
        const UnitReach reach = unit_reach(*directory, config.start_directory);
        // On the first call told_ holds nullopt, which equals no reach, so every unit counts as
        // changed.
        if (!again && told_[i] == reach) {
            continue;
        }
        // Recorded even when no line follows, so a unit that becomes usable and is later lost
        // again is told again.
        told_[i] = reach;
        if (const auto line = unit_warning(letter, *directory, reach)) {
            front_end.show_status(*line);
        }
    }
}

}  // namespace quorvel
