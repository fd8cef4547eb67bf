#include "support/station_exchange.hpp"

#include "client/station_client.hpp"

namespace quorvel::test {

Bytes post_and_wait(const std::filesystem::path& mailbox, const Bytes& request,
                    std::chrono::milliseconds timeout) {
    // The station number only names the mailbox in messages.
    auto client = client::StationClient::for_mailbox(mailbox, 0, timeout);
    client.keep_old_bytes(true);
    try {
        return client.exchange_raw(request, {}).mailbox;
    } catch (const client::ExchangeError&) {
        return {};
    }
}

}  // namespace quorvel::test
