/*
 * Builds one checked set of server settings from the defaults, an optional JSON file and the
 * command line. The command line is parsed first, into scratch copies, because it names the file.
 * The file is then applied to a copy of the caller's settings, and the options really given are
 * laid over that. The range rules run once after the file and once more on the merged result, and
 * only then are the caller's settings replaced.
 */
#include "Config.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace Tallowmere::Server {

// An explicit public host wins. A wildcard says where to listen but is no address to send a client
// to, so loopback stands in; that only works for clients on the same machine, and others need
// public-host set.
std::string ServerConfig::PublicHost() const {
    if (!publicHost.empty()) return publicHost;
    if (host.empty() || host == "0.0.0.0" || host == "::" || host == "[::]") return "127.0.0.1";
    return host;
}

namespace {

// The match is exact and case-sensitive: "info" passes, "INFO" does not.
bool ValidLogLevel(const std::string& level) {
    static const std::set<std::string> levels = {"trace", "debug",    "info", "warn",
                                                 "error", "critical", "off"};
    return levels.count(level) > 0;
}

// The chain stops at the first broken rule, so one message is reported at a time. Success is read
// from `error` itself, so it must come in empty: a leftover message would make good settings fail.
bool Check(const ServerConfig& c, std::string& error) {
    if (c.port < 0 || c.port > 65535)
        error = "port must be 0 to 65535";
    else if (c.tlsPort < -1 || c.tlsPort > 65535)
        error = "tls-port must be -1 (off) or 0 to 65535";
    else if (c.tokenLifetime < 1)
        error = "token-lifetime must be at least 1 second";
    else if (c.refreshGrace < 0)
        error = "refresh-grace must not be negative";
    else if (c.reportGrace < 0 || c.reportGrace > 24 * 3600)
        error = "report-grace must be 0 to 86400 seconds";
    else if (c.threads < 2 || c.threads > 1024)
        error = "threads must be 2 to 1024";
    else if (c.idleTimeoutMs < 1 || c.requestTimeoutMs < 1)
        error = "idle-timeout-ms and request-timeout-ms must be at least 1";
    else if (c.maxConnections < 1 || c.connectionsPerAddress < 1)
        error = "max-connections and connections-per-address must be at least 1";
    else if (c.passwordHashes < 1 || c.passwordHashes > 256)
        error = "password-hashes must be 1 to 256";
    else if (c.signupsPerAddress < 1)
        error = "signups-per-address must be at least 1";
    else if (!ValidLogLevel(c.logLevel))
        error = "log-level must be trace, debug, info, warn, error, critical or off";
    else if (c.host.empty())
        error = "host must not be empty";
    return error.empty();
}

} // namespace

// Settings are written one by one as the keys are read, so after a failure `config` may already
// hold some of the file's values; ParseCommandLine passes a copy for that reason. Keys the file
// leaves out keep the value they had.
bool ApplyConfigJson(const std::string& text, ServerConfig& config, std::string& error) {
    // The final false turns exceptions off: a syntax error gives a discarded value, which the next
    // line tests.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "the config file is not a JSON object";
        return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        // Underscores count as dashes, so token_lifetime and token-lifetime name the same setting.
        // Messages use it.key(), the spelling found in the file.
        std::string key = it.key();
        for (char& ch : key)
            if (ch == '_') ch = '-';
        const nlohmann::json& v = it.value();
        // Both helpers leave the setting alone and return false when the JSON type does not fit;
        // the shared message after the chain then names the key.
        auto text_ = [&](std::string& out) {
            if (!v.is_string()) return false;
            out = v.get<std::string>();
            return true;
        };
        // Takes whole JSON numbers only: 8480 fits, while 8480.5 and "8480" are a wrong type.
        auto integer = [&](auto& out) {
            if (!v.is_number_integer()) return false;
            // decltype(out) is a reference such as int&, so decay_t strips it to ask for a plain
            // int or int64_t, whichever the field is.
            out = v.get<std::decay_t<decltype(out)>>();
            return true;
        };
        bool ok = true;
        // Carries the text of a path setting. In the data and master branches the assignment runs
        // only when text_ succeeded, and the ", true" gives the && its result.
        std::string s;
        if (key == "host")
            ok = text_(config.host);
        else if (key == "port")
            ok = integer(config.port);
        else if (key == "tls-port")
            ok = integer(config.tlsPort);
        else if (key == "public-host")
            ok = text_(config.publicHost);
        else if (key == "data")
            ok = text_(s) && (config.dataDir = s, true);
        else if (key == "master")
            ok = text_(s) && (config.masterDir = s, true);
        else if (key == "database")
            ok = text_(config.database);
        else if (key == "reuse-port") {
            ok = v.is_boolean();
            if (ok) config.reusePort = v.get<bool>();
        } else if (key == "token-lifetime")
            ok = integer(config.tokenLifetime);
        else if (key == "refresh-grace")
            ok = integer(config.refreshGrace);
        else if (key == "report-grace")
            ok = integer(config.reportGrace);
        else if (key == "maintenance")
            ok = text_(config.maintenance);
        else if (key == "log-level")
            ok = text_(config.logLevel);
        else if (key == "threads")
            ok = integer(config.threads);
        else if (key == "password-hashes")
            ok = integer(config.passwordHashes);
        else if (key == "signups-per-address")
            ok = integer(config.signupsPerAddress);
        else if (key == "durable-commits") {
            ok = v.is_boolean();
            if (ok) config.durableCommits = v.get<bool>();
        } else if (key == "idle-timeout-ms")
            ok = integer(config.idleTimeoutMs);
        else if (key == "request-timeout-ms")
            ok = integer(config.requestTimeoutMs);
        else if (key == "max-connections")
            ok = integer(config.maxConnections);
        else if (key == "connections-per-address")
            ok = integer(config.connectionsPerAddress);
        else {
            // An unknown key is an error, so a misspelt one cannot silently leave a default in
            // force. "config" is unknown too: a file cannot name another file.
            error = "unknown key in the config file: " + it.key();
            return false;
        }
        if (!ok) {
            error = "wrong type for " + it.key() + " in the config file";
            return false;
        }
    }
    return Check(config, error);
}

// `config` changes only when everything succeeded. A request for help also returns true but leaves
// `config` as it was, so the caller has to look at `helpText` before using the settings.
bool ParseCommandLine(int argc, const char* const* argv, ServerConfig& config, std::string& error,
                      std::string& helpText) {
    CLI::App app{"tallowmere-server: the sandbox API server and master-data file store"};
    // Parsing writes into this copy. Members without an option keep the incoming value, so their
    // content cannot tell whether an option was given; the count() tests below do that.
    ServerConfig cli = config;
    std::string configFile, dataDir = cli.dataDir.string(), masterDir = cli.masterDir.string();
    app.add_option("--config", configFile, "JSON file with the same settings (options given here win)");
    auto* host = app.add_option("--host", cli.host, "address to listen on");
    auto* port = app.add_option("--port", cli.port, "HTTP port (0: any free port)");
    auto* tlsPort = app.add_option("--tls-port", cli.tlsPort, "HTTPS port for the icons (0: any, -1: off)");
    auto* publicHost =
        app.add_option("--public-host", cli.publicHost, "host name in the addresses handed out");
    auto* data = app.add_option("--data", dataDir, "folder of the database, the icons and the certificate");
    auto* master = app.add_option("--master", masterDir, "folder of the master documents");
    auto* database = app.add_option("--database", cli.database,
                                    "postgresql://user@host:port/name (default: SQLite in the data folder)");
    auto* reusePort =
        app.add_flag("--reuse-port", cli.reusePort, "let several server processes share the port");
    auto* lifetime =
        app.add_option("--token-lifetime", cli.tokenLifetime, "access token lifetime in seconds");
    auto* grace =
        app.add_option("--refresh-grace", cli.refreshGrace, "seconds after expiry a token may be renewed");
    auto* reportGrace = app.add_option("--report-grace", cli.reportGrace,
                                       "seconds a ranked result waits for the opponent's report");
    auto* maintenance =
        app.add_option("--maintenance", cli.maintenance, "answer every API request 403 with this");
    auto* logLevel =
        app.add_option("--log-level", cli.logLevel, "trace, debug, info, warn, error, critical, off");
    auto* threads = app.add_option("--threads", cli.threads, "request threads");
    auto* hashes =
        app.add_option("--password-hashes", cli.passwordHashes, "password hashes computed at once");
    auto* signups = app.add_option("--signups-per-address", cli.signupsPerAddress,
                                   "new accounts per client address and hour");
    // Takes a value, unlike --reuse-port: the default is true, so a bare flag could not turn it
    // off.
    auto* durable = app.add_option("--durable-commits", cli.durableCommits,
                                   "answer a write only once it is on disk (true or false)");
    auto* idle = app.add_option("--idle-timeout-ms", cli.idleTimeoutMs,
                                "close a kept-alive connection idle this long");
    auto* request = app.add_option("--request-timeout-ms", cli.requestTimeoutMs,
                                   "a request must arrive whole within this from its first byte");
    auto* maxConnections =
        app.add_option("--max-connections", cli.maxConnections, "open connections in total");
    auto* perAddress = app.add_option("--connections-per-address", cli.connectionsPerAddress,
                                      "open connections per client address");
    // CallForHelp derives from ParseError, so its handler must stay first; otherwise --help would
    // be reported as an error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        helpText = app.help();
        return true;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return false;
    }
    ServerConfig result = config;
    if (!configFile.empty()) {
        std::ifstream in(configFile, std::ios::binary);
        if (!in) {
            error = "cannot read the config file " + configFile;
            return false;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        // An empty file fails here as well, since empty text is not a JSON object. The file must
        // pass the checks by itself: a port of 70000 in it is refused even when --port 8480 is
        // also given.
        if (!ApplyConfigJson(ss.str(), result, error)) return false;
    }
    // Copies only what was typed. With port 9000 in the file and no --port, cli.port still holds
    // the default 8480, and copying it regardless would undo the file. A new option needs its line
    // here, or its value is parsed and then dropped.
    if (host->count()) result.host = cli.host;
    if (port->count()) result.port = cli.port;
    if (tlsPort->count()) result.tlsPort = cli.tlsPort;
    if (publicHost->count()) result.publicHost = cli.publicHost;
    if (data->count()) result.dataDir = dataDir;
    if (master->count()) result.masterDir = masterDir;
    if (database->count()) result.database = cli.database;
    if (reusePort->count()) result.reusePort = cli.reusePort;
    if (lifetime->count()) result.tokenLifetime = cli.tokenLifetime;
    if (grace->count()) result.refreshGrace = cli.refreshGrace;
    if (reportGrace->count()) result.reportGrace = cli.reportGrace;
    if (maintenance->count()) result.maintenance = cli.maintenance;
    if (logLevel->count()) result.logLevel = cli.logLevel;
    if (threads->count()) result.threads = cli.threads;
    if (hashes->count()) result.passwordHashes = cli.passwordHashes;
    if (signups->count()) result.signupsPerAddress = cli.signupsPerAddress;
    if (durable->count()) result.durableCommits = cli.durableCommits;
    if (idle->count()) result.idleTimeoutMs = cli.idleTimeoutMs;
    if (request->count()) result.requestTimeoutMs = cli.requestTimeoutMs;
    if (maxConnections->count()) result.maxConnections = cli.maxConnections;
    if (perAddress->count()) result.connectionsPerAddress = cli.connectionsPerAddress;
    // The options have not been checked until now, and without a config file this is the only
    // check.
    if (!Check(result, error)) return false;
    config = result;
    return true;
}

} // namespace Tallowmere::Server
