/*
 * Turns one configuration into a running server and takes it down again. Start builds the parts in
 * dependency order: data folder, crypto, database, master data, context and key, then the
 * listeners, with one router installed on both. It binds the ports, fills in the game content and
 * only then starts one thread per listener, so a request meets a finished context. HTTPS is
 * optional and its failure only logs a warning, while a failed HTTP bind ends the start. The
 * maintenance text has its own mutex because request threads read it while another thread may
 * change it.
 */
#include "ApiServer.h"

#include "Accounts.h"
#include "Auctions.h"
#include "Battles.h"
#include "CardSending.h"
#include "Collection.h"
#include "Gacha.h"
#include "MasterData.h"
#include "Pages.h"
#include "Profile.h"
#include "Rankings.h"
#include "Router.h"
#include "Seasons.h"
#include "Shops.h"
#include "SqliteStorage.h"
#include "Tls.h"

#include <chrono>
#include <httplib.h>
#include <spdlog/spdlog.h>

namespace Tallowmere::Server {

ApiServer::ApiServer(ServerConfig config) : config_(std::move(config)), maintenance_(config_.maintenance) {}

ApiServer::~ApiServer() {
    // A std::thread destroyed while joinable ends the process, so the listener threads must be
    // joined before the members go. Calling Stop earlier as well is harmless, since it checks each
    // pointer.
    Stop();
}

void ApiServer::SetMaintenance(const std::string& message) {
    std::lock_guard lock(maintenanceMutex_);
    maintenance_ = message;
}

std::string ApiServer::Maintenance() const {
    // The text is copied under the lock, so the caller's string stays valid when SetMaintenance
    // runs right after.
    std::lock_guard lock(maintenanceMutex_);
    return maintenance_;
}

namespace {

void Configure(httplib::Server& server, int threads) {
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000);
    server.set_keep_alive_timeout(10);
    server.set_read_timeout(15);
    server.set_write_timeout(15);
    server.set_payload_max_length(16 * 1024 * 1024);
    // httplib takes ownership of the pool made here. Each listener gets its own: with threads = 8
    // and HTTPS on, there are two pools of 8.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
}

int Bind(httplib::Server& server, const std::string& host, int port) {
    // Port 0 lets the system pick a free port, and the result is the real number. Both branches
    // give a negative value on failure.
    if (port == 0) return server.bind_to_any_port(host);
    return server.bind_to_port(host, port) ? port : -1;
}

std::string UrlHost(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

} // namespace

bool ApiServer::Start(std::string& error) {
    if (http_) return true;
    std::error_code ec;
    std::filesystem::create_directories(config_.dataDir, ec);
    // The error code of the creation is not looked at; what counts is that a folder is there
    // afterwards, so an existing one passes too.
    if (!std::filesystem::is_directory(config_.dataDir, ec)) {
        error = "cannot create the data folder " + config_.dataDir.string();
        return false;
    }
    if (!InitCrypto()) {
        error = "libsodium cannot start";
        return false;
    }
    storage_ = OpenSqliteStorage(config_.dataDir / "tallowmere.sqlite3",
                                 static_cast<size_t>(config_.threads) * 2, &error);
    if (!storage_) {
        error = "cannot open the database: " + error;
        return false;
    }
    master_ = std::make_unique<MasterData>();
    masterWarnings_ = master_->Load(config_.masterDir);
    ctx_ = std::make_unique<ServerContext>(config_, clock_, *storage_, *master_);
    ctx_->rules = rules_;
    if (!ctx_->key.LoadOrCreate(config_.dataDir / "hmac.key", error)) return false;

    http_ = std::make_unique<httplib::Server>();
    // A negative tlsPort turns HTTPS off without a warning; 0 asks for any free port, as for HTTP.
    if (config_.tlsPort >= 0) {
        TlsFiles files;
        std::string tlsError;
        if (EnsureCertificate(config_.dataDir, config_.PublicHost(), files, tlsError)) {
            auto ssl = std::make_unique<httplib::SSLServer>(files.certificate.c_str(), files.key.c_str());
            if (ssl->is_valid()) {
                https_ = std::move(ssl);
                certificate_ = files.certificate.string();
            } else {
                tlsError = "the certificate in " + files.certificate.string() + " cannot be used";
            }
        }
        if (!https_) spdlog::warn("no HTTPS listener ({}): icon addresses use plain HTTP", tlsError);
    }
    Configure(*http_, config_.threads);
    if (https_) Configure(*https_, config_.threads);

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
    router_->Install(*http_);
    if (https_) router_->Install(*https_);

    // Binding here, before any thread listens, lets Start report a taken port and makes the final
    // port numbers known for pictureBase below.
    port_ = Bind(*http_, config_.host, config_.port);
    if (port_ < 0) {
        error = "cannot listen on " + config_.host + ":" + std::to_string(config_.port);
        http_.reset();
        https_.reset();
        return false;
    }
    if (https_) {
        tlsPort_ = Bind(*https_, config_.host, config_.tlsPort);
        if (tlsPort_ < 0) {
            spdlog::warn("cannot listen on {}:{} for HTTPS: icon addresses use plain HTTP", config_.host,
                         config_.tlsPort);
            https_.reset();
            certificate_.clear();
        }
    }
    // Uses the bound ports, not the configured ones, which may be 0. It is written before the
    // listener threads start, so handlers can read it without a lock.
    ctx_->pictureBase = https_ ? "https://" + UrlHost(config_.PublicHost()) + ":" + std::to_string(tlsPort_)
                               : "http://" + UrlHost(config_.PublicHost()) + ":" + std::to_string(port_);

    // The calendars and the economy's content exist from the start, so the first answers already see the
    // current season, the shops, the gachas and the auctions.
    try {
        storage_->Write([&](SqlSession& s) {
            MaintainCalendar(*ctx_, s);
            SeedShops(*ctx_, s);
            SeedGachas(*ctx_, s);
            MaintainAuctions(*ctx_, s);
        });
    } catch (const std::exception& e) {
        error = std::string("cannot prepare the calendars and the shops: ") + e.what();
        return false;
    }

    for (httplib::Server* server : {http_.get(), https_.get()}) {
        if (!server) continue;
        // The thread holds a plain pointer to the server, so the server object must outlive it;
        // Stop joins before it resets.
        threads_.emplace_back([server] { server->listen_after_bind(); });
    }
    // Stop must not race the listeners' start: wait until they run.
    for (int i = 0; i < 500; ++i) {
        // Waits at most 500 × 10 ms, about 5 seconds, and then goes on whether or not the
        // listeners report running.
        if (http_->is_running() && (!https_ || https_->is_running())) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    spdlog::info("serving the API on {}:{}{}", config_.host, port_,
                 https_ ? ", icons over HTTPS on port " + std::to_string(tlsPort_) + " (certificate " +
                              certificate_ + ")"
                        : std::string());
    return true;
}

void ApiServer::Stop() {
    if (http_) http_->stop();
    if (https_) https_->stop();
    // stop() makes listen_after_bind return, which lets these joins finish. Resetting the servers
    // before the joins would leave the threads with dangling pointers.
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    http_.reset();
    https_.reset();
}

} // namespace Tallowmere::Server
