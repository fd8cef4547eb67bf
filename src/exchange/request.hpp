// What a command handler works on: the open mailbox of the current station, the EventLog and
// the unit directories. The state a handler family keeps between ticks is its own (DiskState,
// BootState) and comes as a second argument.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "exchange/event_log.hpp"
#include "exchange/server_config.hpp"
#include "exchange/station_mailbox.hpp"
#include "host/host_file.hpp"

namespace quorvel {

// A host file a handler could not open for a reason other than its absence. The station gets
// the command's error code as always; the operator is told why, outside the EventLog.
struct FailedOpen {
    std::string path;
    OpenFailure failure;
};

// A write to a host file that the host refused (a full disk, a quota, the file-size limit, an
// I/O error). The station gets the command's error code; the operator is told why.
struct FailedWrite {
    std::string path;
    WriteFailure failure;
};

struct Request;

// Runs a request again through the server's task table, as the mailbox now holds it: a boot
// rewrites the station's request into a chbin request and has it served in the same tick.
class DispatchAgain {
  public:
    using Function = void (*)(void* context, Request& request);

    DispatchAgain() = default;
    DispatchAgain(Function function, void* context) : function_(function), context_(context) {}

    // Does nothing when no server set it (a handler driven alone).
    void operator()(Request& request) const {
        if (function_ != nullptr) {
            function_(context_, request);
        }
    }

  private:
    Function function_ = nullptr;
    void* context_ = nullptr;
};

struct Request {
    StationMailbox& mailbox;
    EventLog& log;
    const ServerConfig& config;
    int station_number;  // 1..31
    DispatchAgain dispatch_again{};
    // Set by the unknown path; the tick shows it once the mailbox is closed.
    std::optional<std::string> operator_notice{};
    // Host files this request's handlers could not open, though not for their absence.
    std::vector<FailedOpen> failed_opens{};
    // Writes the host refused to this request's handlers.
    std::vector<FailedWrite> failed_writes{};
    // Status lines for the operator, told once the mailbox is closed (not the EventLog).
    std::vector<std::string> status_lines{};

    int station() const { return station_number; }
};

// Writes bulk data into the data area from byte 128 + position. When the mailbox refuses it,
// logs the refusal, notes the failed write for the operator and returns false: the handler then
// answers ErrorCode::data_refused, so that a reply of 0 always means the data is in the mailbox.
bool deliver_data(Request& request, std::uint64_t position, std::span<const std::uint8_t> bytes);

}  // namespace quorvel
