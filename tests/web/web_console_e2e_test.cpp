// The web console of the real quorvel-console: the API's answers after real station requests,
// bad input, the token, a taken port and a client that stops reading.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include "client/server_process.hpp"
#include "stream_request.hpp"
#include "support/disk_station.hpp"
#include "support/station_exchange.hpp"

namespace quorvel::test {
namespace {

using client::ServerOptions;
using client::ServerProcess;
using nlohmann::json;
using namespace std::chrono_literals;

// A file name made of markup; listings must hand it back as the same text.
constexpr const char* hostile_name = "<img src=x onerror=alert(1)>";

// A console with its web console on address (port 0: any free port); the port it tells.
struct WebServer {
    TempStartDirectory dir;
    std::unique_ptr<ServerProcess> process;
    // port stays -1 when the console never prints its web address, which each test checks first.
    int port = -1;
    std::string url;

    // extra appends environment entries after the two set below, with_network false leaves out
    // NR3.DAT, and before runs on the start directory before anything is written or started, so
    // that files can be planted.
    explicit WebServer(const std::string& address = "127.0.0.1:0",
                       std::vector<std::pair<std::string, std::optional<std::string>>> extra = {},
                       bool with_network = true,
                       const std::function<void(const std::filesystem::path&)>& before = {}) {
        if (before) {
            before(dir.path());
        }
        if (with_network) {
            // One network entry naming QUORVEL APP, whose program is APP.BIN on A:.
            write_file(dir.system_dir() / "NR3.DAT", nr3_dat({{"QUORVEL APP", 1, "APP", "BIN"}}));
        }
        write_file(dir.system_dir() / "APP.BIN", disk_file(numbered(300, 1)));
        ServerOptions options;
        // The token variable is given no value here; tests that want a token pass one through
        // extra.
        options.environment = {{"QUORVEL_HTTP", address}, {"QUORVEL_HTTP_TOKEN", std::nullopt}};
        options.environment.insert(options.environment.end(), extra.begin(), extra.end());
        process = std::make_unique<ServerProcess>(QUORVEL_CONSOLE_BINARY, dir.path(), options);
        // Without a "console web" line the web console never started, and port stays -1.
        if (!process->wait_for_stderr("console web")) {
            return;
        }
        // Waiting for this log line means the service is up before requests are posted; without
        // NR3.DAT the console asks for a directory for A: instead.
        process->wait_for_log_line(with_network ? "Le nanoréseau est initialisé."
                                                : "Sélectionner un nouveau répertoire pour A:");
        std::smatch match;
        const std::string text = process->stderr_text();
        if (std::regex_search(text, match, std::regex(R"(console web: (http://[^/]+:(\d+)/))"))) {
            url = match[1];
            port = std::stoi(match[2]);
        }
    }
};

// The parse does not throw: a body that is not JSON gives a discarded value, and no answer at all
// gives an empty json plus a failure.
json get_json(httplib::Client& client, const std::string& path, int expected_status = 200) {
    const auto result = client.Get(path.c_str());
    if (!result) {
        ADD_FAILURE() << "no answer to " << path;
        return {};
    }
    EXPECT_EQ(result->status, expected_status) << path;
    return json::parse(result->body, nullptr, false);
}

Bytes boot_request() {
    Bytes boot = request(0, 0, 128, 43);
    const std::string signature = "QUORVEL APP";
    // From byte 11, 32 bytes hold the signature padded with spaces, matching the name of the
    // NR3.DAT entry.
    for (std::size_t i = 0; i < 32; ++i) {
        boot[11 + i] = static_cast<std::uint8_t>(i < signature.size() ? signature[i] : ' ');
    }
    return boot;
}

Bytes imprim_request(const std::string& text) {
    Bytes bytes = request(9, task::imprim);
    // The length goes as two bytes, high byte first, then the text; "BONJOUR\x1b<b>" is 11 bytes,
    // so 0x00 0x0B.
    bytes.push_back(static_cast<std::uint8_t>(text.size() >> 8));
    bytes.push_back(static_cast<std::uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// The tile of a station, as soon as it shows count requests served (the page's source lags
// the service by a batch).
json tile_after(httplib::Client& client, int station, int count) {
    // Polls up to 100 times, 20 ms apart (about 2 s); the last tile is returned even when the
    // count never arrives, so the caller's checks show what it held.
    json tile;
    for (int i = 0; i < 100; ++i) {
        // Stations are numbered from 1 and the array from 0.
        tile = get_json(client, "/api/stations")[static_cast<std::size_t>(station - 1)];
        if (tile["served"] == count) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    return tile;
}

TEST(WebConsoleEndToEnd, ApiShowsWhatTheStationsDid) {
    WebServer server;
    ASSERT_GT(server.port, 0) << server.process->stderr_text();
    httplib::Client client("127.0.0.1", server.port);
    // The work directory is what the API shows as unit B.
    write_text(server.dir.work_dir() / hostile_name, "hostile");

    const auto mailbox = server.dir.mailbox(5);
    ASSERT_FALSE(post_and_wait(mailbox, boot_request()).empty());
    json tile = tile_after(client, 5, 1);
    EXPECT_EQ(tile["station"], 5);
    EXPECT_EQ(tile["application"], "A:APP.BIN");
    EXPECT_EQ(tile["last"]["command"], "dkboot");
    EXPECT_EQ(tile["state"], "served");

    // put: a file made and written on B:, left open
    Bytes after = post_and_wait(mailbox, crefi_request(2, "RESULT", "DAT", 1, 0));
    ASSERT_EQ(reply_of(after), (Bytes{7, 0, 1, 1, 0, 0, 0, 0}));
    const Bytes data = numbered(1000, 3);
    post_and_wait(mailbox, transfer_request(task::ecrfi, 1, 0, 1000, data));
    // Three served: the boot, the create and the write, with the file still open.
    tile = tile_after(client, 5, 3);
    EXPECT_EQ(tile["open_files"], 1);
    EXPECT_EQ(tile["opened"], json::parse(R"([{"number":1,"name":"B:RESULT.DAT"}])"));
    post_and_wait(mailbox, number_request(task::ferfi, 1));
    // get: a file that is not there
    after = post_and_wait(mailbox, file_request(task::ouvfl, 2, "ABSENT", "DAT"));
    // Five served after the close and the failed open.
    tile = tile_after(client, 5, 5);
    EXPECT_EQ(tile["open_files"], 0);
    EXPECT_EQ(tile["last"]["command"], "ouvfl");
    EXPECT_EQ(tile["last"]["error"], 134);
    EXPECT_EQ(tile["last"]["error_text"], "fichier introuvable");
    // catalogue and print from another station
    post_and_wait(server.dir.mailbox(9), catalogue_request(task::catp, 2000));
    post_and_wait(server.dir.mailbox(9), imprim_request("BONJOUR\x1b<b>"));
    EXPECT_EQ(tile_after(client, 9, 2)["last"]["command"], "imprim");

    const json stations = get_json(client, "/api/stations");
    // There is one tile for each station 1..31, in order; station 1 sent nothing.
    ASSERT_EQ(stations.size(), 31u);
    for (std::size_t i = 0; i < 31; ++i) {
        EXPECT_EQ(stations[i]["station"], i + 1);
    }
    EXPECT_EQ(stations[0]["state"], "never-seen");

    // after=0 asks for every line so far; last_id is the cursor for the next poll, which comes
    // back empty when nothing new has arrived.
    const json log = get_json(client, "/api/log?after=0");
    std::vector<std::string> lines;
    for (const auto& line : log["lines"]) {
        lines.push_back(line["text"]);
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "poste 05: longueur=43 - tache reseau=0 - tache application=0"),
              lines.end());
    const auto last_id = log["last_id"].get<unsigned long long>();
    EXPECT_TRUE(get_json(client, "/api/log?after=" + std::to_string(last_id))["lines"].empty());
    // A cursor that is not a number is answered with 400.
    get_json(client, "/api/log?after=x", 400);

    const json status = get_json(client, "/api/status");
    // Seven requests: five from station 5 and two from station 9.
    EXPECT_EQ(status["requests_served"], 7);
    EXPECT_EQ(status["requests_per_second"].size(), 600u);
    EXPECT_EQ(status["start_directory"], server.dir.config().start_directory);
    EXPECT_FALSE(status["polling_for_good"]);

    const json unit_b = get_json(client, "/api/units/B");
    std::vector<std::string> names;
    for (const auto& file : unit_b["files"]) {
        names.push_back(file["name"]);
    }
    // Unit B lists the markup name and RESULT.DAT in byte order.
    EXPECT_EQ(names, (std::vector<std::string>{hostile_name, "RESULT.DAT"}));
    const auto download = client.Get("/api/units/B/file?name=RESULT.DAT");
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 200);
    const Bytes file = read_file(server.dir.work_dir() / "RESULT.DAT");
    EXPECT_EQ(download->body, std::string(file.begin(), file.end()));
    // Unit A holds NR3.DAT and APP.BIN.
    EXPECT_EQ(get_json(client, "/api/units/A")["files"].size(), 2u);

    const json printer = get_json(client, "/api/printer");
    ASSERT_EQ(printer["lines"].size(), 1u);
    // The printer lines show the escape byte as \x1b text and the markup as plain text; the raw
    // download keeps the original byte.
    EXPECT_EQ(printer["lines"][0], "BONJOUR\\x1b<b>");
    const auto raw = client.Get("/api/printer/raw");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->body, "BONJOUR\x1b<b>");
}

TEST(WebConsoleEndToEnd, RefusesWhatItDoesNotServe) {
    WebServer server;
    ASSERT_GT(server.port, 0) << server.process->stderr_text();
    write_text(server.dir.path() / "quorvel.secret", "outside the units");
    httplib::Client client("127.0.0.1", server.port);
    // Each path must give 404 and never the secret file's text: traversal in the name (plain or
    // percent-encoded), a missing name, unit C, an unknown API path, and dot segments in the URL.
    for (const char* path :
         {"/api/units/B/file?name=../quorvel.secret", "/api/units/B/file?name=..%2Fquorvel.secret",
          "/api/units/A/file?name=..", "/api/units/A/file", "/api/units/C", "/api/nothing",
          "/app.js/../api/status", "/../quorvel.secret"}) {
        const auto result = client.Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 404) << path;
        EXPECT_EQ(result->body.find("outside"), std::string::npos);
    }
    // Read-only: nothing answers a request that would change something.
    const auto posted = client.Post("/api/units/B", "x", "text/plain");
    ASSERT_TRUE(posted);
    EXPECT_GE(posted->status, 400);
    // Oversize: a path, a header, a body past their bounds (a request's line and headers
    // together get a connection's 32 KiB).
    const auto long_path = client.Get(("/api/log?after=" + std::string(40000, '1')).c_str());
    // A connection closed without an answer also counts as a refusal.
    EXPECT_TRUE(!long_path || long_path->status >= 400);
    const auto long_header = client.Get("/api/status", {{"X-Padding", std::string(40000, 'x')}});
    EXPECT_TRUE(!long_header || long_header->status >= 400);
    const auto large_body = client.Post("/api/status", std::string(100000, 'x'), "text/plain");
    EXPECT_TRUE(!large_body || large_body->status >= 400);
    // The service goes on.
    EXPECT_FALSE(post_and_wait(server.dir.mailbox(1), request(9, 0x21)).empty());
    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The page allows scripts only from its own origin and carries no inline script.
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"),
              std::string::npos);
    EXPECT_NE(page->body.find("lang=\"fr\""), std::string::npos);
    EXPECT_EQ(page->body.find("<script>"), std::string::npos);
}

#ifndef _WIN32
TEST(WebConsoleEndToEnd, AnAddressBeyondLoopbackNeedsTheToken) {
    // Listening on every interface makes the token required and puts it in a file in the start
    // directory.
    WebServer server("0.0.0.0:0");
    ASSERT_GT(server.port, 0) << server.process->stderr_text();
    const auto token_file = server.dir.path() / "quorvel-http.token";
    struct stat status {};
    ASSERT_EQ(::stat(token_file.c_str(), &status), 0);
    // Only the owner may read and write the file.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const Bytes saved = read_file(token_file);
    // The file holds the 32-character token followed by a newline.
    const std::string token(saved.begin(), saved.end() - 1);
    EXPECT_EQ(token.size(), 32u);
    EXPECT_NE(server.process->stderr_text().find("?token=" + token), std::string::npos);

    httplib::Client client("127.0.0.1", server.port);
    // Without the token every API path answers 401, the event stream included.
    for (const char* path : {"/api/status", "/api/events", "/api/units/A", "/api/printer/raw"}) {
        const auto result = client.Get(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 401) << path;
    }
    EXPECT_EQ(client.Get("/api/status?token=0123")->status, 401);
    EXPECT_EQ(client.Get(("/api/status?token=" + token).c_str())->status, 200);
    EXPECT_EQ(client.Get("/api/status", {{"Authorization", "Bearer " + token}})->status, 200);
    // The Bearer scheme is accepted in either case.
    EXPECT_EQ(client.Get("/api/status", {{"Authorization", "bearer " + token}})->status, 200);
    // The script and the style hold nothing of the network; the page without the token says
    // what to do.
    EXPECT_EQ(client.Get("/app.js")->status, 200);
    const auto refused = client.Get("/");
    EXPECT_EQ(refused->status, 401);
    // The refusal page tells where the token is: its file.
    EXPECT_NE(refused->body.find("quorvel-http.token"), std::string::npos);
    // The first load trades the token of the address for an HttpOnly cookie and leaves the
    // address without it; the cookie then opens the page and the API.
    const auto first = client.Get(("/?token=" + token).c_str());
    // The 303 to "/" drops the token from the address.
    EXPECT_EQ(first->status, 303);
    EXPECT_EQ(first->get_header_value("Location"), "/");
    const std::string cookie = first->get_header_value("Set-Cookie");
    // The cookie name carries the port, so consoles on different ports of one host keep separate
    // cookies.
    const std::string cookie_name = "quorvel_token_" + std::to_string(server.port);
    EXPECT_EQ(cookie, cookie_name + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    const httplib::Headers with_cookie = {{"Cookie", cookie_name + "=" + token}};
    EXPECT_EQ(client.Get("/", with_cookie)->status, 200);
    EXPECT_EQ(client.Get("/api/status", with_cookie)->status, 200);
    // A cookie value with extra text in front does not match.
    EXPECT_EQ(client.Get("/api/status", {{"Cookie", cookie_name + "=x" + token}})->status, 401);

    // A restart keeps the token of the file: an open page comes back.
    server.process.reset();
    ServerOptions options;
    options.environment = {{"QUORVEL_HTTP", "0.0.0.0:0"}, {"QUORVEL_HTTP_TOKEN", std::nullopt}};
    ServerProcess again(QUORVEL_CONSOLE_BINARY, server.dir.path(), options);
    ASSERT_TRUE(again.wait_for_stderr("console web"));
    // The second console prints the same token, read back from the file.
    EXPECT_NE(again.stderr_text().find("?token=" + token), std::string::npos);

    // A token the operator gives is asked for on loopback too; one shorter than 128 bits is
    // refused.
    const std::string operators(40, 'k');
    WebServer given("127.0.0.1:0", {{"QUORVEL_HTTP_TOKEN", operators}});
    ASSERT_GT(given.port, 0);
    httplib::Client local("127.0.0.1", given.port);
    // A token given by the operator is required even on loopback.
    EXPECT_EQ(local.Get("/api/status")->status, 401);
    EXPECT_EQ(local.Get(("/api/status?token=" + operators).c_str())->status, 200);
    // Its page without the token says where the token is: the variable, no file.
    const auto refused_local = local.Get("/");
    EXPECT_EQ(refused_local->status, 401);
    EXPECT_NE(refused_local->body.find("QUORVEL_HTTP_TOKEN"), std::string::npos);
    EXPECT_EQ(refused_local->body.find("quorvel-http.token"), std::string::npos);
    // A given token writes no token file.
    EXPECT_FALSE(std::filesystem::exists(given.dir.path() / "quorvel-http.token"));
    // A 31-character token is refused: no port, and "trop court" appears on stderr.
    WebServer short_token("127.0.0.1:0", {{"QUORVEL_HTTP_TOKEN", std::string(31, 'k')}});
    EXPECT_LE(short_token.port, 0);
    EXPECT_NE(short_token.process->stderr_text().find("trop court"), std::string::npos);
}

// A token file left where the server starts is taken only when it is a small regular file of
// the server's user that nobody else may open; any other is replaced by a new token, said so.
struct PlantedToken {
    // Names the case; it also becomes the test name, with spaces turned into underscores.
    const char* what;
    std::function<void(const std::filesystem::path& token_file)> plant;
};

class UntrustedTokenFile : public testing::TestWithParam<PlantedToken> {};

// The planted token, which must never be accepted or printed.
const std::string planted_token(32, 'a');

TEST_P(UntrustedTokenFile, IsReplacedByANewToken) {
    // The plant runs through WebServer's before hook, on the start directory, before the console
    // starts.
    WebServer server("0.0.0.0:0", {}, true, [](const std::filesystem::path& start) {
        GetParam().plant(start / "quorvel-http.token");
    });
    ASSERT_GT(server.port, 0) << server.process->stderr_text();
    const std::string told = server.process->stderr_text();
    EXPECT_EQ(told.find(planted_token), std::string::npos) << told;
    // The refusal names the file and gives its reason in parentheses.
    EXPECT_NE(told.find("quorvel-http.token refusé ("), std::string::npos) << told;
    const auto token_file = server.dir.path() / "quorvel-http.token";
    struct stat status {};
    // lstat, not stat, so a link left in place would show as a link and not as its target.
    ASSERT_EQ(::lstat(token_file.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const Bytes saved = read_file(token_file);
    // A new 32-character token plus its newline.
    ASSERT_EQ(saved.size(), 33u);
    const std::string token(saved.begin(), saved.end() - 1);
    EXPECT_NE(told.find("?token=" + token), std::string::npos) << told;
}

void write_token(const std::filesystem::path& path, const std::string& text, unsigned mode) {
    write_text(path, text);
    // The mode is set after writing and replaces whatever bits the file was created with.
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
}

INSTANTIATE_TEST_SUITE_P(
    Planted, UntrustedTokenFile,
    testing::Values(PlantedToken{"a pipe",
                                 [](const std::filesystem::path& file) {
                                     // A FIFO in place of the file: not a regular file.
                                     ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
                                 }},
                    PlantedToken{"readable by all",
                                 [](const std::filesystem::path& file) {
                                     write_token(file, planted_token + "\n", 0666);
                                 }},
                    PlantedToken{"readable by its group",
                                 [](const std::filesystem::path& file) {
                                     write_token(file, planted_token + "\n", 0640);
                                 }},
                    PlantedToken{"past its bound",
                                 [](const std::filesystem::path& file) {
                                     // The right token and mode, but followed by 1 MiB of padding,
                                     // which is past the bound.
                                     write_token(file,
                                                 planted_token + "\n" + std::string(1 << 20, 'x'),
                                                 0600);
                                 }},
                    PlantedToken{"a link",
                                 [](const std::filesystem::path& file) {
                                     const auto target = file.parent_path() / "elsewhere.token";
                                     write_token(target, planted_token + "\n", 0600);
                                     // The token path is a symbolic link to a file that would
                                     // otherwise be accepted.
                                     std::filesystem::create_symlink(target, file);
                                 }}),
    [](const testing::TestParamInfo<PlantedToken>& planted) {
        std::string name = planted.param.what;
        // gtest parameter names may hold only letters, digits and underscores.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Binding loopback with port 0 lets the system pick a free port, which getsockname reads back into
// port; any failure returns -1.
int listening_socket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

TEST(WebConsoleEndToEnd, APortTakenIsOneLineAndTheStationsAreServed) {
    int port = 0;
    const int taken = listening_socket(port);
    ASSERT_GE(taken, 0);
    // The console is asked for the port that is already held.
    WebServer server("127.0.0.1:" + std::to_string(port));
    // A port that is taken gives one line on stderr, and the stations are still served.
    EXPECT_TRUE(server.process->wait_for_stderr("console web indisponible: 127.0.0.1:" +
                                                std::to_string(port)));
    EXPECT_FALSE(post_and_wait(server.dir.mailbox(2), request(9, 0x21)).empty());
    EXPECT_TRUE(server.process->running());
    ::close(taken);

    // An address that cannot be parsed gives its own one-line message.
    WebServer unreadable("nowhere:80x");
    EXPECT_TRUE(unreadable.process->wait_for_stderr("console web: adresse illisible"));
}

// A client of the event stream on a socket of its own, with a receive window of 1 KiB, that
// reads nothing of what it asked for; -1 when it could not ask.
int silent_event_client(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The small receive buffer fills quickly once the client reads nothing, so the server's sends
    // back up soon.
    const int window = 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const std::string ask = event_stream_request(port);
    // Any failed connect or short send closes the socket and returns -1.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, ask.data(), ask.size(), 0) != static_cast<ssize_t>(ask.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(WebConsoleEndToEnd, AFloodOfHeaderLinesIsCutOffWithinTheRequestBudget) {
    WebServer server;
    ASSERT_GT(server.port, 0) << server.process->stderr_text();
    // Resident memory before the flood, for the growth check at the end.
    const long before = server.process->resident_kib();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(server.port));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With a 2 s send timeout, a server that stops reading makes send fail instead of blocking the
    // test.
    const timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const std::string start =
        "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n";
    const std::string header = "X-Flood: " + std::string(4000, 'a') + "\r\n";
    std::size_t sent = 0;
    // MSG_NOSIGNAL turns a closed connection into an error return instead of SIGPIPE.
    bool cut = ::send(fd, start.data(), start.size(), MSG_NOSIGNAL) < 0;
    // Sends 4000-byte header lines, up to 64 MiB in all; cut becomes true as soon as a send fails
    // or times out.
    while (!cut && sent < (std::size_t{64} << 20)) {
        const auto written = ::send(fd, header.data(), header.size(), MSG_NOSIGNAL);
        cut = written <= 0;
        sent += written > 0 ? static_cast<std::size_t>(written) : 0;
    }
    ::close(fd);
    EXPECT_TRUE(cut) << "64 MiB of header lines taken";
    // The server must stop taking data well before 16 MiB.
    EXPECT_LT(sent, std::size_t{16} << 20);
    // The server's memory may grow by less than 8 MiB through the flood.
    EXPECT_LT(server.process->resident_kib() - before, 8 * 1024);
    httplib::Client client("127.0.0.1", server.port);
    EXPECT_EQ(client.Get("/api/status")->status, 200);
}

TEST(WebConsoleEndToEnd, ARequestLeftWaitingShowsItsStationStuckWhileAClientFollows) {
    // No NR3.DAT: the network is not initialised and nothing serves the mailboxes.
    WebServer server("127.0.0.1:0", {}, false);
    ASSERT_GT(server.port, 0) << server.process->stderr_text();
    const int fd = silent_event_client(server.port);
    ASSERT_GE(fd, 0);
    Bytes waiting = request(9, 0x21);
    // With no network set up, station 20's request stays in its mailbox unanswered.
    write_file(server.dir.mailbox(20), waiting);
    httplib::Client client("127.0.0.1", server.port);
    std::string state;
    // Polls up to 100 times, 50 ms apart, while the silent event client stays connected, for index
    // 19 (station 20) to show "stuck".
    for (int i = 0; i < 100 && state != "stuck"; ++i) {
        std::this_thread::sleep_for(50ms);
        state = get_json(client, "/api/stations")[19]["state"];
    }
    EXPECT_EQ(state, "stuck");
    // Index 18 is station 19, which sent nothing.
    EXPECT_EQ(get_json(client, "/api/stations")[18]["state"], "never-seen");
    ::close(fd);
}

TEST(WebConsoleEndToEnd, AnEventClientThatStopsReadingIsDroppedAndCostsTheStationsNothing) {
    WebServer server;
    ASSERT_GT(server.port, 0) << server.process->stderr_text();
    const int fd = silent_event_client(server.port);
    ASSERT_GE(fd, 0);

    httplib::Client client("127.0.0.1", server.port);
    // Waits up to about 1 s for the silent client to be counted.
    for (int i = 0; i < 50 && get_json(client, "/api/status")["clients"] != 1; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(get_json(client, "/api/status")["clients"], 1);
    // Eight stations keep busy, each reply within a second, until the client is let go.
    std::atomic<bool> dropped{false};
    std::atomic<int> late{0};
    std::atomic<int> unanswered{0};
    std::vector<std::thread> stations;
    for (int station = 1; station <= 8; ++station) {
        // Each thread keeps posting until the client is dropped or 60 s pass; no reply within 2 s
        // counts as unanswered, and a reply after more than 1 s counts as late.
        stations.emplace_back([&, station] {
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            while (!dropped && std::chrono::steady_clock::now() < deadline) {
                const auto asked = std::chrono::steady_clock::now();
                if (post_and_wait(server.dir.mailbox(station), request(9, 0x21), 2s).empty()) {
                    ++unanswered;
                } else if (std::chrono::steady_clock::now() - asked > 1s) {
                    ++late;
                }
            }
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The status is polled every 200 ms until it shows no client.
    while (!dropped && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        dropped = get_json(client, "/api/status")["clients"] == 0;
    }
    // The threads are joined before the counters are read, since they run until dropped is set.
    for (auto& thread : stations) {
        thread.join();
    }
    EXPECT_EQ(unanswered, 0);
    EXPECT_EQ(late, 0);
    EXPECT_TRUE(dropped);
    ::close(fd);
}
#endif

}  // namespace
}  // namespace quorvel::test
