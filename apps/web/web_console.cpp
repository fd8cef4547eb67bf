#include "web_console.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "event_queue.hpp"
#include "host/directory_stamp.hpp"
#include "host/file_status.hpp"
#include "http_guard.hpp"
#include "http_server.hpp"
#include "network_model.hpp"
#include "page_assets.hpp"
#include "protocol/mailbox_layout.hpp"
#include "quorvel_version.hpp"
#include "server/start_directory.hpp"
#include "unit_files.hpp"
#include "unit_listing.hpp"
#include "web_json.hpp"
#include "web_observer.hpp"
#include "websocket.hpp"

namespace quorvel::web {

namespace {

constexpr std::size_t queue_capacity = 16384;
// The first message of a stream holds every line the model keeps (after the reader's last, when
// it comes back).
constexpr std::size_t snapshot_log_lines = NetworkModel::log_capacity;
constexpr std::size_t log_answer_lines = 1000;
// The log lines of one message of the event stream: the newest of its batch when more came (at
// most 5,000 lines a second a client; a network that busy writes more than anyone can read, and
// the page marks the lines it did not get).
constexpr std::size_t stream_log_lines = 500;
constexpr std::size_t max_unit_files = 2000;
constexpr std::uint64_t spool_shown = 64 << 10;
// While a client follows: how often the mailboxes are looked at for waiting requests.
constexpr std::chrono::seconds pending_look{2};
// After a message the next one waits this long, so that a busy network makes a few messages a
// second, not one per line: a message has a cost of its own (the threads it wakes, a write to
// each client), while a line shown on the page within a quarter of a second still reads as
// live. The first event after a quiet while goes at once.
constexpr std::chrono::milliseconds batch_gather{150};
// This often each page's input is read (a page that left closes its stream; a page gone
// without a word fails a write), and a ping goes to a page sent nothing for this long.
constexpr std::chrono::seconds stream_ping{1};
// A page's connection that took nothing is tried again after this, then twice as long each
// time up to the last (a page reading its first message, or one that stopped reading).
constexpr std::chrono::milliseconds flush_retry_first{10};
constexpr std::chrono::milliseconds flush_retry_last{1000};
// A page whose connection took nothing for this long while bytes waited has stopped reading:
// its stream ends.
constexpr std::chrono::seconds stalled_client{20};
// What a page may send between two looks at its input: its pongs, a close.
constexpr std::size_t client_input_bytes = 16 << 10;
// A unit's listing is answered again, without reading the directory, to whoever asks within
// this time while the directory's stamp stays (no file added, removed or renamed): the pages of
// one console read a changed unit at the same moment, a second after they were told. Shorter
// than that second, so that no page is shown a listing older than the change it was told of.
constexpr std::chrono::milliseconds listing_shared{500};

const char* const security_policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

const char* const json_type = "application/json; charset=utf-8";

HttpResponse json_response(int status, std::string text) {
    HttpResponse response;
    response.status = status;
    response.type = json_type;
    response.body = std::move(text) + "\n";
    return response;
}

HttpResponse json_response(int status, const nlohmann::json& json) {
    return json_response(status, dump(json));
}

HttpResponse error_response(int status, const char* text) {
    return json_response(status, {{"error", text}});
}

// What a page opened without the token sees: what to do, and where the token is.
std::string token_page(bool from_environment) {
    const char* const where =
        from_environment
            ? "Le jeton est celui que l'opérateur a donné au serveur dans la variable "
              "d'environnement <code>QUORVEL_HTTP_TOKEN</code> (aucun fichier ne le garde)."
            : "Le jeton est dans le fichier <code>quorvel-http.token</code> du répertoire de "
              "démarrage du serveur.";
    return std::string(
               "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">"
               "<title>Quorvel : jeton demandé</title></head><body>\n"
               "<h1>Cette console web demande son jeton</h1>\n"
               "<p>Ouvrez l'adresse que le serveur a donnée à son démarrage "
               "(<code>http://…/?token=…</code>), ou ajoutez <code>?token=JETON</code> à "
               "l'adresse de cette page.</p>\n<p>") +
           where +
           " Une fois la page ouverte avec lui, le navigateur le garde dans un cookie et "
           "l'adresse ne le montre plus.</p>\n</body></html>\n";
}

// A file sent in blocks as the connection takes them: one block in memory at a time.
class FileBody final : public BodySource {
  public:
    explicit FileBody(std::unique_ptr<OpenedFile> file) : file_(std::move(file)) {}
    std::optional<std::size_t> read(char* buffer, std::size_t size) override {
        if (at_ >= file_->size()) {
            return std::nullopt;
        }
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, file_->size() - at_));
        const std::size_t got = file_->read_at(at_, buffer, want);
        if (got == 0) {
            return std::nullopt;  // the file shrank: the connection ends short
        }
        at_ += got;
        return got;
    }

  private:
    std::unique_ptr<OpenedFile> file_;
    std::uint64_t at_ = 0;
};

HttpResponse download(std::unique_ptr<OpenedFile> file, const std::string& disposition) {
    HttpResponse response;
    response.type = "application/octet-stream";
    response.headers.emplace_back("Content-Disposition", disposition);
    response.size = file ? file->size() : 0;
    if (file) {
        response.source = std::make_shared<FileBody>(std::move(file));
    }
    return response;
}

// A log id given by a reader (none: not a number).
std::optional<unsigned long long> log_id_of(const std::string* text) {
    if (text == nullptr || text->empty() || text->size() > 19 ||
        text->find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::strtoull(text->c_str(), nullptr, 10);
}

}  // namespace

// One page following the event stream on its WebSocket: the bytes its connection has not taken
// yet, within a bound. Used under the clients' mutex only.
struct EventClient {
    explicit EventClient(std::shared_ptr<UpgradedConnection> upgraded)
        : connection(std::move(upgraded)) {}

    // Queues bytes (a whole frame) and sends what the connection takes; a client that stopped
    // reading ends past its bound.
    void send(const std::string& bytes, Clock::time_point now) {
        if (ended) {
            return;
        }
        if (unsent.size() + bytes.size() > event_backlog_bytes) {
            end();
            return;
        }
        if (unsent.empty()) {
            stalled_since = now;
        }
        unsent += bytes;
        last_queued = now;
        flush(now);
    }
    // Sends what is left; when the connection takes nothing, the next try waits longer.
    void flush(Clock::time_point now) {
        std::size_t taken = 0;
        while (!ended && taken < unsent.size()) {
            const auto sent = connection->send(std::string_view(unsent).substr(taken));
            if (!sent) {
                end();
                return;
            }
            if (*sent == 0) {
                break;
            }
            taken += *sent;
        }
        unsent.erase(0, taken);
        if (taken > 0 || unsent.empty()) {
            retry_wait = flush_retry_first;
            stalled_since = now;
        } else if (now - stalled_since >= stalled_client) {
            end();
            return;
        } else {
            retry_wait = std::min(retry_wait * 2, flush_retry_last);
        }
        next_flush = now + retry_wait;
    }
    // Reads what the page sent: its close is answered and ends the client, as does the
    // connection gone, or more than a page ever sends in a second (its pongs), rather than
    // keep this thread reading.
    void look_at_input() {
        char bytes[512];
        std::size_t read = 0;
        while (!ended) {
            const auto got = connection->receive(bytes, sizeof bytes);
            if (!got || read > client_input_bytes) {
                end();
            } else if (*got == 0) {
                return;
            } else if (incoming.take(bytes, *got)) {
                close_with(websocket_normal_close);
            } else {
                read += *got;
            }
        }
    }
    // Ends the client with a close frame of code, when no frame is half sent.
    void close_with(std::uint16_t code) {
        if (!ended && unsent.empty()) {
            connection->send(websocket_close_frame(code));
        }
        end();
    }
    void end() {
        ended = true;
        unsent.clear();
        connection->close();
    }

    std::shared_ptr<UpgradedConnection> connection;
    std::string unsent;
    ClientFrames incoming;
    Clock::time_point last_queued = Clock::now();
    std::chrono::milliseconds retry_wait = flush_retry_first;
    Clock::time_point next_flush = Clock::now();
    Clock::time_point stalled_since = Clock::now();  // since when what waits was not taken
    bool ended = false;
};

struct WebConsole::Impl {
    WebOptions options;
    int port = 0;
    EventQueue queue{queue_capacity};
    WebObserver observer{queue};
    std::optional<RequestGuard> guard;
    std::atomic<bool> ready{false};
    std::unique_ptr<HttpServer> http;
    std::thread pump_thread;
    std::atomic<bool> stopping{false};

    std::mutex model_mutex;  // the model, and the clients after it
    NetworkModel model{Clock::now()};
    std::mutex clients_mutex;
    std::vector<std::shared_ptr<EventClient>> clients;
    std::atomic<int> client_count{0};
    // Streams answered 101 whose connection has not come yet: they hold a place (under
    // clients_mutex).
    int joining = 0;

    HttpResponse answer(const HttpRequest& request);
    HttpResponse answer_api(const HttpRequest& request);
    HttpResponse events(const HttpRequest& request);
    void pump();
    // Reads each page's input, pings the quiet ones, sends what the slow ones have left; the
    // next time a page's connection is to be tried again.
    Clock::time_point tend_clients(Clock::time_point now, bool look_and_ping);
    // Tells the clients what changed in the model since last_id and cleared (model_mutex held).
    void publish_update(unsigned long long last_id, unsigned long long cleared,
                        const std::vector<int>& changed, bool status_changed,
                        Clock::time_point now);
    void look_for_pending(Clock::time_point now);
    void publish(const std::string& message);
    // A place among the streams for a page about to join; false when there is none.
    bool hold_place();
    // A page's stream begins on connection, in the place held for it: after is the last log id
    // the page has (it comes back), or none (a first page); early, what it sent already.
    void add_client(std::optional<unsigned long long> after,
                    std::shared_ptr<UpgradedConnection> connection, std::string_view early);
    // Without the clients that ended (clients_mutex held).
    void forget_ended_clients();
    // What changed on the units and the spool outside the requests served: their stamps at the
    // last look (the pump's thread alone).
    std::optional<DirectoryStamp> unit_stamps[2];
    std::optional<FileStatus> spool_stamp;
    // The last listing of each unit answered, shared for listing_shared.
    struct SharedListing {
        std::string directory;
        std::string from;
        std::optional<DirectoryStamp> stamp;
        Clock::time_point built;
        std::string text;
    };
    std::mutex listings_mutex;
    std::optional<SharedListing> listings[2];
    std::string listing_text(char unit, const std::string& directory, const std::string& from);
    void look_for_files(const NetworkStatus& status);
    ServerFacts facts() const { return ServerFacts{version, client_count.load(), queue.dropped()}; }
    std::string directory_of(char unit) {
        std::lock_guard lock(model_mutex);
        return unit == 'A' ? model.status().system_directory : model.status().work_directory;
    }
    std::string served_start_directory() {
        std::lock_guard lock(model_mutex);
        return model.status().start_directory;
    }
};

HttpResponse WebConsole::Impl::answer(const HttpRequest& request) {
    if (!ready) {
        return error_response(503, "démarrage");
    }
    HttpResponse response = [&] {
        if (!RequestGuard::single_host(request)) {
            return error_response(400, "en-tête Host absent ou répété");
        }
        if (!guard->host_allowed(request)) {
            return error_response(403, "nom d'hôte refusé");
        }
        if (request.method != "GET" && request.method != "HEAD") {
            HttpResponse refused = error_response(405, "lecture seule");
            refused.headers.emplace_back("Allow", "GET, HEAD");
            return refused;
        }
        if (request.path.rfind("/api/", 0) == 0) {
            if (!guard->same_origin(request)) {
                return error_response(403, "demande d'une autre origine");
            }
            if (!guard->token_given(request)) {
                HttpResponse refused = error_response(401, "jeton manquant ou faux");
                refused.headers.emplace_back("WWW-Authenticate", "Bearer");
                return refused;
            }
            return answer_api(request);
        }
        if (request.path == "/" && guard->needs_token()) {
            // The first load trades the token of the address for a cookie that the page's
            // script cannot read, and the address bar no longer shows it.
            if (guard->query_token_right(request)) {
                HttpResponse moved;
                moved.status = 303;
                moved.headers.emplace_back("Location", "/");
                moved.headers.emplace_back("Set-Cookie", guard->token_cookie());
                return moved;
            }
            if (!guard->token_given(request)) {
                HttpResponse refused;
                refused.status = 401;
                refused.type = "text/html; charset=utf-8";
                refused.body = token_page(options.token_from_environment);
                return refused;
            }
        }
        // The page, its script and its style carry no data of the network.
        for (const PageAsset& asset : page_assets()) {
            if (request.path == asset.path) {
                HttpResponse page;
                page.type = asset.type;
                page.body = std::string(asset.content);
                return page;
            }
        }
        return error_response(404, "introuvable");
    }();
    for (const auto& [name, value] :
         {std::pair{"Content-Security-Policy", security_policy},
          std::pair{"X-Content-Type-Options", "nosniff"},
          std::pair{"Referrer-Policy", "no-referrer"}, std::pair{"Cache-Control", "no-store"}}) {
        response.headers.emplace_back(name, value);
    }
    return response;
}

HttpResponse WebConsole::Impl::answer_api(const HttpRequest& request) {
    const std::string& path = request.path;
    if (path == "/api/status") {
        std::lock_guard lock(model_mutex);
        return json_response(200, status_json(model, facts(), Clock::now(), true));
    }
    if (path == "/api/stations") {
        std::lock_guard lock(model_mutex);
        return json_response(200, stations_json(model, Clock::now()));
    }
    if (path == "/api/log") {
        unsigned long long after = 0;
        if (const std::string* text = request.parameter("after")) {
            char* end = nullptr;
            after = std::strtoull(text->c_str(), &end, 10);
            if (text->empty() || end != text->c_str() + text->size()) {
                return error_response(400, "after: un nombre");
            }
        }
        std::lock_guard lock(model_mutex);
        return json_response(200, log_text(model, after, log_answer_lines));
    }
    for (const char unit : {'A', 'B'}) {
        const std::string base = std::string("/api/units/") + unit;
        if (path == base) {
            const std::string directory = directory_of(unit);
            const std::string* after = request.parameter("after");
            const std::string from = after != nullptr ? *after : std::string();
            return json_response(200, listing_text(unit, directory, from));
        }
        if (path == base + "/file") {
            const std::string* name = request.parameter("name");
            auto file = name != nullptr
                            ? open_unit_file(directory_of(unit), served_start_directory(), *name)
                            : nullptr;
            if (!file) {
                return error_response(404, "fichier introuvable");
            }
            return download(std::move(file), "attachment");
        }
    }
    if (path == "/api/printer" || path == "/api/printer/raw") {
        std::string spool;
        {
            std::lock_guard lock(model_mutex);
            spool = printer_spool_path(model.status().start_directory);
        }
        if (path == "/api/printer") {
            return json_response(200, spool_json(read_spool_tail(spool, spool_shown)));
        }
        // The whole spool, however long it grew.
        return download(open_spool(spool), "attachment; filename=\"quorvelprinter.txt\"");
    }
    if (path == "/api/events") {
        return events(request);
    }
    return error_response(404, "introuvable");
}

namespace {

// Takes a page's connection once its 101 is sent; holds a place among the streams until then.
class StreamTaker final : public UpgradeTaker {
  public:
    StreamTaker(WebConsole::Impl& console, std::optional<unsigned long long> after);
    ~StreamTaker() override;
    void take(std::shared_ptr<UpgradedConnection> connection, std::string_view early) override;

  private:
    WebConsole::Impl& console_;
    std::optional<unsigned long long> after_;
    bool joined_ = false;  // the place held went to the page's stream
};

}  // namespace

HttpResponse WebConsole::Impl::events(const HttpRequest& request) {
    const std::string key = request.header("Sec-WebSocket-Key");
    const WebSocketHandshake handshake =
        websocket_handshake(request.header("Upgrade"), request.header("Connection"),
                            request.header("Sec-WebSocket-Version"), key);
    if (handshake == WebSocketHandshake::not_asked) {
        HttpResponse refused = error_response(426, "flux WebSocket attendu");
        refused.headers.emplace_back("Upgrade", "websocket");
        return refused;
    }
    if (handshake == WebSocketHandshake::malformed || request.method != "GET") {
        HttpResponse refused = error_response(400, "poignée de main WebSocket invalide");
        refused.headers.emplace_back("Sec-WebSocket-Version", std::string(websocket_version));
        return refused;
    }
    if (!hold_place()) {
        return error_response(503, "trop de clients");
    }
    HttpResponse response;
    response.status = 101;
    response.headers.emplace_back("Upgrade", "websocket");
    response.headers.emplace_back("Sec-WebSocket-Accept", websocket_accept(key));
    response.upgrade = std::make_shared<StreamTaker>(*this, log_id_of(request.parameter("after")));
    return response;
}

StreamTaker::StreamTaker(WebConsole::Impl& console, std::optional<unsigned long long> after)
    : console_(console), after_(after) {}

StreamTaker::~StreamTaker() {
    if (!joined_) {
        std::lock_guard lock(console_.clients_mutex);
        --console_.joining;
    }
}

void StreamTaker::take(std::shared_ptr<UpgradedConnection> connection, std::string_view early) {
    joined_ = true;
    console_.add_client(after_, std::move(connection), early);
}

bool WebConsole::Impl::hold_place() {
    std::lock_guard lock(clients_mutex);
    const auto full = [&] {
        return clients.size() + static_cast<std::size_t>(joining) >=
               static_cast<std::size_t>(max_event_clients);
    };
    if (!stopping && full()) {
        // A page that left a moment ago (its reload) gives its place at once.
        for (const auto& client : clients) {
            client->look_at_input();
        }
        forget_ended_clients();
    }
    if (stopping || full()) {
        return false;
    }
    ++joining;
    return true;
}

void WebConsole::Impl::add_client(std::optional<unsigned long long> after,
                                  std::shared_ptr<UpgradedConnection> connection,
                                  std::string_view early) {
    auto client = std::make_shared<EventClient>(std::move(connection));
    std::lock_guard model_lock(model_mutex);
    std::lock_guard lock(clients_mutex);
    --joining;  // the place held is the client's now
    if (stopping || client->incoming.take(early.data(), early.size())) {
        client->end();
        return;
    }
    // The first message is the whole picture; the pump sends what changes after it.
    const auto now = Clock::now();
    nlohmann::json snapshot;
    snapshot["snapshot"] = true;
    snapshot["status"] = status_json(model, facts(), now, true);
    snapshot["stations"] = stations_json(model, now);
    snapshot["cleared_after"] = model.cleared_after();
    if (after) {
        snapshot["resumed_after"] = *after;
    }
    client->send(
        websocket_text_frame(with_member(
            dump(snapshot), "log", log_lines_text(model, after.value_or(0), snapshot_log_lines))),
        now);
    if (client->ended) {
        return;
    }
    clients.push_back(std::move(client));
    client_count = static_cast<int>(clients.size());
    // The pump now looks at the mailboxes while the client follows, and sends the rest of a
    // first message the connection did not take at once.
    queue.wake();
}

void WebConsole::Impl::forget_ended_clients() {
    clients.erase(std::remove_if(clients.begin(), clients.end(),
                                 [](const auto& client) { return client->ended; }),
                  clients.end());
    client_count = static_cast<int>(clients.size());
}

void WebConsole::Impl::publish(const std::string& message) {
    const std::string frame = websocket_text_frame(message);
    const auto now = Clock::now();
    std::lock_guard lock(clients_mutex);
    for (const auto& client : clients) {
        client->send(frame, now);
    }
    forget_ended_clients();
}

Clock::time_point WebConsole::Impl::tend_clients(Clock::time_point now, bool look_and_ping) {
    std::lock_guard lock(clients_mutex);
    auto next = Clock::time_point::max();
    for (const auto& client : clients) {
        if (look_and_ping) {
            client->look_at_input();
            if (client->unsent.empty() && now - client->last_queued >= stream_ping) {
                client->send(websocket_ping_frame(), now);
            }
        }
        if (!client->unsent.empty() && now >= client->next_flush) {
            client->flush(now);
        }
        if (!client->ended && !client->unsent.empty()) {
            next = std::min(next, client->next_flush);
        }
    }
    forget_ended_clients();
    return next;
}

std::string WebConsole::Impl::listing_text(char unit, const std::string& directory,
                                           const std::string& from) {
    std::optional<SharedListing>& shared = listings[unit == 'A' ? 0 : 1];
    const auto now = Clock::now();
    const auto stamp = stamp_of(directory);
    {
        std::lock_guard lock(listings_mutex);
        if (shared && stamp && shared->stamp == stamp && shared->directory == directory &&
            shared->from == from && now - shared->built < listing_shared) {
            return shared->text;
        }
    }
    std::string text =
        dump(unit_json(unit, directory, from,
                       list_unit_page(directory, served_start_directory(), from, max_unit_files)));
    std::lock_guard lock(listings_mutex);
    shared = SharedListing{directory, from, stamp, now, text};
    return text;
}

void WebConsole::Impl::look_for_pending(Clock::time_point now) {
    std::string start_directory;
    {
        std::lock_guard lock(model_mutex);
        start_directory = model.status().start_directory;
    }
    if (start_directory.empty()) {
        return;
    }
    std::array<bool, 32> pending{};
    for (int station = mailbox::first_station; station <= mailbox::last_station; ++station) {
        pending[static_cast<std::size_t>(station)] =
            station_request_pending(start_directory, station);
    }
    std::lock_guard lock(model_mutex);
    for (int station = mailbox::first_station; station <= mailbox::last_station; ++station) {
        model.note_pending(station, pending[static_cast<std::size_t>(station)], now);
    }
    look_for_files(model.status());
}

void WebConsole::Impl::look_for_files(const NetworkStatus& status) {
    // The directories' stamps tell a file added, removed or renamed by anyone; the spool's size
    // and time tell a print. A file a station writes is told by its request.
    FilesChanged changed;
    const std::string* directories[2] = {&status.system_directory, &status.work_directory};
    for (std::size_t unit = 0; unit < 2; ++unit) {
        const auto stamp = stamp_of(*directories[unit]);
        if (stamp != unit_stamps[unit]) {
            (unit == 0 ? changed.unit_a : changed.unit_b) = true;
            unit_stamps[unit] = stamp;
        }
    }
    const auto spool = file_status(printer_spool_path(status.start_directory));
    const bool spool_same =
        spool.has_value() == spool_stamp.has_value() &&
        (!spool || (spool->size == spool_stamp->size && spool->modified == spool_stamp->modified));
    if (!spool_same) {
        changed.spool = true;
        spool_stamp = spool;
    }
    model.note_files_changed(changed);
}

void WebConsole::Impl::pump() {
    auto next_look = Clock::now();
    auto next_ping = Clock::now() + stream_ping;
    while (!stopping) {
        // With nobody following, nothing is looked at and the thread sleeps until an event.
        auto now = Clock::now();
        std::optional<Clock::time_point> deadline;
        if (client_count > 0) {
            const bool ping_due = now >= next_ping;
            if (ping_due) {
                next_ping = now + stream_ping;
            }
            deadline = std::min({next_look, next_ping, tend_clients(now, ping_due)});
        }
        std::vector<WebEvent> events = queue.take(deadline);
        if (stopping) {
            break;
        }
        now = Clock::now();
        const bool look = client_count > 0 && now >= next_look;
        if (look) {
            look_for_pending(now);
            next_look = now + pending_look;
        }
        if (events.empty() && !look) {
            continue;
        }
        std::unique_lock lock(model_mutex);
        const unsigned long long last_id = model.last_log_id();
        const unsigned long long cleared = model.cleared_after();
        bool status_changed = false;
        for (const WebEvent& event : events) {
            model.apply(event);
            status_changed |= std::holds_alternative<NetworkStatus>(event);
        }
        const std::vector<int> changed = model.take_changed();
        if (client_count > 0) {
            publish_update(last_id, cleared, changed, status_changed, now);
        }
        if (!events.empty()) {
            // A busy network: the following events are gathered for a while, so that the
            // server's pushes do not wake this thread one event at a time, with or without
            // clients.
            lock.unlock();
            queue.rest_until(now + batch_gather);
        }
    }
}

void WebConsole::Impl::publish_update(unsigned long long last_id, unsigned long long cleared,
                                      const std::vector<int>& changed, bool status_changed,
                                      Clock::time_point now) {
    nlohmann::json update;
    if (model.cleared_after() != cleared) {
        update["cleared_after"] = model.cleared_after();
    }
    if (!changed.empty()) {
        update["stations"] = nlohmann::json::array();
        for (const int station : changed) {
            update["stations"].push_back(tile_json(model, station, now));
        }
    }
    const FilesChanged files = model.take_files_changed();
    // A print changes the status's last print.
    if (status_changed || files.spool) {
        update["status"] = status_json(model, facts(), now, false);
    }
    if (files.any()) {
        update["files_changed"] = nlohmann::json::array();
        for (const auto& [flag, name] : {std::pair{files.unit_a, "A"}, std::pair{files.unit_b, "B"},
                                         std::pair{files.spool, "printer"}}) {
            if (flag) {
                update["files_changed"].push_back(name);
            }
        }
    }
    const bool new_lines = model.last_log_id() != last_id;
    if (!update.empty() || new_lines) {
        update["requests_served"] = model.requests_served();
        std::string data = dump(update);
        if (new_lines) {
            data = with_member(
                data, "log",
                log_lines_text(model, std::max(last_id, model.cleared_after()), stream_log_lines));
        }
        publish(data);
    }
}

WebConsole::WebConsole(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebConsole::~WebConsole() {
    // The pump first (it publishes), then every stream is told under the clients' mutex (a
    // client added later sees stopping), then the connections end.
    impl_->stopping = true;
    impl_->queue.close();
    if (impl_->pump_thread.joinable()) {
        impl_->pump_thread.join();
    }
    {
        // Each page is told the server goes away, if its connection takes it at once.
        std::lock_guard lock(impl_->clients_mutex);
        for (const auto& client : impl_->clients) {
            client->close_with(websocket_going_away);
        }
        impl_->clients.clear();
        impl_->client_count = 0;
    }
    if (impl_->http) {
        impl_->http->stop();
    }
}

std::unique_ptr<WebConsole> WebConsole::start(const WebOptions& options, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    HttpLimits limits;
    limits.connections = max_connections;
    limits.connections_per_peer = max_connections_per_peer;
    limits.idle = idle_connection;
    limits.request_head = request_head_time;
    limits.connection_memory = connection_memory;
    limits.threads = http_threads;
    Impl& console = *impl;
    const auto& address = options.address;
    auto server = HttpServer::start(
        address.host, address.port, limits,
        [&console](const HttpRequest& request) { return console.answer(request); }, error);
    if (!server) {
        error = address.host + ":" + std::to_string(address.port) + " " + error;
        return nullptr;
    }
    console.port = server->port();
    // The guard knows the port (chosen by the system for port 0) before the first answer.
    console.guard.emplace(address, console.port, options.token);
    console.ready = true;
    console.http = std::move(server);
    console.pump_thread = std::thread([&console] { console.pump(); });
    return std::unique_ptr<WebConsole>(new WebConsole(std::move(impl)));
}

int WebConsole::port() const {
    return impl_->port;
}

NetworkObserver& WebConsole::observer() {
    return impl_->observer;
}

std::optional<std::string> http_argument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--http" && i + 1 < argc) {
            return std::string(argv[i + 1]);
        }
        if (argument.rfind("--http=", 0) == 0) {
            return std::string(argument.substr(7));
        }
    }
    if (const char* value = std::getenv(http_variable); value != nullptr && *value != '\0') {
        return std::string(value);
    }
    return std::nullopt;
}

std::unique_ptr<WebConsole> start_web_console(const char* program,
                                              const std::optional<std::string>& argument,
                                              const std::string& start_directory,
                                              const OperatorLine& tell) {
    if (!argument) {
        return nullptr;
    }
    const auto say = [&](const std::string& text) {
        const std::string line = std::string(program) + ": console web" + text;
        if (tell) {
            tell(line);
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    };
    const auto address = parse_http_address(*argument);
    if (!address) {
        say(": adresse illisible: " + *argument + " ([ADRESSE:]PORT)");
        return nullptr;
    }
    WebOptions options;
    options.address = *address;
    ServerConfig config;
    config.start_directory = start_directory;
    const std::string token_path = path_in_start_directory(config, token_file_name);
    bool kept_token = false;
    bool made_token = false;
    std::string refused_file;  // why the token file there was not trusted
    if (const char* given = std::getenv(token_variable); given != nullptr && *given != '\0') {
        if (!valid_token(given)) {
            say(" indisponible: " + std::string(token_variable) +
                " trop court ou illisible (au "
                "moins " +
                std::to_string(min_token_length) +
                " caractères ASCII visibles, sans "
                "espace, guillemet, virgule, point-virgule ni barre oblique inverse)");
            return nullptr;
        }
        options.token = given;
        options.token_from_environment = true;
    } else if (!is_loopback(address->host)) {
        // The token of the last start, when there is one: an open page comes back after a
        // restart.
        auto kept = read_token_file(token_path);
        if (kept.token && valid_token(*kept.token)) {
            options.token = kept.token;
            kept_token = true;
        } else {
            refused_file = kept.token ? "jeton illisible" : kept.refused;
            options.token = new_token();
            made_token = true;
        }
    }
    std::string error;
    auto console = WebConsole::start(options, error);
    if (!console) {
        say(" indisponible: " + error);
        return nullptr;
    }
    const std::string url = http_url(address->host, console->port());
    if (made_token) {
        // A file not trusted is replaced whole (never written through a link under its name).
        const bool saved = write_token_file(token_path, *options.token);
        std::string note =
            refused_file.empty() ? "" : token_path + " refusé (" + refused_file + "), ";
        if (!saved) {
            note += "jeton non écrit dans " + token_path;
        } else {
            note += refused_file.empty() ? "jeton aussi dans " + token_path
                                         : "remplacé par ce nouveau jeton";
        }
        say(": " + url + "?token=" + *options.token + " (" + note + ")");
    } else if (kept_token) {
        say(": " + url + "?token=" + *options.token + " (jeton de " + token_path + ")");
    } else {
        say(": " + url);
    }
    return console;
}

}  // namespace quorvel::web
