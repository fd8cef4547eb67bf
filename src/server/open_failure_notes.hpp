// What the operator learns of host files the server could not open for a reason other than
// their absence (a mailbox or a disk file it may not use, that is not a regular file, that
// another program holds, or a failure of the host), and of writes the host refused (a full disk
// or quota, the file-size limit, an I/O error): one status line per file and reason for the
// run, so that a failure met at every tick is told once. The EventLog is left as it is.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "host/host_file.hpp"

namespace quorvel {

// Why, in the operator's words and the system's: "accès refusé: Permission denied",
// "disque plein: No space left on device".
std::string failure_words(const OpenFailure& failure);
std::string failure_words(const WriteFailure& failure);

// "service: NAME ne peut pas être ouvert (accès refusé: Permission denied)".
std::string open_failure_line(const std::string& name, const OpenFailure& failure);
// "service: NAME ne peut pas être écrit (disque plein: No space left on device)".
std::string write_failure_line(const std::string& name, const WriteFailure& failure);

class OpenFailureNotes {
  public:
    // The line for the operator when name has not failed for that reason before in this run;
    // nullopt when it has. Names come from stations: past max_told of them, one last line says
    // that no more are told, so that neither the lines nor the memory grow without end.
    std::optional<std::string> line_for(const std::string& name, const OpenFailure& failure);
    std::optional<std::string> line_for(const std::string& name, const WriteFailure& failure);

    static constexpr std::size_t max_told = 1000;

  private:
    // Whether (name, reason) is new and may be told; the reasons of opens and of writes are
    // told apart by their kind.
    enum class Kind { open, write };
    std::optional<std::string> first_time(const std::string& name, Kind kind, int reason,
                                          std::string line);

    std::set<std::pair<std::string, std::pair<Kind, int>>> told_;
    bool told_enough_ = false;
};

}  // namespace quorvel
