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

namespace quorvel::web {

namespace {

constexpr std::size_t queue_capacity = 16384;
constexpr std::size_t event_backlog_messages = 256;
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
// A comment line to each event-stream client this often: a client gone is noticed when a
// write fails, within two of these.
constexpr std::chrono::seconds stream_ping{1};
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
    std::optional<std::size_t> read(char* buffer, std::size_t size, Pauser&) override {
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

// Each message carries the id of the last log line it brings the reader up to: a reader that
// comes back (Last-Event-ID, or ?after=N) is sent the lines after it, none twice. Its data is a
// JSON object's text on one line.
std::string stream_message(const std::string& data, unsigned long long last_log_id) {
    std::string message = "id: " + std::to_string(last_log_id) + "\ndata: ";
    message.reserve(message.size() + data.size() + 2);
    message += data;
    message += "\n\n";
    return message;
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

// One client following /api/events: its unsent messages, within a bound. Its connection pauses
// while there are none; a message (or the stop) resumes it.
struct EventClient final : BodySource {
    explicit EventClient(WebConsole::Impl& owner) : console(owner) {}

    std::optional<std::size_t> read(char* buffer, std::size_t size, Pauser& pauser) override;
    void finished() override;
    // Adds message to the backlog, or drops the client past its bounds (its stream ends).
    void push(const std::string& message);
    // A comment line when nothing was sent for a while (a busy network's messages do as well):
    // a client gone is noticed when its write fails.
    void ping(Clock::time_point now);
    void stop();
    bool is_dropped() {
        std::lock_guard lock(mutex);
        return dropped;
    }

    WebConsole::Impl& console;
    std::mutex mutex;
    std::deque<std::string> backlog;
    std::size_t bytes = 0;
    std::size_t front_sent = 0;  // of backlog.front()
    bool dropped = false;
    bool stopping = false;
    Pauser* paused = nullptr;
    Clock::time_point last_push = Clock::now();

  private:
    // With mutex held: the connection takes the next bytes.
    void wake() {
        if (paused != nullptr) {
            std::exchange(paused, nullptr)->resume();
        }
    }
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

    HttpResponse answer(const HttpRequest& request);
    HttpResponse answer_api(const HttpRequest& request);
    HttpResponse events(const HttpRequest& request);
    void pump();
    void ping(Clock::time_point now);
    // Tells the clients what changed in the model since last_id and cleared (model_mutex held).
    void publish_update(unsigned long long last_id, unsigned long long cleared,
                        const std::vector<int>& changed, bool status_changed,
                        Clock::time_point now);
    void look_for_pending(Clock::time_point now);
    void publish(const std::string& message);
    // after: the last log id the reader has (it comes back), or none (a first reader).
    std::shared_ptr<EventClient> add_client(std::optional<unsigned long long> after);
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
    void remove_client(const EventClient* client);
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

std::optional<std::size_t> EventClient::read(char* buffer, std::size_t size, Pauser& pauser) {
    std::lock_guard lock(mutex);
    if (dropped || stopping) {
        return std::nullopt;
    }
    if (backlog.empty()) {
        paused = &pauser;
        pauser.pause();
        return 0;
    }
    const std::string& message = backlog.front();
    const std::size_t count = std::min(size, message.size() - front_sent);
    std::copy_n(message.data() + front_sent, count, buffer);
    front_sent += count;
    if (front_sent == message.size()) {
        bytes -= message.size();
        backlog.pop_front();
        front_sent = 0;
    }
    return count;
}

void EventClient::push(const std::string& message) {
    std::lock_guard lock(mutex);
    if (dropped || stopping) {
        return;
    }
    if (bytes + message.size() > event_backlog_bytes || backlog.size() >= event_backlog_messages) {
        // A client that stopped reading: its stream ends, its backlog is freed.
        dropped = true;
        backlog.clear();
        bytes = 0;
        front_sent = 0;
    } else {
        backlog.push_back(message);
        bytes += message.size();
        last_push = Clock::now();
    }
    wake();
}

void EventClient::ping(Clock::time_point now) {
    std::lock_guard lock(mutex);
    if (backlog.empty() && !dropped && !stopping && now - last_push >= stream_ping) {
        backlog.emplace_back(":\n\n");
        bytes += 3;
        last_push = now;
        wake();
    }
}

void EventClient::stop() {
    std::lock_guard lock(mutex);
    stopping = true;
    wake();
}

void EventClient::finished() {
    {
        std::lock_guard lock(mutex);
        paused = nullptr;
    }
    console.remove_client(this);
}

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

HttpResponse WebConsole::Impl::events(const HttpRequest& request) {
    const std::string last_event_id = request.header("Last-Event-ID");
    auto after = log_id_of(&last_event_id);
    if (!after) {
        after = log_id_of(request.parameter("after"));
    }
    auto client = add_client(after);
    if (!client) {
        return error_response(503, "trop de clients");
    }
    HttpResponse response;
    response.type = "text/event-stream";
    response.source = std::move(client);
    return response;
}

std::shared_ptr<EventClient> WebConsole::Impl::add_client(std::optional<unsigned long long> after) {
    auto client = std::make_shared<EventClient>(*this);
    std::lock_guard model_lock(model_mutex);
    std::lock_guard lock(clients_mutex);
    if (stopping || clients.size() >= static_cast<std::size_t>(max_event_clients)) {
        return nullptr;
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
    std::string message =
        stream_message(with_member(dump(snapshot), "log",
                                   log_lines_text(model, after.value_or(0), snapshot_log_lines)),
                       model.last_log_id());
    client->bytes = message.size();
    client->backlog.push_back(std::move(message));
    clients.push_back(client);
    client_count = static_cast<int>(clients.size());
    // The pump now looks at the mailboxes while the client follows.
    queue.wake();
    return client;
}

void WebConsole::Impl::remove_client(const EventClient* client) {
    std::lock_guard lock(clients_mutex);
    clients.erase(std::remove_if(clients.begin(), clients.end(),
                                 [client](const auto& each) { return each.get() == client; }),
                  clients.end());
    client_count = static_cast<int>(clients.size());
}

void WebConsole::Impl::publish(const std::string& message) {
    std::lock_guard lock(clients_mutex);
    for (const auto& client : clients) {
        client->push(message);
    }
    // A client dropped no longer counts; its connection ends when it is next written to, or
    // at the idle time-out.
    clients.erase(std::remove_if(clients.begin(), clients.end(),
                                 [](const auto& client) { return client->is_dropped(); }),
                  clients.end());
    client_count = static_cast<int>(clients.size());
}

void WebConsole::Impl::ping(Clock::time_point now) {
    std::lock_guard lock(clients_mutex);
    for (const auto& client : clients) {
        client->ping(now);
    }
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
        const bool followed = client_count > 0;
        std::vector<WebEvent> events =
            queue.take(followed ? std::optional(std::min(next_look, next_ping)) : std::nullopt);
        if (stopping) {
            break;
        }
        const auto now = Clock::now();
        if (client_count > 0 && now >= next_ping) {
            ping(now);
            next_ping = now + stream_ping;
        }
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
        publish(stream_message(data, model.last_log_id()));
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
        std::lock_guard lock(impl_->clients_mutex);
        for (const auto& client : impl_->clients) {
            client->stop();
        }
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
