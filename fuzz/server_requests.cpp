// Requests to the sandbox server, through its router and every family's handlers in this process, as the
// listeners hand them over. The input's first line is "METHOD TARGET" (a path with an optional query; a
// third word "anonymous" sends no token), the rest is the body; the request carries the access token of a
// signed-in player, its length and a JSON content type.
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
#include "HttpServer.h"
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
#include <memory>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>
#include <string>
#include <string_view>

using namespace Tallowmere;
using namespace Tallowmere::Server;
using Fuzz::Require;

namespace {

// The server as ApiServer puts it together, without its listeners. Made afresh every few thousand
// requests, so the database the requests fill stays small.
struct Sandbox {
    ServerConfig config;
    ServerClock clock;
    std::unique_ptr<Storage> storage;
    MasterData master;
    std::unique_ptr<ServerContext> ctx;
    std::unique_ptr<Router> router;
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
        storage->Write([&](SqlSession& s) {
            MaintainCalendar(*ctx, s);
            SeedShops(*ctx, s);
            SeedGachas(*ctx, s);
            MaintainAuctions(*ctx, s);
        });
        // a signed-in player whose token the requests carry
        const std::string account = R"({"email": "fuzz@example.com", "password": "candle-light"})";
        Request("POST", "/register/game", account, "");
        auto login = nlohmann::json::parse(Request("POST", "/login", account, "").body, nullptr, false);
        Require(login.is_object() && login.contains("access_token"), "the player cannot sign in");
        token = login["access_token"].get<std::string>();
    }

    // The answer to a request as the listeners hand it to the router.
    HttpResponse Request(std::string_view method, std::string_view target, std::string_view body,
                         const std::string& bearer) {
        HttpRequest req;
        req.method = std::string(method);
        req.target = std::string(target);
        ParseTarget(req.target, req.path, req.params);
        if (!bearer.empty()) req.headers.emplace("Authorization", "Bearer " + bearer);
        req.headers.emplace("Content-Type", "application/json");
        req.headers.emplace("Content-Length", std::to_string(body.size()));
        req.body = std::string(body);
        req.remote_addr = "127.0.0.1";
        return router->Handle(req);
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
    if (sandbox && sessionAtRisk && sandbox->Request("GET", "/users/me", "", sandbox->token).status != 200)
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
    HttpResponse answer = sandbox.Request(method, path, body, anonymous ? std::string() : sandbox.token);
    Current(path);
    Require(answer.status != 500, "a handler failed with an exception", answer.body);
    if (answer.status >= 400 && !answer.body.empty() && path.substr(0, 8) != "/public/") {
        auto j = nlohmann::json::parse(answer.body, nullptr, false);
        Require(j.is_object() && j.contains("message") && j["message"].is_string(),
                "a refusal without the message envelope", answer.body);
    }
    return 0;
}
