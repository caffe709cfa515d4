/*
 * Turns the command line and an optional JSON file into one checked set of options.
 * ParseCommandLine lets CLI11 write the flags straight into the options, notes which names were
 * typed, and passes those to ApplyConfig as names to leave alone, so the file can be read last and
 * still lose to a flag. Validate then judges the merged result. Errors travel as optional texts,
 * with nullopt for success, and ParseCommandLine prints them and sets exit code 2. The name list,
 * the flags and the branches of ApplyConfig have to be changed together.
 */
#include "RelayOptions.h"

#include "RedisPresence.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <sstream>

namespace Tallowmere::Relay {

namespace {

// Keeps empty names between commas but yields none after a trailing one: "a,,b" gives "a", "",
// "b", while "a," gives just "a" and an empty text gives no names. Spaces are kept. Judging the
// names is left to Validate.
std::vector<std::string> SplitRegions(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        out.push_back(part);
    return out;
}

// Supplies the default shown by --help; {"a", "b"} becomes "a,b".
std::string JoinRegions(const std::vector<std::string>& regions) {
    std::string out;
    for (auto& r : regions)
        out += (out.empty() ? "" : ",") + r;
    return out;
}

// Reads through int64_t so that the range test happens before the value is narrowed: 3000000000
// for an int is refused instead of wrapping. JSON numbers beyond int64_t turn negative in that
// read and are refused too. On an error `out` keeps its value.
template <class T>
std::optional<std::string> ReadInteger(const nlohmann::json& v, const std::string& name, T& out) {
    if (!v.is_number_integer()) return fmt::format("'{}' must be a whole number", name);
    auto n = v.get<int64_t>();
    if (n < 0 || static_cast<uint64_t>(n) > static_cast<uint64_t>(std::numeric_limits<T>::max()))
        return fmt::format("'{}' is out of range", name);
    out = static_cast<T>(n);
    return std::nullopt;
}

// Converts nothing: a number given for "host" is an error, and `out` stays as it was.
std::optional<std::string> ReadText(const nlohmann::json& v, const std::string& name, std::string& out) {
    if (!v.is_string()) return fmt::format("'{}' must be a text", name);
    out = v.get<std::string>();
    return std::nullopt;
}

} // namespace

// A name added here needs a flag in ParseCommandLine, because get_option throws for an unknown
// one, and a branch in ApplyConfig. "config" is absent, so a file cannot name a further file.
const std::vector<std::string>& RelayOptionNames() {
    static const std::vector<std::string> names = {"host",
                                                   "port",
                                                   "app-id",
                                                   "regions",
                                                   "api",
                                                   "max-message-size",
                                                   "max-rooms-per-peer",
                                                   "max-messages-per-second",
                                                   "max-peers",
                                                   "max-connects-per-second",
                                                   "max-connects-per-address",
                                                   "login-timeout",
                                                   "peer-timeout-ms",
                                                   "log-level",
                                                   "presence",
                                                   "public-address"};
    return names;
}

// Stops at the first error, with the settings before it already written, so the options are not to
// be used after a failure.
std::optional<std::string> ApplyConfig(const nlohmann::json& config, RelayOptions& o,
                                       const std::set<std::string>& keep) {
    if (!config.is_object()) return std::string("the config file must hold one JSON object");
    auto& names = RelayOptionNames();
    for (auto& [name, v] : config.items()) {
        // A misspelt name is refused here instead of being ignored. The test comes before `keep`,
        // so it also covers names given on the command line; their values, however, are skipped
        // without a type check.
        if (std::find(names.begin(), names.end(), name) == names.end())
            return fmt::format("unknown setting '{}' in the config file", name);
        if (keep.count(name)) continue;
        std::optional<std::string> err;
        if (name == "host")
            err = ReadText(v, name, o.host);
        else if (name == "port")
            err = ReadInteger(v, name, o.port);
        else if (name == "app-id")
            err = ReadText(v, name, o.appId);
        else if (name == "regions") {
            // Two forms are taken: "eu,us" is split at the comma, while the texts of a list are
            // used as they stand, so ["eu,us"] is a single name. An empty list passes here and is
            // refused by Validate.
            if (v.is_string()) {
                o.regions = SplitRegions(v.get<std::string>());
            } else if (v.is_array() &&
                       std::all_of(v.begin(), v.end(), [](auto& e) { return e.is_string(); })) {
                o.regions = v.get<std::vector<std::string>>();
            } else {
                err = "'regions' must be a text (names separated by commas) or a list of texts";
            }
        } else if (name == "api")
            err = ReadText(v, name, o.api);
        else if (name == "max-message-size")
            err = ReadInteger(v, name, o.maxMessageSize);
        else if (name == "max-rooms-per-peer")
            err = ReadInteger(v, name, o.maxRoomsPerPeer);
        else if (name == "max-messages-per-second")
            err = ReadInteger(v, name, o.maxMessagesPerSecond);
        else if (name == "max-peers")
            err = ReadInteger(v, name, o.maxPeers);
        else if (name == "max-connects-per-second")
            err = ReadInteger(v, name, o.maxConnectsPerSecond);
        else if (name == "max-connects-per-address")
            err = ReadInteger(v, name, o.maxConnectsPerAddress);
        else if (name == "login-timeout") {
            // Whole and fractional seconds both count as numbers, so 10 and 2.5 are accepted; the
            // sign is checked in Validate.
            if (!v.is_number())
                err = "'login-timeout' must be a number of seconds";
            else
                o.loginTimeout = v.get<double>();
        } else if (name == "peer-timeout-ms")
            err = ReadInteger(v, name, o.peerTimeoutMs);
        else if (name == "log-level")
            err = ReadText(v, name, o.logLevel);
        else if (name == "presence")
            err = ReadText(v, name, o.presence);
        else if (name == "public-address")
            err = ReadText(v, name, o.publicAddress);
        if (err) return err;
    }
    return std::nullopt;
}

// Reports the first broken rule, worded with the flag's name even when the value came from the
// file. RelayServer::Start calls this as well, so options filled in by code meet the same limits.
std::optional<std::string> Validate(const RelayOptions& o) {
    if (o.host.empty()) return std::string("--host is empty");
    // The port is an int up to here, but Start narrows it to 16 bits, where 70000 would turn into
    // 4464.
    if (o.port < 0 || o.port > 65535) return std::string("--port must be 0 to 65535");
    if (o.appId.empty()) return std::string("--app-id is empty");
    if (o.regions.empty()) return std::string("--regions names no region");
    // Each name is compared with those before it: "eu,us,eu" fails at i = 2, j = 0. The server
    // keys its regions by name, so a repeated one would not be a region of its own.
    for (size_t i = 0; i < o.regions.size(); ++i) {
        if (o.regions[i].empty()) return std::string("--regions holds an empty name");
        for (size_t j = 0; j < i; ++j)
            if (o.regions[j] == o.regions[i]) return fmt::format("--regions names '{}' twice", o.regions[i]);
    }
    // rfind with position 0 can match at the start alone, which makes it a prefix test.
    if (o.api.rfind("http://", 0) != 0 && o.api.rfind("https://", 0) != 0)
        return std::string("--api must be an http:// or https:// address");
    if (o.maxMessageSize < 256 || o.maxMessageSize > (1u << 20))
        return std::string("--max-message-size must be 256 to 1048576 bytes");
    if (o.maxRoomsPerPeer < 1) return std::string("--max-rooms-per-peer must be at least 1");
    if (o.maxMessagesPerSecond < 1) return std::string("--max-messages-per-second must be at least 1");
    if (o.maxPeers < 1 || o.maxPeers > 4000) return std::string("--max-peers must be 1 to 4000");
    if (o.maxConnectsPerSecond < 1) return std::string("--max-connects-per-second must be at least 1");
    if (o.maxConnectsPerAddress < 1) return std::string("--max-connects-per-address must be at least 1");
    // Written as a negation so that NaN is refused too; `<= 0` would let it through.
    if (!(o.loginTimeout > 0)) return std::string("--login-timeout must be more than 0 seconds");
    if (o.peerTimeoutMs < 100) return std::string("--peer-timeout-ms must be at least 100");
    if (!o.presence.empty() && !RedisPresence::ParseUrl(o.presence))
        return std::string("--presence must be redis://HOST:PORT");
    if (!o.publicAddress.empty()) {
        // The last colon splits host from port, so a host with colons of its own still works.
        // from_chars has to reach the end of the text, which refuses "host:80x"; for "host:" or a
        // number too large for an int, port stays 0 and fails the range.
        auto colon = o.publicAddress.rfind(':');
        int port = 0;
        if (colon == std::string::npos || colon == 0 ||
            std::from_chars(o.publicAddress.data() + colon + 1,
                            o.publicAddress.data() + o.publicAddress.size(), port)
                    .ptr != o.publicAddress.data() + o.publicAddress.size() ||
            port < 1 || port > 65535)
            return std::string("--public-address must be HOST:PORT");
    }
    static const std::set<std::string> levels = {"debug", "info", "warn", "error", "off"};
    if (!levels.count(o.logLevel)) return std::string("--log-level must be debug, info, warn, error or off");
    return std::nullopt;
}

// `run` turns true only on the last step, so each early return tells the caller to exit with
// exitCode.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
    ParsedCommandLine out;
    RelayOptions& o = out.options;
    CLI::App app{"tallowmere-relay: lobby, rooms and battle events between Tallowmere clients"};
    // The flag takes one text, so the regions pass through this variable. It has to be filled
    // before add_option, since capture_default_str records the value at that moment.
    std::string regions = JoinRegions(o.regions), config;
    app.add_option("--config", config, "JSON file with any of these settings (the command line wins)");
    app.add_option("--host", o.host, "address to listen on")->capture_default_str();
    app.add_option("--port", o.port, "UDP port to listen on (0: any free port)")->capture_default_str();
    app.add_option("--app-id", o.appId, "the application id accepted")->capture_default_str();
    app.add_option("--regions", regions, "region names, separated by commas")->capture_default_str();
    app.add_option("--api", o.api, "API server that identifies players (GET /users/me)")
        ->capture_default_str();
    app.add_option("--max-message-size", o.maxMessageSize, "bytes of one client message")
        ->capture_default_str();
    app.add_option("--max-rooms-per-peer", o.maxRoomsPerPeer, "rooms one connection may create")
        ->capture_default_str();
    app.add_option("--max-messages-per-second", o.maxMessagesPerSecond, "messages per second per connection")
        ->capture_default_str();
    app.add_option("--max-peers", o.maxPeers, "connections at once (at most 4000)")->capture_default_str();
    app.add_option("--max-connects-per-second", o.maxConnectsPerSecond, "new connections admitted a second")
        ->capture_default_str();
    app.add_option("--max-connects-per-address", o.maxConnectsPerAddress,
                   "new connections admitted a second from one address")
        ->capture_default_str();
    app.add_option("--login-timeout", o.loginTimeout, "seconds a connection has to authenticate")
        ->capture_default_str();
    app.add_option("--peer-timeout-ms", o.peerTimeoutMs, "a silent connection is dropped after this long")
        ->capture_default_str();
    app.add_option("--log-level", o.logLevel, "debug, info, warn, error or off")->capture_default_str();
    app.add_option("--presence", o.presence, "redis://HOST:PORT shared by several relays (default: alone)");
    app.add_option("--public-address", o.publicAddress,
                   "HOST:PORT clients reach this relay at (default: where it listens)");
    try {
        // --help arrives as an exception too; app.exit prints the matching text and returns the
        // code, 0 for help.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        out.exitCode = app.exit(e);
        return out;
    }
    // Counts what was typed instead of comparing with the defaults, so an explicit --port 8490
    // also wins over the file.
    std::set<std::string> given;
    for (auto& name : RelayOptionNames())
        if (app.get_option("--" + name)->count() > 0) given.insert(name);
    if (given.count("regions")) o.regions = SplitRegions(regions);
    if (!config.empty()) {
        std::ifstream in(config);
        if (!in) {
            std::cerr << "cannot read the config file " << config << "\n";
            out.exitCode = 2;
            return out;
        }
        // With exceptions turned off, a syntax error comes back as a discarded value.
        auto json = nlohmann::json::parse(in, nullptr, false);
        if (json.is_discarded()) {
            std::cerr << "the config file " << config << " is not valid JSON\n";
            out.exitCode = 2;
            return out;
        }
        if (auto err = ApplyConfig(json, o, given)) {
            std::cerr << config << ": " << *err << "\n";
            out.exitCode = 2;
            return out;
        }
    }
    // Runs after the merge, so values from the flags, the file and the defaults are all judged
    // together.
    if (auto err = Validate(o)) {
        std::cerr << *err << "\n";
        out.exitCode = 2;
        return out;
    }
    out.run = true;
    return out;
}

} // namespace Tallowmere::Relay
