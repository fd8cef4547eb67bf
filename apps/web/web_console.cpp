#include "web_console.hpp"

#include "guarded_http_server.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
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
// The system's send buffer of a connection (taken over from the listening socket): what a
// client that stopped reading holds in the kernel, besides its backlog.
constexpr int send_buffer_bytes = 64 << 10;
// The first message of a stream holds every line the model keeps (after the reader's last, when
// it comes back).
constexpr std::size_t snapshot_log_lines = NetworkModel::log_capacity;
constexpr std::size_t log_answer_lines = 1000;
// The log lines of one message of the event stream: the newest of its batch when more came (at
// most 5,000 lines a second a client; a network that busy writes more than anyone can read, and
// the page marks the lines it did not get).
constexpr std::size_t stream_log_lines = 500;
constexpr std::size_t max_unit_files = 2000;
constexpr std::uint64_t max_download = 16 << 20;
constexpr std::uint64_t spool_shown = 64 << 10;
constexpr std::size_t stream_piece = 2048;
// While a client follows: how often the mailboxes are looked at for waiting requests.
constexpr std::chrono::seconds pending_look{2};
// A batch of events waits this long for the next, so that a busy network makes a few messages
// a second, not one per line.
constexpr std::chrono::milliseconds batch_gather{100};
constexpr std::chrono::seconds stream_ping{25};

const char* const security_policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// A fixed set of threads for the connections; the accepting thread waits while every thread is
// busy and a few connections wait, so that a flood of connections stays in the system's
// listening queue.
class BoundedPool : public httplib::TaskQueue {
  public:
    explicit BoundedPool(int threads) {
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { work(); });
        }
    }
    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return jobs_.size() < max_waiting || shutdown_; });
        jobs_.push_back(std::move(fn));
        ready_.notify_one();
    }
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            shutdown_ = true;
        }
        ready_.notify_all();
        room_.notify_all();
        for (auto& thread : threads_) {
            thread.join();
        }
    }

  private:
    static constexpr std::size_t max_waiting = 8;
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !jobs_.empty() || shutdown_; });
                if (jobs_.empty()) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
                room_.notify_one();
            }
            job();
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool shutdown_ = false;
};

// One client following /api/events: its unsent messages, within a bound.
struct EventClient {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::string> backlog;
    std::size_t bytes = 0;
    bool dropped = false;
};

bool same_token(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    }
    return difference == 0;
}

// Each message carries the id of the last log line it brings the reader up to: a reader that
// comes back (Last-Event-ID, or ?after=N) is sent the lines after it, none twice.
std::string stream_message(const nlohmann::json& json, unsigned long long last_log_id) {
    return "id: " + std::to_string(last_log_id) + "\ndata: " + dump(json) + "\n\n";
}

// A log id given by a reader ("" or not a number: none).
std::optional<unsigned long long> log_id_of(const std::string& text) {
    if (text.empty() || text.size() > 20 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::strtoull(text.c_str(), nullptr, 10);
}

}  // namespace

struct WebConsole::Impl {
    WebOptions options;
    int port = 0;
    EventQueue queue{queue_capacity};
    WebObserver observer{queue};
    GuardedHttpServer http;
    std::thread http_thread;
    std::thread pump_thread;
    std::atomic<bool> stopping{false};

    std::mutex model_mutex;  // the model, and the clients after it
    NetworkModel model{Clock::now()};
    std::mutex clients_mutex;
    std::vector<std::shared_ptr<EventClient>> clients;
    std::atomic<int> client_count{0};

    void set_routes();
    bool authorised(const httplib::Request& request) const;
    void pump();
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
    void look_for_files(const NetworkStatus& status);
    void remove_client(const std::shared_ptr<EventClient>& client);
    ServerFacts facts() const { return ServerFacts{version, client_count.load(), queue.dropped()}; }
    std::string directory_of(char unit) {
        std::lock_guard lock(model_mutex);
        return unit == 'A' ? model.status().system_directory : model.status().work_directory;
    }
};

bool WebConsole::Impl::authorised(const httplib::Request& request) const {
    if (!options.token) {
        return true;
    }
    if (request.has_param("token") &&
        same_token(request.get_param_value("token"), *options.token)) {
        return true;
    }
    const std::string header = request.get_header_value("Authorization");
    constexpr std::string_view bearer = "Bearer ";
    return header.rfind(bearer, 0) == 0 &&
           same_token(std::string_view(header).substr(bearer.size()), *options.token);
}

void WebConsole::Impl::set_routes() {
    http.set_default_headers({{"Content-Security-Policy", security_policy},
                              {"X-Content-Type-Options", "nosniff"},
                              {"Referrer-Policy", "no-referrer"},
                              {"Cache-Control", "no-store"}});
    // The page, its script and its style carry no data of the network; the API needs the token.
    http.set_pre_routing_handler([this](const httplib::Request& request,
                                        httplib::Response& response) {
        if (request.path.rfind("/api/", 0) == 0 && !authorised(request)) {
            response.status = 401;
            response.set_header("WWW-Authenticate", "Bearer");
            response.set_content("{\"error\":\"jeton manquant ou faux\"}\n", "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    for (const PageAsset& asset : page_assets()) {
        http.Get(asset.path, [&asset](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(asset.content), asset.type);
        });
    }
    const auto json_answer = [](httplib::Response& response, const nlohmann::json& json) {
        response.set_content(dump(json) + "\n", "application/json; charset=utf-8");
    };
    http.Get("/api/status", [this, json_answer](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(model_mutex);
        json_answer(res, status_json(model, facts(), Clock::now(), true));
    });
    http.Get("/api/stations", [this, json_answer](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(model_mutex);
        json_answer(res, stations_json(model, Clock::now()));
    });
    http.Get("/api/log", [this, json_answer](const httplib::Request& req, httplib::Response& res) {
        unsigned long long after = 0;
        if (req.has_param("after")) {
            const std::string text = req.get_param_value("after");
            char* end = nullptr;
            after = std::strtoull(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0') {
                res.status = 400;
                json_answer(res, {{"error", "after: un nombre"}});
                return;
            }
        }
        std::lock_guard lock(model_mutex);
        json_answer(res, log_json(model, after, log_answer_lines));
    });
    for (const char unit : {'A', 'B'}) {
        const std::string base = std::string("/api/units/") + unit;
        http.Get(base,
                 [this, unit, json_answer](const httplib::Request& req, httplib::Response& res) {
                     const std::string directory = directory_of(unit);
                     const std::string after = req.get_param_value("after");
                     json_answer(res, unit_json(unit, directory, after,
                                                list_unit_page(directory, after, max_unit_files)));
                 });
        http.Get(base + "/file",
                 [this, unit, json_answer](const httplib::Request& req, httplib::Response& res) {
                     const std::string name = req.get_param_value("name");
                     const auto bytes = read_unit_file(directory_of(unit), name, max_download);
                     if (!bytes) {
                         res.status = 404;
                         json_answer(res, {{"error", "fichier introuvable"}});
                         return;
                     }
                     res.set_header("Content-Disposition", "attachment");
                     res.set_content(*bytes, "application/octet-stream");
                 });
    }
    const auto spool_path = [this] {
        std::lock_guard lock(model_mutex);
        return printer_spool_path(model.status().start_directory);
    };
    http.Get("/api/printer",
             [spool_path, json_answer](const httplib::Request&, httplib::Response& res) {
                 json_answer(res, spool_json(read_spool_tail(spool_path(), spool_shown)));
             });
    http.Get("/api/printer/raw", [spool_path](const httplib::Request&, httplib::Response& res) {
        const SpoolTail tail = read_spool_tail(spool_path(), max_download);
        res.set_header("Content-Disposition", "attachment; filename=\"quorvelprinter.txt\"");
        res.set_content(tail.bytes, "application/octet-stream");
    });
    http.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) {
        auto after = log_id_of(req.get_header_value("Last-Event-ID"));
        if (!after) {
            after = log_id_of(req.get_param_value("after"));
        }
        auto client = add_client(after);
        if (!client) {
            res.status = 503;
            res.set_content("{\"error\":\"trop de clients\"}\n", "application/json");
            return;
        }
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, client](std::size_t, httplib::DataSink& sink) {
                std::string message;
                {
                    std::unique_lock lock(client->mutex);
                    client->ready.wait_for(lock, stream_ping, [&] {
                        return !client->backlog.empty() || client->dropped || stopping;
                    });
                    if (client->dropped || stopping) {
                        return false;
                    }
                    if (client->backlog.empty()) {
                        message = ": ping\n\n";
                    } else {
                        message = std::move(client->backlog.front());
                        client->backlog.pop_front();
                        client->bytes -= message.size();
                    }
                }
                // In small pieces: each waits for room in the socket at most the write time-out.
                for (std::size_t at = 0; at < message.size(); at += stream_piece) {
                    if (!sink.write(message.data() + at,
                                    std::min(stream_piece, message.size() - at))) {
                        return false;
                    }
                }
                return true;
            },
            [this, client](bool) { remove_client(client); });
    });
}

std::shared_ptr<EventClient> WebConsole::Impl::add_client(std::optional<unsigned long long> after) {
    auto client = std::make_shared<EventClient>();
    std::lock_guard model_lock(model_mutex);
    std::lock_guard lock(clients_mutex);
    if (clients.size() >= static_cast<std::size_t>(max_event_clients)) {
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
    snapshot["log"] = log_json(model, after.value_or(0), snapshot_log_lines)["lines"];
    std::string message = stream_message(snapshot, model.last_log_id());
    client->bytes = message.size();
    client->backlog.push_back(std::move(message));
    clients.push_back(client);
    client_count = static_cast<int>(clients.size());
    // The pump now looks at the mailboxes while the client follows.
    queue.wake();
    return client;
}

void WebConsole::Impl::remove_client(const std::shared_ptr<EventClient>& client) {
    std::lock_guard lock(clients_mutex);
    clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
    client_count = static_cast<int>(clients.size());
}

void WebConsole::Impl::publish(const std::string& message) {
    std::lock_guard lock(clients_mutex);
    for (const auto& client : clients) {
        {
            std::lock_guard client_lock(client->mutex);
            if (client->dropped) {
                continue;
            }
            if (client->bytes + message.size() > event_backlog_bytes ||
                client->backlog.size() >= event_backlog_messages) {
                // A client that stopped reading: its stream ends, its backlog is freed.
                client->dropped = true;
                client->backlog.clear();
                client->bytes = 0;
            } else {
                client->backlog.push_back(message);
                client->bytes += message.size();
            }
        }
        client->ready.notify_one();
    }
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
    while (!stopping) {
        // With nobody following, nothing is looked at and the thread sleeps until an event.
        const bool followed = client_count > 0;
        std::vector<WebEvent> events =
            queue.take(followed ? std::optional(next_look) : std::nullopt);
        if (stopping) {
            break;
        }
        const auto now = Clock::now();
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
            std::this_thread::sleep_for(batch_gather);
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
    if (model.last_log_id() != last_id) {
        update["log"] =
            log_json(model, std::max(last_id, model.cleared_after()), stream_log_lines)["lines"];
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
    if (!update.empty()) {
        update["requests_served"] = model.requests_served();
        publish(stream_message(update, model.last_log_id()));
    }
}

WebConsole::WebConsole(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebConsole::~WebConsole() {
    impl_->stopping = true;
    impl_->queue.close();
    {
        std::lock_guard lock(impl_->clients_mutex);
        for (const auto& client : impl_->clients) {
            client->ready.notify_all();
        }
    }
    impl_->http.stop();
    if (impl_->http_thread.joinable()) {
        impl_->http_thread.join();
    }
    if (impl_->pump_thread.joinable()) {
        impl_->pump_thread.join();
    }
}

std::unique_ptr<WebConsole> WebConsole::start(const WebOptions& options, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->http.new_task_queue = [] { return new BoundedPool(max_connections); };
    impl->http.set_payload_max_length(4096);
    impl->http.set_socket_options([](socket_t socket) {
        const int yes = 1;
        const char* on = reinterpret_cast<const char*>(&yes);
#ifdef _WIN32
        // Never share the port with another program.
        ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, on, sizeof yes);
#else
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, on, sizeof yes);
#endif
        const int size = send_buffer_bytes;
        ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size),
                     sizeof size);
    });
    impl->http.set_read_timeout(5, 0);
    impl->http.set_write_timeout(5, 0);
    impl->http.set_keep_alive_timeout(2);
    impl->http.set_keep_alive_max_count(20);
    impl->set_routes();
    const auto& address = options.address;
    if (address.port == 0) {
        impl->port = impl->http.bind_to_any_port(address.host);
    } else {
        impl->port = impl->http.bind_to_port(address.host, address.port) ? address.port : -1;
    }
    if (impl->port <= 0) {
        error = address.host + ":" + std::to_string(address.port) +
                " ne peut pas être ouvert (adresse inconnue ou port déjà pris)";
        return nullptr;
    }
    Impl& started = *impl;
    started.http_thread = std::thread([&started] { started.http.listen_after_bind(); });
    started.pump_thread = std::thread([&started] { started.pump(); });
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
    bool made_token = false;
    if (const char* given = std::getenv(token_variable); given != nullptr && *given != '\0') {
        options.token = given;
    } else if (!is_loopback(address->host)) {
        options.token = new_token();
        made_token = true;
    }
    std::string error;
    auto console = WebConsole::start(options, error);
    if (!console) {
        say(" indisponible: " + error);
        return nullptr;
    }
    const std::string url = http_url(address->host, console->port());
    if (made_token) {
        ServerConfig config;
        config.start_directory = start_directory;
        const std::string token_path = path_in_start_directory(config, token_file_name);
        const bool saved = write_token_file(token_path, *options.token);
        say(": " + url + "?token=" + *options.token + " (jeton " +
            (saved ? "aussi dans " : "non écrit dans ") + token_path + ")");
    } else {
        say(": " + url);
    }
    return console;
}

}  // namespace quorvel::web
