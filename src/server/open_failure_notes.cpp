#include "server/open_failure_notes.hpp"

#include "text/station_text.hpp"

namespace quorvel {

namespace {

const char* reason_text(OpenFailure::Reason reason) {
    switch (reason) {
        case OpenFailure::Reason::missing:
            return "absent";
        case OpenFailure::Reason::not_allowed:
            return "accès refusé";
        case OpenFailure::Reason::not_regular:
            return "pas un fichier ordinaire";
        case OpenFailure::Reason::would_block:
            return "occupé par un autre programme";
        case OpenFailure::Reason::other:
            break;
    }
    return "erreur du système";
}

}  // namespace

std::string open_failure_line(const std::string& name, const OpenFailure& failure) {
    std::string line =
        "service: " + host_text(name) + " ne peut pas être ouvert (" + reason_text(failure.reason);
    if (const std::string words = failure.system_text(); !words.empty()) {
        line += ": " + host_text(words);
    }
    return line + ")";
}

std::optional<std::string> OpenFailureNotes::line_for(const std::string& name,
                                                      const OpenFailure& failure) {
    if (told_enough_ || told_.contains({name, failure.reason})) {
        return std::nullopt;
    }
    if (told_.size() >= max_told) {
        told_enough_ = true;
        told_.clear();
        return "service: d'autres fichiers ne peuvent pas être ouverts; ils ne sont plus signalés";
    }
    told_.emplace(name, failure.reason);
    return open_failure_line(name, failure);
}

}  // namespace quorvel
