// The error codes a station reads in byte 65 of its reply. The values are the wire values.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel {

enum class ErrorCode : std::uint8_t {
    none = 0,
    unit = 128,              // ERR_UNIT: the unit byte is neither 1 nor 2
    end_of_catalogue = 133,  // ERR_END_OF_CATALOGUE: these are the listing's last entries
    not_found = 134,         // ERR_NOT_FOUND: cannot be opened or created; no (further) entry
    no_slot = 140,           // ERR_NO_SLOT: all 255 logical file numbers in use
    not_open = 147,          // ERR_NOT_OPEN: the logical file number names no open file
    end_of_file = 149,       // ERR_END_OF_FILE: offset at or past the data end, or a short read
    not_record_file = 153,   // ERR_NOT_RECORD_FILE: the file's type is not 5
    buffer_too_small = 157,  // ERR_BUFFER_TOO_SMALL: catalogue buffer of 16 bytes or less
    too_long = 160,          // ERR_TOO_LONG: more than 24576 bytes asked for
    no_catalogue = 161,      // ERR_NO_CATALOGUE: the station has no open listing
    printer = 167,           // ERR_PRINTER: the printer spool file cannot be opened
    no_record = 181,         // ERR_NO_RECORD: the record number is not in the directory
};

// What chbin, lirfi, chaenr and the catalogue answer when the mailbox refuses their data (a
// full disk): the file's data cannot be delivered, as when it cannot be read. Every one of them
// already answers this code for a file it cannot deliver, so stations treat it as a failure.
inline constexpr ErrorCode data_refused = ErrorCode::not_found;

constexpr std::uint8_t to_byte(ErrorCode code) {
    return static_cast<std::uint8_t>(code);
}

// The name stations and tools show for a code ("ERR_NOT_FOUND"); "" for success, "ERR_?" else.
constexpr std::string_view error_name(std::uint8_t code) {
    switch (static_cast<ErrorCode>(code)) {
        case ErrorCode::none:
            return "";
        case ErrorCode::unit:
            return "ERR_UNIT";
        case ErrorCode::end_of_catalogue:
            return "ERR_END_OF_CATALOGUE";
        case ErrorCode::not_found:
            return "ERR_NOT_FOUND";
        case ErrorCode::no_slot:
            return "ERR_NO_SLOT";
        case ErrorCode::not_open:
            return "ERR_NOT_OPEN";
        case ErrorCode::end_of_file:
            return "ERR_END_OF_FILE";
        case ErrorCode::not_record_file:
            return "ERR_NOT_RECORD_FILE";
        case ErrorCode::buffer_too_small:
            return "ERR_BUFFER_TOO_SMALL";
        case ErrorCode::too_long:
            return "ERR_TOO_LONG";
        case ErrorCode::no_catalogue:
            return "ERR_NO_CATALOGUE";
        case ErrorCode::printer:
            return "ERR_PRINTER";
        case ErrorCode::no_record:
            return "ERR_NO_RECORD";
    }
    return "ERR_?";
}

// The code in the operator's words, in French ("fichier introuvable"); "" for success, ""
// for a code the protocol does not have (the caller shows its number).
constexpr std::string_view error_words(std::uint8_t code) {
    switch (static_cast<ErrorCode>(code)) {
        case ErrorCode::none:
            return "";
        case ErrorCode::unit:
            return "unité inconnue";
        case ErrorCode::end_of_catalogue:
            return "fin du catalogue";
        case ErrorCode::not_found:
            return "fichier introuvable";
        case ErrorCode::no_slot:
            return "plus de numéro de fichier libre";
        case ErrorCode::not_open:
            return "fichier non ouvert";
        case ErrorCode::end_of_file:
            return "fin de fichier";
        case ErrorCode::not_record_file:
            return "pas un fichier d'enregistrements";
        case ErrorCode::buffer_too_small:
            return "tampon trop petit";
        case ErrorCode::too_long:
            return "demande trop longue";
        case ErrorCode::no_catalogue:
            return "pas de catalogue ouvert";
        case ErrorCode::printer:
            return "imprimante indisponible";
        case ErrorCode::no_record:
            return "enregistrement introuvable";
    }
    return "";
}

// Whether the code tells a failure: the end of a catalogue is the normal end of a listing.
constexpr bool is_failure(std::uint8_t code) {
    return code != to_byte(ErrorCode::none) && code != to_byte(ErrorCode::end_of_catalogue);
}

}  // namespace quorvel
