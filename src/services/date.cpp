/*
 * Serves the date request: marks the mailbox served, writes the host's local day, month, year,
 * hour, minute and second as single bytes into the reply, then logs them.
 */
#include <array>

#include "host/local_time.hpp"
#include "protocol/reply_layout.hpp"
#include "services/services.hpp"

namespace quorvel {

void date(Request& request) {
    // The clock is read here; date_at does the work for any given time.
    date_at(request, std::time(nullptr));
}

void date_at(Request& request, std::time_t now) {
    request.log.line(handler_indent, "date = demander la date et l'heure");
    request.mailbox.mark_served();
    // A clock the host cannot convert gives the zero fields of an empty calendar time.
    const std::tm local = local_calendar_time(now).value_or(std::tm{});
    std::array<std::uint8_t, date_reply::own_size> own{};
    // tm_mon counts from 0, so January is sent as 1.
    own[reply::own_index(date_reply::day)] = static_cast<std::uint8_t>(local.tm_mday);
    own[reply::own_index(date_reply::month)] = static_cast<std::uint8_t>(local.tm_mon + 1);
    // tm_year counts from 1900 and only its low eight bits are sent: 124 is sent as is, 260 as 4.
    own[reply::own_index(date_reply::year)] = static_cast<std::uint8_t>(local.tm_year & 0xFF);
    own[reply::own_index(date_reply::hour)] = static_cast<std::uint8_t>(local.tm_hour);
    own[reply::own_index(date_reply::minute)] = static_cast<std::uint8_t>(local.tm_min);
    own[reply::own_index(date_reply::second)] = static_cast<std::uint8_t>(local.tm_sec);
    request.mailbox.write_reply(ErrorCode::none, own);
    // The log shows the year minus 2000, the reply minus 1900.
    request.log.linef(handler_indent, "%02i/%02i/%02i - %02i:%02i:%02i", local.tm_mday,
                      local.tm_mon + 1, local.tm_year - 100, local.tm_hour, local.tm_min,
                      local.tm_sec);
}

}  // namespace quorvel
