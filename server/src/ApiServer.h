#pragma once
// The whole sandbox server in one object: storage, master data, every family's routes, and the HTTP and
// HTTPS listeners. The executable wraps it; tests run it inside the test process on free ports.
//
//   ApiServer server(config);
//   if (!server.Start(error)) ...;      // bound and serving when it returns true
//   server.Port(); server.TlsPort();
//   server.Stop();                      // also done by the destructor
#include "Clock.h"
#include "Config.h"
#include "Context.h"
#include "HttpServer.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tallowmere::Server {

class Router;
class MasterData;
class HttpServer;
class Upkeep;

class ApiServer {
public:
    explicit ApiServer(ServerConfig config);
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // The rules take effect at Start.
    GameRules& Rules() { return rules_; }
    ServerClock& Clock() { return clock_; }

    bool Start(std::string& error);
    void Stop();

    const ServerConfig& Config() const { return config_; }
    int Port() const { return port_; }
    int TlsPort() const { return tlsPort_; } // -1 without TLS
    // The certificate clients trust for the HTTPS listener (empty without TLS).
    std::string CertificateFile() const { return certificate_; }
    const std::vector<std::string>& MasterWarnings() const { return masterWarnings_; }

    // What the HTTP listener has seen.
    HttpCounters Counters() const;
    // The most password hashes that were ever computed at once.
    int PasswordHashPeak() const;

    // Maintenance can also be switched while running (empty: off).
    void SetMaintenance(const std::string& message);
    std::string Maintenance() const;

private:
    ServerConfig config_;
    GameRules rules_;
    ServerClock clock_;
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<MasterData> master_;
    std::unique_ptr<ServerContext> ctx_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<Upkeep> upkeep_;
    std::unique_ptr<HttpServer> http_, https_;
    std::thread ticker_;
    std::mutex tickMutex_;
    std::condition_variable tick_;
    bool stopping_ = false;
    int port_ = -1, tlsPort_ = -1;
    std::string certificate_;
    std::vector<std::string> masterWarnings_;
    mutable std::mutex maintenanceMutex_;
    std::string maintenance_;
    std::atomic<bool> inMaintenance_{false}; // read by every request without the lock
};

} // namespace Tallowmere::Server
