#include "ApiServer.h"

#include "Accounts.h"
#include "Auctions.h"
#include "Battles.h"
#include "CardSending.h"
#include "Collection.h"
#include "Databases.h"
#include "Gacha.h"
#include "MasterData.h"
#include "Pages.h"
#include "Profile.h"
#include "Rankings.h"
#include "Router.h"
#include "Seasons.h"
#include "Shops.h"
#include "Tls.h"
#include "Upkeep.h"

#include <chrono>
#include <spdlog/spdlog.h>

namespace Tallowmere::Server {

ApiServer::ApiServer(ServerConfig config)
    : config_(std::move(config)), maintenance_(config_.maintenance), inMaintenance_(!maintenance_.empty()) {
    rules_.reportGraceSeconds = config_.reportGrace;
}

ApiServer::~ApiServer() {
    // A std::thread destroyed while joinable ends the process, so the listener threads must be
    // joined before the members go. Calling Stop earlier as well is harmless, since it checks each
    // pointer.
    Stop();
}

void ApiServer::SetMaintenance(const std::string& message) {
    std::lock_guard lock(maintenanceMutex_);
    maintenance_ = message;
    inMaintenance_ = !message.empty();
}

std::string ApiServer::Maintenance() const {
    if (!inMaintenance_) return {};
    std::lock_guard lock(maintenanceMutex_);
    return maintenance_;
}

namespace {

HttpLimits LimitsOf(const ServerConfig& config) {
    HttpLimits limits;
    limits.threads = config.threads;
    limits.idle = std::chrono::milliseconds(config.idleTimeoutMs);
    limits.head = std::chrono::milliseconds(config.requestTimeoutMs);
    limits.maxConnections = static_cast<size_t>(config.maxConnections);
    limits.maxPerAddress = static_cast<size_t>(config.connectionsPerAddress);
    limits.reusePort = config.reusePort;
    return limits;
}

std::string UrlHost(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

} // namespace

bool ApiServer::Start(std::string& error) {
    if (http_) return true;
    std::error_code ec;
    std::filesystem::create_directories(config_.dataDir, ec);
    if (!std::filesystem::is_directory(config_.dataDir, ec)) {
        error = "cannot create the data folder " + config_.dataDir.string();
        return false;
    }
    if (!InitCrypto()) {
        error = "libsodium cannot start";
        return false;
    }
    storage_ = OpenStorage(config_, static_cast<size_t>(config_.threads) * 2, &error);
    if (!storage_) {
        error = "cannot open the database: " + error;
        return false;
    }
    master_ = std::make_unique<MasterData>();
    masterWarnings_ = master_->Load(config_.masterDir);
    ctx_ = std::make_unique<ServerContext>(config_, clock_, *storage_, *master_);
    ctx_->rules = rules_;
    if (!ctx_->key.LoadOrCreate(config_.dataDir / "hmac.key", error)) return false;

    router_ =
        std::make_unique<Router>([this](const std::string& token) { return Authenticate(*ctx_, token); },
                                 [this] { return Maintenance(); });
    RegisterPageRoutes(*router_, *ctx_);
    RegisterAccountRoutes(*router_, *ctx_);
    RegisterProfileRoutes(*router_, *ctx_);
    RegisterCollectionRoutes(*router_, *ctx_);
    RegisterBattleRoutes(*router_, *ctx_);
    RegisterSeasonRoutes(*router_, *ctx_);
    RegisterRankingRoutes(*router_, *ctx_);
    RegisterShopRoutes(*router_, *ctx_);
    RegisterGachaRoutes(*router_, *ctx_);
    RegisterAuctionRoutes(*router_, *ctx_);
    RegisterCardSendingRoutes(*router_, *ctx_);

    router_->BeforeApi([this] { upkeep_->RunIfDue(); });
    auto handler = [this](HttpRequest& req) { return router_->Handle(req); };
    HttpLimits limits = LimitsOf(config_);
    http_ = std::make_unique<HttpServer>(limits, handler);
    port_ = http_->Listen(config_.host, config_.port, error);
    if (port_ < 0) {
        error = "cannot listen on " + config_.host + ":" + std::to_string(config_.port) + ": " + error;
        http_.reset();
        return false;
    }
    if (config_.tlsPort >= 0) {
        TlsFiles files;
        std::string tlsError;
        if (EnsureCertificate(config_.dataDir, config_.PublicHost(), files, tlsError)) {
            https_ =
                std::make_unique<HttpServer>(limits, handler, files.certificate.string(), files.key.string());
            tlsPort_ = https_->Listen(config_.host, config_.tlsPort, tlsError);
            if (tlsPort_ < 0) {
                https_.reset();
                tlsError = "cannot listen on " + config_.host + ":" + std::to_string(config_.tlsPort) +
                           " with " + files.certificate.string() + ": " + tlsError;
            } else {
                certificate_ = files.certificate.string();
            }
        }
        if (!https_) spdlog::warn("no HTTPS listener ({}): icon addresses use plain HTTP", tlsError);
    }
    ctx_->pictureBase = https_ ? "https://" + UrlHost(config_.PublicHost()) + ":" + std::to_string(tlsPort_)
                               : "http://" + UrlHost(config_.PublicHost()) + ":" + std::to_string(port_);

    // The calendars and the economy's content exist from the start, so the first answers already see the
    // current season, the shops, the gachas and the auctions.
    upkeep_ = std::make_unique<Upkeep>(*ctx_);
    try {
        storage_->Write([&](SqlSession& s) {
            MaintainCalendar(*ctx_, s);
            SeedShops(*ctx_, s);
            SeedGachas(*ctx_, s);
        });
        upkeep_->Run();
    } catch (const std::exception& e) {
        error = std::string("cannot prepare the calendars and the shops: ") + e.what();
        return false;
    }

    http_->Start();
    if (https_) https_->Start();
    ticker_ = std::thread([this] {
        std::unique_lock lock(tickMutex_);
        while (!stopping_) {
            tick_.wait_for(lock, std::chrono::seconds(1));
            if (stopping_) break;
            lock.unlock();
            try {
                upkeep_->RunIfDue();
            } catch (const std::exception& e) {
                spdlog::error("periodic work failed: {}", e.what());
            }
            lock.lock();
        }
    });
    spdlog::info("serving the API on {}:{}{}", config_.host, port_,
                 https_ ? ", icons over HTTPS on port " + std::to_string(tlsPort_) + " (certificate " +
                              certificate_ + ")"
                        : std::string());
    return true;
}

void ApiServer::Stop() {
    {
        std::lock_guard lock(tickMutex_);
        stopping_ = true;
    }
    tick_.notify_all();
    if (ticker_.joinable()) ticker_.join();
    if (http_) http_->Stop();
    if (https_) https_->Stop();
    http_.reset();
    https_.reset();
}

int ApiServer::PasswordHashPeak() const {
    return ctx_ ? ctx_->hashes.Peak() : 0;
}

HttpCounters ApiServer::Counters() const {
    return http_ ? http_->Counters() : HttpCounters{};
}

} // namespace Tallowmere::Server
