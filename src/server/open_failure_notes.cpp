/*
 * Turns open and write failures into operator lines. Each holds a French reason for the Reason
 * value, then the system's own text after a colon when there is any. That is wrapped in "service:
 * NAME ne peut pas être ouvert (...)" or "... écrit (...)". OpenFailureNotes remembers each (name,
 * kind, reason) it has told and returns a line only the first time. Once max_told of them are
 * held, the next new failure brings one closing line, and every failure after that is silent for
 * the rest of the object's life.
 */
#include "server/open_failure_notes.hpp"

#include "text/station_text.hpp"

namespace quorvel {

namespace {

// Reason::other, and any value the switch does not name, fall through to "erreur du système".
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

const char* reason_text(WriteFailure::Reason reason) {
    switch (reason) {
        case WriteFailure::Reason::no_space:
            return "disque plein";
        case WriteFailure::Reason::too_large:
            return "taille de fichier limite atteinte";
        case WriteFailure::Reason::io_error:
            return "erreur d'entrée-sortie";
        case WriteFailure::Reason::other:
            break;
    }
    return "erreur du système";
}

template <typename Failure>
std::string words_of(const Failure& failure) {
    std::string words = reason_text(failure.reason);
    // With no system text, the words are the reason alone: "absent".
    if (const std::string system = failure.system_text(); !system.empty()) {
        words += ": " + host_text(system);
    }
    return words;
}

}  // namespace

std::string failure_words(const OpenFailure& failure) {
    return words_of(failure);
}

std::string failure_words(const WriteFailure& failure) {
    return words_of(failure);
}

std::string open_failure_line(const std::string& name, const OpenFailure& failure) {
    return "service: " + host_text(name) + " ne peut pas être ouvert (" + failure_words(failure) +
           ")";
}

std::string write_failure_line(const std::string& name, const WriteFailure& failure) {
    return "service: " + host_text(name) + " ne peut pas être écrit (" + failure_words(failure) +
           ")";
}

std::optional<std::string> OpenFailureNotes::line_for(const std::string& name,
                                                      const OpenFailure& failure) {
    // Reasons become ints, so Kind is what keeps an open reason apart from a write reason with the
    // same value.
    return first_time(name, Kind::open, static_cast<int>(failure.reason),
                      open_failure_line(name, failure));
}

std::optional<std::string> OpenFailureNotes::line_for(const std::string& name,
                                                      const WriteFailure& failure) {
    return first_time(name, Kind::write, static_cast<int>(failure.reason),
                      write_failure_line(name, failure));
}

std::optional<std::string> OpenFailureNotes::first_time(const std::string& name, Kind kind,
                                                        int reason, std::string line) {
    // Once told_enough_ is set, the set is never consulted again, so even names told earlier stay
    // silent.
    if (told_enough_ || told_.contains({name, {kind, reason}})) {
        return std::nullopt;
    }
    // Example: with 1000 entries held, the 1001st new failure gets the closing line instead of its
    // own and is not stored. The clear frees the set's memory.
    if (told_.size() >= max_told) {
        told_enough_ = true;
        told_.clear();
        return "service: d'autres fichiers ne peuvent pas être ouverts ou écrits; ils ne sont "
               "plus signalés";
    }
    told_.emplace(name, std::make_pair(kind, reason));
    return line;
}

}  // namespace quorvel
