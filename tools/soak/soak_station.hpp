// One simulated station of a soak run: it speaks the mailbox protocol through its own pNN.nr3,
// runs a random mix of every command and checks each reply, byte for byte where the reply is
// known in advance.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "client/station_client.hpp"
#include "soak_world.hpp"

namespace quorvel::soak {

using Clock = std::chrono::steady_clock;

// Mismatches found by all stations; printed as they come (the first ones only).
class Findings {
  public:
    void report(int station, const std::string& command, const std::string& detail);
    int count() const;

  private:
    mutable std::mutex mutex_;
    int count_ = 0;
};

struct LatencySample {
    double at_seconds;  // since the start of the run, when the reply was seen
    int station;
    const char* command;
    double latency_ms;  // from posting byte 0 to seeing it cleared
};

// A file of B: that only this station writes: what its host file must hold.
struct OwnFile {
    std::string name;  // "S05F1"
    bool exists = false;
    std::uint8_t type = 0;
    std::uint8_t mode = 0;
    Bytes host_data;                // the host file's bytes after the header
    std::uint32_t data_length = 0;  // can exceed host_data.size() after an empty write
};

// A text the station printed: its place in the spool is checked at the end.
struct PrintedText {
    Bytes bytes;
};

class Station {
  public:
    Station(int number, const World& world, Findings& findings, std::uint64_t seed,
            Clock::time_point run_start, std::chrono::seconds request_timeout);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Runs scenarios until the deadline; each one ends with its files closed.
    void run(Clock::time_point deadline);

    int number() const { return number_; }
    const std::vector<LatencySample>& samples() const { return samples_; }
    const std::vector<OwnFile>& own_files() const { return own_files_; }
    const std::vector<PrintedText>& printed() const { return printed_; }
    const std::map<std::string, long>& served_by_command() const { return served_; }
    long requests() const { return static_cast<long>(samples_.size()); }
    // "poste" lines the EventLog must show for this station (two for a boot or a return to
    // the system level), and operator notices (one per unknown task code).
    long expected_poste_lines() const { return poste_lines_; }
    long expected_notices() const { return notices_; }
    bool stalled() const { return stalled_; }

    // A printed text's bytes: a header naming the station, the text's number and its length.
    static Bytes print_header(int station, std::uint32_t sequence, std::uint16_t length);
    static constexpr std::size_t print_header_size = 8;

  private:
    struct Block;
    // Posts the request over the mailbox's old bytes and waits for byte 0 to be cleared; the
    // whole mailbox after, or nullopt on timeout.
    std::optional<Bytes> exchange(const char* command, Block& block, long poste_lines = 1);
    void fail(const char* command, const std::string& detail);
    // The reply (byte 64 on) is exactly `reply`, the rest of the reply area and bytes 1..63
    // are as posted.
    bool check_reply(const char* command, const Block& block, const Bytes& after,
                     const Bytes& reply, bool request_kept = true);
    bool check_data(const char* command, const Bytes& after, const Bytes& expected);

    void boot();
    void back_to_system();
    void disk_emulation();
    void load_binary();
    void read_system_file();
    void own_file_round_trip();
    void catalogue();
    void catalogue_of_bad_unit();
    bool catalogue_too_small(const std::string& filter);
    std::optional<std::uint32_t> catalogue_call(
        bool initial, const std::string& filter, std::uint16_t buffer,
        const std::map<std::string, std::uint32_t>& expected, std::set<std::string>& seen,
        bool& end);
    void record();
    void services();
    void print();
    void bookkeeping();
    void unknown_code();
    void number_zero();

    bool open_own(OwnFile& file, bool create, std::uint8_t& number);
    bool write_own(OwnFile& file, std::uint8_t number);
    bool read_own(const OwnFile& file, std::uint8_t number, std::uint32_t offset,
                  std::uint16_t count);
    bool verify_own_through_ouvfl(const OwnFile& file);
    bool close(std::uint8_t number);

    std::uint32_t uniform(std::uint32_t low, std::uint32_t high);  // inclusive
    bool chance(double probability);

    int number_;
    const World& world_;
    Findings& findings_;
    std::mt19937_64 generator_;
    Clock::time_point run_start_;
    client::StationClient client_;
    std::size_t current_application_ = 0;
    std::vector<OwnFile> own_files_;
    std::vector<PrintedText> printed_;
    std::vector<LatencySample> samples_;
    std::map<std::string, long> served_;
    long poste_lines_ = 0;
    long notices_ = 0;
    bool stalled_ = false;
};

}  // namespace quorvel::soak
