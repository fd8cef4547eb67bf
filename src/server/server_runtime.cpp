#include "server/server_runtime.hpp"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "host/host_file.hpp"
#include "host/host_path.hpp"
#include "server/config_file.hpp"
#include "server/observed_network.hpp"
#include "server/server.hpp"

namespace quorvel {

namespace {

constexpr const char* refusal_prefix = "quorvel: le répertoire de départ ";

// The start directory's name when the host no longer gives it (it was removed): the one the
// shell that started the program knew, if any.
std::string start_directory_as_named() {
    const char* named = std::getenv("PWD");
    return named != nullptr && *named != '\0' ? named : "(inconnu)";
}

std::optional<StartUpRefusal> missing_start_directory() {
    std::error_code error;
    [[maybe_unused]] const auto current = std::filesystem::current_path(error);
    if (!error) {
        return std::nullopt;
    }
    const std::string why = error == std::errc::no_such_file_or_directory
                                ? "n'existe plus"
                                : "est inaccessible (" + error.message() + ")";
    return StartUpRefusal{refusal_prefix + start_directory_as_named() + " " + why +
                          ": le serveur ne le sert pas"};
}

// A quorvel.ini that is there but cannot be read leaves the defaults; the operator is told.
std::optional<std::string> unreadable_config_file(const ServerConfig& config) {
    const std::string path = path_in_start_directory(config, config_file_name);
    std::error_code error;
    const auto status = std::filesystem::symlink_status(host_path(path), error);
    if (error || !std::filesystem::exists(status)) {
        return std::nullopt;
    }
    if (HostFile::open(path, HostFile::Mode::read)) {
        return std::nullopt;
    }
    return "quorvel: " + std::string(config_file_name) + " ne peut pas être lu dans " +
           config.start_directory + ": les répertoires par défaut sont pris";
}

}  // namespace

void apply_server_process_settings() {
#ifdef SIGXFSZ
    // Without this, the first write past RLIMIT_FSIZE would end the server; the write is
    // refused instead and the station gets its error code.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

std::string lock_refusal_text(const std::string& directory, const DirectoryLock::Refusal& refusal) {
    return refusal_prefix + directory + " " + refusal.reason;
}

ServerRuntime::ServerRuntime() {
    apply_server_process_settings();
    refusal_ = missing_start_directory();
    if (refusal_) {
        return;
    }
    // The lock first, quorvel.ini after: a server closing here writes its quorvel.ini before it
    // lets go of the lock, so that what this one reads is what that one saved.
    config_ = default_config(process_start_directory());
    if (take_lock()) {
        read_config_file(path_in_start_directory(config_, config_file_name), config_);
        note_unreadable_config_file();
    }
}

ServerRuntime::ServerRuntime(ServerConfig config) : config_(std::move(config)) {
    apply_server_process_settings();
    if (take_lock()) {
        note_unreadable_config_file();
    }
}

ServerRuntime::~ServerRuntime() = default;

bool ServerRuntime::take_lock() {
    lock_.emplace(DirectoryLock::acquire(config_.start_directory));
    if (!lock_->held()) {
        refusal_ = StartUpRefusal{lock_refusal_text(config_.start_directory, lock_->refusal())};
        return false;
    }
    return true;
}

void ServerRuntime::note_unreadable_config_file() {
    if (auto note = unreadable_config_file(config_)) {
        notes_.push_back(std::move(*note));
    }
}

const ServerConfig& ServerRuntime::config() const {
    return server_ ? server_->config() : config_;
}

void ServerRuntime::start(FrontEnd& front_end, NetworkObserver* observer) {
    if (refusal_ || server_) {
        return;
    }
    FrontEnd* serving = &front_end;
    if (observer != nullptr) {
        observed_ = std::make_unique<ObservedFrontEnd>(front_end, *observer);
        serving = observed_.get();
    }
    ServiceOptions service;
    service.mode = service_mode_from_environment(*serving);
    server_ = std::make_unique<Server>(*serving, config_, std::move(service));
    if (observed_) {
        server_->state().observer = observer;
        observed_->watch(*server_);
    }
    for (const std::string& note : notes_) {
        serving->show_status(note);
    }
    server_->start_network();
}

long long ServerRuntime::mailbox_visits() const {
    return server_ ? server_->service().visits() : 0;
}

Server& ServerRuntime::server() {
    return *server_;
}

const Server& ServerRuntime::server() const {
    return *server_;
}

void ServerRuntime::wake() {
    if (server_ && !shut_down_) {
        server_->wake();
    }
}

void ServerRuntime::set_service_mode(ServiceMode mode) {
    if (server_ && !shut_down_) {
        server_->set_service_mode(mode);
    }
}

void ServerRuntime::browse(Unit unit, const FileChooser& choose) {
    if (server_ && !shut_down_) {
        server_->browse(unit, choose);
    }
}

void ServerRuntime::shut_down() {
    if (!server_ || shut_down_) {
        return;
    }
    shut_down_ = true;
    server_->shut_down();
}

}  // namespace quorvel
