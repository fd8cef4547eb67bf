#include "http_server.hpp"

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace quorvel::web {

bool NoCase::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

std::string HttpRequest::header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

const std::string* HttpRequest::parameter(const std::string& name) const {
    const auto found = query.find(name);
    return found == query.end() ? nullptr : &found->second;
}

namespace {

// The size of the blocks a body is sent in (a file is read a block at a time).
constexpr std::size_t body_block = 32 << 10;

}  // namespace

struct Upgraded;

// Locked before nothing else: a taker is never let go, nor called, under its mutex.
struct UpgradeRegistry {
    std::mutex mutex;
    bool stopped = false;
    std::map<MHD_Connection*, std::shared_ptr<UpgradeTaker>> takers;
    std::set<Upgraded*> taken;
};

// A connection handed over: the library closes its socket when told, never before; the socket
// is used only under io while not closed, so that it is never one the system reused.
struct Upgraded final : UpgradedConnection {
    Upgraded(std::shared_ptr<UpgradeRegistry> owner, MHD_UpgradeResponseHandle* handle,
             std::uintptr_t connection_socket)
        : registry(std::move(owner)), urh(handle), socket(connection_socket) {}
    ~Upgraded() override { close(); }

    std::optional<std::size_t> send(std::string_view bytes) override {
        std::lock_guard lock(io);
        if (closed) {
            return std::nullopt;
        }
        return http_system::send_now(socket, bytes.data(), bytes.size());
    }
    std::optional<std::size_t> receive(char* buffer, std::size_t size) override {
        std::lock_guard lock(io);
        if (closed) {
            return std::nullopt;
        }
        return http_system::receive_now(socket, buffer, size);
    }
    void close() override {
        std::lock_guard lock(registry->mutex);
        close_held();
    }
    // With the registry's mutex held.
    void close_held() {
        std::lock_guard lock(io);
        if (closed) {
            return;
        }
        closed = true;
        registry->taken.erase(this);
        if (!registry->stopped) {
            MHD_upgrade_action(urh, MHD_UPGRADE_ACTION_CLOSE);
        }
    }

    std::shared_ptr<UpgradeRegistry> registry;
    MHD_UpgradeResponseHandle* urh;
    std::uintptr_t socket;
    std::mutex io;
    bool closed = false;
};

struct HttpServer::Impl {
    HttpHandler handler;
    int send_buffer = 0;
    MHD_Daemon* daemon = nullptr;
    int port = 0;
    std::vector<unsigned char> address;

    // The connections handed over after a 101 answer: who takes each once its answer is
    // sent, and those taken, closed at the stop.
    std::shared_ptr<UpgradeRegistry> upgrades = std::make_shared<UpgradeRegistry>();

    // Every open connection, with the time by which its request's line and headers must all be
    // in while it waits for them: a client trickling a header line now and then (each resets
    // the idle time) is ended all the same. A sweep thread sleeps until the first such time,
    // and for good while no connection waits for its request.
    using Clock = std::chrono::steady_clock;
    struct Open {
        std::uintptr_t socket = 0;
        std::optional<Clock::time_point> deadline;
    };
    std::chrono::seconds request_head{10};
    std::mutex open_mutex;
    std::condition_variable open_changed;
    std::map<MHD_Connection*, Open> open;
    Clock::time_point next_sweep = Clock::time_point::max();
    bool sweep_stopped = false;
    std::thread sweeper;

    // A request is awaited on connection from now on.
    void await_request(MHD_Connection* connection) {
        std::lock_guard lock(open_mutex);
        const auto found = open.find(connection);
        if (found == open.end()) {
            return;
        }
        found->second.deadline = Clock::now() + request_head;
        if (*found->second.deadline < next_sweep) {
            open_changed.notify_one();
        }
    }
    void request_came(MHD_Connection* connection) {
        std::lock_guard lock(open_mutex);
        if (const auto found = open.find(connection); found != open.end()) {
            found->second.deadline.reset();
        }
    }
    void sweep() {
        // One look a second at most, however many connections wait.
        constexpr std::chrono::seconds sweep_step{1};
        std::unique_lock lock(open_mutex);
        while (!sweep_stopped) {
            const auto now = Clock::now();
            auto first = Clock::time_point::max();
            for (auto& [connection, entry] : open) {
                if (entry.deadline && *entry.deadline <= now) {
                    // The library sees the connection end at its next read and closes it; the
                    // socket is still open here (a connection is forgotten, under this lock,
                    // before the library closes its socket).
                    http_system::end_connection(entry.socket);
                    entry.deadline.reset();
                } else if (entry.deadline) {
                    first = std::min(first, *entry.deadline);
                }
            }
            next_sweep =
                first == Clock::time_point::max() ? first : std::max(first, now + sweep_step);
            if (next_sweep == Clock::time_point::max()) {
                open_changed.wait(lock);
            } else {
                open_changed.wait_until(lock, next_sweep);
            }
        }
    }
};

// One answer's body on its connection.
struct HttpBody {
    std::shared_ptr<BodySource> source;
};

namespace {

ssize_t read_body(void* cls, std::uint64_t, char* buffer, std::size_t size) {
    auto& body = *static_cast<HttpBody*>(cls);
    const auto count = body.source->read(buffer, size);
    if (!count) {
        return MHD_CONTENT_READER_END_OF_STREAM;
    }
    return static_cast<ssize_t>(*count);
}

void free_body(void* cls) {
    delete static_cast<HttpBody*>(cls);
}

// The 101 answer is sent: the connection goes to who asked for it.
void upgraded(void* cls, MHD_Connection* connection, void*, const char* extra_in,
              std::size_t extra_in_size, MHD_socket socket, MHD_UpgradeResponseHandle* urh) {
    auto& server = *static_cast<HttpServer::Impl*>(cls);
    auto& registry = *server.upgrades;
    std::shared_ptr<UpgradeTaker> taker;
    auto taken =
        std::make_shared<Upgraded>(server.upgrades, urh, static_cast<std::uintptr_t>(socket));
    {
        std::lock_guard lock(registry.mutex);
        if (const auto found = registry.takers.find(connection); found != registry.takers.end()) {
            taker = std::move(found->second);
            registry.takers.erase(found);
        }
        registry.taken.insert(taken.get());
    }
    if (!taker || !http_system::never_wait(static_cast<std::uintptr_t>(socket))) {
        taken->close();
        return;
    }
    taker->take(std::move(taken),
                std::string_view(extra_in, extra_in == nullptr ? 0 : extra_in_size));
}

MHD_Result take_value(void* cls, MHD_ValueKind, const char* key, std::size_t key_size,
                      const char* value, std::size_t value_size) {
    auto& values = *static_cast<std::map<std::string, std::string>*>(cls);
    values.emplace(std::string(key, key_size),
                   value == nullptr ? std::string() : std::string(value, value_size));
    return MHD_YES;
}

MHD_Result take_header(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto& request = *static_cast<HttpRequest*>(cls);
    if (!request.headers.emplace(key, value == nullptr ? "" : value).second) {
        request.repeated.insert(key);
    }
    return MHD_YES;
}

MHD_Result take_cookie(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto& values = *static_cast<std::map<std::string, std::string>*>(cls);
    values.emplace(key, value == nullptr ? "" : value);
    return MHD_YES;
}

MHD_Result answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                  const char*, const char*, std::size_t* upload_size, void**) {
    auto& server = *static_cast<HttpServer::Impl*>(cls);
    server.request_came(connection);
    if (*upload_size != 0) {
        // A body nobody asked for: the answer is already queued; the bytes are dropped.
        *upload_size = 0;
        return MHD_YES;
    }
    HttpRequest request;
    request.method = method;
    request.path = url;
    MHD_get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, &take_value, &request.query);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &take_header, &request);
    MHD_get_connection_values(connection, MHD_COOKIE_KIND, &take_cookie, &request.cookies);
    HttpResponse reply = server.handler(request);

    MHD_Response* response = nullptr;
    const bool upgrade = reply.upgrade && reply.status == MHD_HTTP_SWITCHING_PROTOCOLS;
    if (upgrade) {
        response = MHD_create_response_for_upgrade(&upgraded, &server);
        if (response != nullptr) {
            std::lock_guard lock(server.upgrades->mutex);
            server.upgrades->takers[connection] = std::move(reply.upgrade);
        }
    } else if (reply.source) {
        auto* body = new HttpBody;
        body->source = std::move(reply.source);
        response = MHD_create_response_from_callback(reply.size ? *reply.size : MHD_SIZE_UNKNOWN,
                                                     body_block, &read_body, body, &free_body);
        if (response == nullptr) {
            free_body(body);
        }
    } else {
        response = MHD_create_response_from_buffer(reply.body.size(), reply.body.data(),
                                                   MHD_RESPMEM_MUST_COPY);
    }
    if (response == nullptr) {
        return MHD_NO;
    }
    if (!reply.type.empty()) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.type.c_str());
    }
    for (const auto& [name, value] : reply.headers) {
        MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    MHD_destroy_response(response);
    return queued;
}

void connection_changed(void* cls, MHD_Connection* connection, void**,
                        MHD_ConnectionNotificationCode code) {
    auto& server = *static_cast<HttpServer::Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        std::shared_ptr<UpgradeTaker> untaken;  // let go once the lock is
        {
            std::lock_guard lock(server.upgrades->mutex);
            if (const auto found = server.upgrades->takers.find(connection);
                found != server.upgrades->takers.end()) {
                untaken = std::move(found->second);
                server.upgrades->takers.erase(found);
            }
        }
        std::lock_guard lock(server.open_mutex);
        server.open.erase(connection);
        return;
    }
    if (code != MHD_CONNECTION_NOTIFY_STARTED) {
        return;
    }
    if (const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        const auto socket = static_cast<std::uintptr_t>(info->connect_fd);
        http_system::limit_send_buffer(socket, server.send_buffer);
        {
            std::lock_guard lock(server.open_mutex);
            server.open[connection].socket = socket;
        }
        server.await_request(connection);
    }
}

// An answer sent whole: the connection may carry another request, awaited from now on.
void request_completed(void* cls, MHD_Connection* connection, void**,
                       MHD_RequestTerminationCode code) {
    if (code == MHD_REQUEST_TERMINATED_COMPLETED_OK) {
        static_cast<HttpServer::Impl*>(cls)->await_request(connection);
    }
}

}  // namespace

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() {
    stop();
}

std::unique_ptr<HttpServer> HttpServer::start(const std::string& host, int port,
                                              const HttpLimits& limits, HttpHandler handler,
                                              std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->handler = std::move(handler);
    impl->send_buffer = limits.send_buffer;
    impl->request_head = limits.request_head;
    bool ipv6 = false;
    if (!http_system::socket_address(host, port, impl->address, ipv6)) {
        error = "ne peut pas être ouvert (adresse inconnue ou port déjà pris)";
        return nullptr;
    }
    const int threads = std::max(1, limits.threads);
    const int connections = http_system::connection_room(limits.connections);
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_SOCK_ADDR, 0, impl->address.data()},
        {MHD_OPTION_CONNECTION_LIMIT, connections, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.connections_per_peer, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(limits.idle.count()), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(limits.connection_memory),
         nullptr},
        {MHD_OPTION_THREAD_POOL_SIZE, threads, nullptr},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&connection_changed), impl.get()},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&request_completed), impl.get()},
    };
    if (http_system::exclusive_port()) {
        options.push_back({MHD_OPTION_LISTENING_ADDRESS_REUSE, 0, nullptr});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    unsigned int flags = MHD_USE_AUTO_INTERNAL_THREAD | MHD_ALLOW_UPGRADE;
    if (ipv6) {
        flags |= MHD_USE_IPv6;
    }
    impl->daemon =
        MHD_start_daemon(flags, static_cast<std::uint16_t>(port), nullptr, nullptr, &answer,
                         impl.get(), MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
    if (impl->daemon == nullptr) {
        error = "ne peut pas être ouvert (adresse inconnue ou port déjà pris)";
        return nullptr;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(impl->daemon, MHD_DAEMON_INFO_BIND_PORT);
    impl->port = info != nullptr ? info->port : port;
    impl->sweeper = std::thread([server = impl.get()] { server->sweep(); });
    return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

int HttpServer::port() const {
    return impl_->port;
}

void HttpServer::stop() {
    // Takers are let go once the lock is: their owners lock their own state, which may be
    // held while a connection is closed.
    std::map<MHD_Connection*, std::shared_ptr<UpgradeTaker>> untaken;
    {
        // The library wants every connection handed over closed before it stops.
        UpgradeRegistry& registry = *impl_->upgrades;
        std::lock_guard lock(registry.mutex);
        if (registry.stopped) {
            return;
        }
        while (!registry.taken.empty()) {
            (*registry.taken.begin())->close_held();
        }
        registry.stopped = true;
        untaken.swap(registry.takers);
    }
    untaken.clear();
    if (impl_->sweeper.joinable()) {
        {
            std::lock_guard lock(impl_->open_mutex);
            impl_->sweep_stopped = true;
        }
        impl_->open_changed.notify_one();
        impl_->sweeper.join();
    }
    if (impl_->daemon != nullptr) {
        MHD_stop_daemon(impl_->daemon);
        impl_->daemon = nullptr;
    }
}

}  // namespace quorvel::web
