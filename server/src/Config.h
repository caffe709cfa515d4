#pragma once
// The server's settings: command-line options, and the same names as keys of a JSON config file
// (--config FILE); an option given on the command line wins over the file.
#include <cstdint>
#include <filesystem>
#include <string>

namespace Tallowmere::Server {

enum class PasswordHashCost {
    Interactive, // argon2id at libsodium's interactive limits: the setting for real use
    Minimum,     // the lowest limits; only for test runs that create many accounts
};

struct ServerConfig {
    std::string host = "127.0.0.1";
    int port = 8480;    // 0 picks a free port
    int tlsPort = 8481; // 0 picks a free port, -1 turns TLS off
    // The host name put into the icon addresses handed out; empty: `host`, or 127.0.0.1 when `host` is a
    // wildcard address.
    std::string publicHost;
    std::filesystem::path dataDir = "server-data";
    std::filesystem::path masterDir = "data/master";
    // Empty: the SQLite file of the data folder. "postgresql://user@host:port/name": a PostgreSQL database
    // that several server processes can share.
    std::string database;
    // Lets several server processes listen on the same port (the system shares the connections out).
    bool reusePort = false;
    int64_t tokenLifetime = 24 * 3600;
    // How long after its expiry a token can still be renewed (once) at /login/refresh.
    int64_t refreshGrace = 30 * 24 * 3600;
    // Not empty: every API request is answered 403 with this message.
    std::string maintenance;
    std::string logLevel = "info";
    int threads = 32;
    // The HTTP listeners: a kept-alive connection idle this long is closed; a request must arrive whole
    // (head, and body) within this from its first byte; connections in total and per client address.
    int64_t idleTimeoutMs = 10'000;
    int64_t requestTimeoutMs = 10'000;
    int maxConnections = 10'000;
    int connectionsPerAddress = 256;
    PasswordHashCost passwordCost = PasswordHashCost::Interactive;
    // Password hashes and checks computed at once (each takes 64 MiB); more wait a moment, then 503.
    int passwordHashes = 4;
    // New accounts per client address and hour.
    int signupsPerAddress = 10;
    // How long a ranked result report waits for the opponent's before it is settled alone.
    int64_t reportGrace = 30;
    // A write is answered only once it is on disk (false: once committed; a crash of the machine, not
    // of the process, may then lose the last moments).
    bool durableCommits = true;

    std::string PublicHost() const;
};

// Reads the command line (and the config file it names). False with a message in `error` for a bad
// option or file; `helpText` is filled instead when --help was asked (and true is returned).
bool ParseCommandLine(int argc, const char* const* argv, ServerConfig& config, std::string& error,
                      std::string& helpText);
// Applies the keys of a JSON config file's text to `config`.
bool ApplyConfigJson(const std::string& text, ServerConfig& config, std::string& error);

} // namespace Tallowmere::Server
