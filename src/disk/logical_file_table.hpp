// The LogicalFileTable: 256 slots shared by all stations. Slot 0 never holds a file; numbers
// 1..255 are handed out lowest free first.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/host_file.hpp"

namespace quorvel {

struct LogicalFile {
    std::optional<HostFile> file;  // none = free slot
    std::int32_t data_length = 0;  // bytes after the header; kept when the slot is freed
    bool writable = false;         // opened by ouvfe or crefi, not ouvfl
    // For the operator only (any station may use any number): the file as the station named it
    // (unit directory, name and extension) and the station that opened it.
    std::string name;
    int station = 0;
};

class LogicalFileTable {
  public:
    static constexpr int slot_count = 256;

    LogicalFile& slot(std::uint8_t number) { return slots_[number]; }
    // The open file of a number, or nullptr; number 0 never holds one.
    LogicalFile* open_file(std::uint8_t number);
    // Whether number holds an open file.
    bool is_open(std::uint8_t number) const { return number != 0 && slots_[number].file; }
    // The lowest free number of 1..255, or nullopt when all 255 hold a file.
    std::optional<std::uint8_t> free_number() const;
    // Frees every slot, closing the files it held; the data lengths stay as they are.
    void empty();

    // When every number is taken: the operator's line that says so and names the stations that
    // hold numbers, the first time since the table was last emptied; nullopt after that.
    std::optional<std::string> full_table_line();

  private:
    std::array<LogicalFile, slot_count> slots_{};
    bool told_full_ = false;
};

}  // namespace quorvel
