// Requests to the sandbox server, through its router and every family's handlers in this process (the
// server's own routes on an HTTP server that reads the request from memory instead of a socket). The
// input's first line is "METHOD PATH" (a third word "anonymous" sends no token), the rest is the body;
// the request carries the access token of a signed-in player, its length and a JSON content type.
// Besides nothing crashing: no request makes a handler fail with an exception (a 500), and every refusal
// is the {"message": ...} envelope.
#include "Accounts.h"
#include "Auctions.h"
#include "Battles.h"
#include "CardSending.h"
#include "Collection.h"
#include "Context.h"
#include "FuzzSupport.h"
#include "Gacha.h"
#include "MasterData.h"
#include "Pages.h"
#include "Profile.h"
#include "Rankings.h"
#include "Router.h"
#include "Seasons.h"
#include "Shops.h"
#include "SqliteStorage.h"

#include <cstddef>
#include <cstdint>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>
#include <string>
#include <string_view>

using namespace Tallowmere;
using namespace Tallowmere::Server;
using Fuzz::Require;

namespace {

// One request read from memory, its answer written to memory.
class MemoryStream : public httplib::Stream {
public:
    explicit MemoryStream(std::string request) : in_(std::move(request)) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        size_t n = std::min(size, in_.size() - pos_);
        in_.copy(ptr, n, pos_);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        out_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 8480;
    }
    socket_t socket() const override { return INVALID_SOCKET; }
    const std::string& Answer() const { return out_; }

private:
    std::string in_, out_;
    size_t pos_ = 0;
};

class InProcessServer : public httplib::Server {
public:
    std::string Serve(std::string request) {
        MemoryStream stream(std::move(request));
        bool closed = false;
        process_request(stream, true, closed, [](httplib::Request&) {});
        return stream.Answer();
    }
};

// The server as ApiServer puts it together, without its listeners. Made afresh every few thousand
// requests, so the database the requests fill stays small.
struct Sandbox {
    ServerConfig config;
    ServerClock clock;
    std::unique_ptr<Storage> storage;
    MasterData master;
    std::unique_ptr<ServerContext> ctx;
    std::unique_ptr<Router> router;
    InProcessServer http;
    std::string token;

    explicit Sandbox(const std::filesystem::path& dir) {
        config.dataDir = dir;
        config.masterDir = TM_MASTER_DIR;
        config.passwordCost = PasswordHashCost::Minimum;
        config.threads = 1;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir);
        std::string error;
        Require(InitCrypto(), "libsodium cannot start");
        storage = OpenSqliteStorage(dir / "tallowmere.sqlite3", 2, &error);
        Require(storage != nullptr, "no database", error);
        master.Load(config.masterDir);
        ctx = std::make_unique<ServerContext>(config, clock, *storage, master);
        Require(ctx->key.LoadOrCreate(dir / "hmac.key", error), "no server key", error);
        ctx->pictureBase = "http://127.0.0.1:8480";
        router = std::make_unique<Router>([this](const std::string& t) { return Authenticate(*ctx, t); },
                                          [] { return std::string(); });
        RegisterPageRoutes(*router, *ctx);
        RegisterAccountRoutes(*router, *ctx);
        RegisterProfileRoutes(*router, *ctx);
        RegisterCollectionRoutes(*router, *ctx);
        RegisterBattleRoutes(*router, *ctx);
        RegisterSeasonRoutes(*router, *ctx);
        RegisterRankingRoutes(*router, *ctx);
        RegisterShopRoutes(*router, *ctx);
        RegisterGachaRoutes(*router, *ctx);
        RegisterAuctionRoutes(*router, *ctx);
        RegisterCardSendingRoutes(*router, *ctx);
        router->Install(http);
        storage->Write([&](SqlSession& s) {
            MaintainCalendar(*ctx, s);
            SeedShops(*ctx, s);
            SeedGachas(*ctx, s);
            MaintainAuctions(*ctx, s);
        });
        // a signed-in player whose token the requests carry
        const std::string account = R"({"email": "fuzz@example.com", "password": "candle-light"})";
        Request("POST", "/register/game", account, "");
        auto login =
            nlohmann::json::parse(Status(Request("POST", "/login", account, "")).second, nullptr, false);
        Require(login.is_object() && login.contains("access_token"), "the player cannot sign in");
        token = login["access_token"].get<std::string>();
    }

    std::string Request(std::string_view method, std::string_view path, std::string_view body,
                        const std::string& bearer) {
        std::string r = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!bearer.empty()) r += "Authorization: Bearer " + bearer + "\r\n";
        r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        r.append(body);
        return http.Serve(std::move(r));
    }

    // The status and the body of an answer.
    static std::pair<int, std::string> Status(const std::string& answer) {
        int status = 0;
        if (answer.size() > 12 && answer.compare(0, 9, "HTTP/1.1 ") == 0)
            status = std::atoi(answer.c_str() + 9);
        size_t end = answer.find("\r\n\r\n");
        return {status, end == std::string::npos ? std::string() : answer.substr(end + 4)};
    }
};

// The sandbox for the next request: afresh every few thousand requests, and after a request that may
// have ended the player's session (a logout, a renewal, a new password or mail address), unless the
// token still works.
std::unique_ptr<Sandbox>& Current(std::string_view lastPath = {}) {
    static std::unique_ptr<Sandbox> sandbox;
    static int served = 0;
    bool sessionAtRisk = false;
    for (std::string_view risky : {"/logout", "/login", "/users/me/password", "/users/me/email", "/register"})
        if (lastPath.find(risky) != std::string_view::npos) sessionAtRisk = true;
    if (sandbox && sessionAtRisk &&
        Sandbox::Status(sandbox->Request("GET", "/users/me", "", sandbox->token)).first != 200)
        sandbox.reset();
    if (!sandbox || ++served % 5000 == 0) {
        sandbox.reset();
        spdlog::set_level(spdlog::level::off);
        sandbox = std::make_unique<Sandbox>(Fuzz::ScratchFolder() / "server");
    }
    return sandbox;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t eol = input.find('\n');
    std::string_view line = input.substr(0, eol),
                     body = eol == std::string_view::npos ? "" : input.substr(eol + 1);
    size_t space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    std::string_view method = line.substr(0, space), rest = line.substr(space + 1);
    size_t third = rest.find(' ');
    std::string_view path = rest.substr(0, third);
    bool anonymous = third != std::string_view::npos && rest.substr(third + 1) == "anonymous";
    // what httplib cannot even read as a request line is no request to a route
    for (char c : std::string(method) + std::string(path))
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return 0;
    if (method.empty() || path.empty() || path[0] != '/') return 0;

    Sandbox& sandbox = *Current();
    auto [status, answer] =
        Sandbox::Status(sandbox.Request(method, path, body, anonymous ? std::string() : sandbox.token));
    Current(path);
    Require(status != 500, "a handler failed with an exception", answer);
    if (status >= 400 && !answer.empty() && path.substr(0, 8) != "/public/") {
        auto j = nlohmann::json::parse(answer, nullptr, false);
        Require(j.is_object() && j.contains("message") && j["message"].is_string(),
                "a refusal without the message envelope", answer);
    }
    return 0;
}
