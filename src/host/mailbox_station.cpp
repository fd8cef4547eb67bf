/*
 * Reads a station number from a mailbox file name: P, two digits, a full stop, N, R and 3, with
 * the letters in either case.
 */
#include "host/directory_watch.hpp"

namespace quorvel {

int mailbox_station(std::string_view name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (name.size() != 7 || lower(name[0]) != 'p' || name[3] != '.' || lower(name[4]) != 'n' ||
        lower(name[5]) != 'r' || name[6] != '3') {
        return 0;
    }
    if (name[1] < '0' || name[1] > '9' || name[2] < '0' || name[2] > '9') {
        return 0;
    }
    // For example, "p07.NR3" gives 7, while "P00.NR3" and "P32.NR3" fall outside 1..31 and give 0.
    const int station = (name[1] - '0') * 10 + (name[2] - '0');
    return station >= 1 && station <= 31 ? station : 0;
}

}  // namespace quorvel
