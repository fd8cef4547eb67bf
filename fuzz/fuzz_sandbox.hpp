// A start directory for fuzz targets, laid out afresh for every input, and the checks that the
// server stayed inside it: ROOT/start/{a,b} with NR3.DAT, disk files and a record file, and
// ROOT/outside/ holding a file that nothing may touch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "exchange/server_config.hpp"
#include "protocol/mailbox_layout.hpp"
#include "server/front_end.hpp"
#include "server/server.hpp"
#include "server/silent_front_end.hpp"
#include "support/stepped_service.hpp"

namespace quorvel::fuzz {

class Sandbox {
  public:
    Sandbox();
    ~Sandbox();

    // Lays the start directory out again: unit directories, NR3.DAT, disk and record files.
    void reset();
    ServerConfig config() const;
    // How a fuzzed server runs: the service loop of the programs, stepped by serve().
    ServiceOptions service() { return stepped_.options(); }
    const std::filesystem::path& start() const { return start_; }
    std::filesystem::path mailbox() const { return start_ / mailbox_file_name(1); }
    void write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) const;
    // The file's first bytes, at most limit of them.
    std::vector<std::uint8_t> read(const std::filesystem::path& path,
                                   std::size_t limit = SIZE_MAX) const;

    // Writes request into station 1's mailbox, steps until station 1 was visited and
    // returns the mailbox's first 128 bytes afterwards; aborts when a pending request was not
    // marked as served.
    std::vector<std::uint8_t> serve(Server& server, std::span<const std::uint8_t> request);

    // Aborts when anything exists or changed outside the unit directories, the mailbox, the
    // printer spool file and quorvel.ini.
    void check_confinement() const;

  private:
    std::filesystem::path root_;
    std::filesystem::path start_;
    std::filesystem::path outside_;
    test::SteppedService stepped_;
};

}  // namespace quorvel::fuzz
