#pragma once
// Settings of tallowmere-relay: the command line, and the same names in a JSON file given with --config
// (the command line wins where both give a value).
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetEvent;

namespace Tallowmere::Relay {

struct RelayOptions {
    std::string host = "127.0.0.1";
    int port = 8490; // 0: any free port (the one taken is printed)
    std::string appId = "tallowmere-local";
    std::vector<std::string> regions = {"local"};
    std::string api = "http://127.0.0.1:8480"; // asked who a token belongs to: GET <api>/users/me

    // Limits
    size_t maxMessageSize = 4096;   // bytes of one message from a client
    int maxRoomsPerPeer = 16;       // rooms one connection may create
    int maxMessagesPerSecond = 240; // per connection; a burst of one second's worth is allowed
    int maxPeers = 2048;            // connections at once (at most 4000; each slot costs a little per turn)
    int maxConnectsPerSecond = 200; // new connections admitted a second in all (a second's worth at once)
    int maxConnectsPerAddress = 20; // ... and from one client address
    double loginTimeout = 10;       // seconds a connection has to authenticate
    int peerTimeoutMs = 10000;      // a connection that stops answering for this long is dropped
    std::string logLevel = "info";  // debug, info, warn, error, off

    // Several relays side by side: "redis://HOST:PORT" of the Redis that holds their shared presence
    // (empty: this relay is alone), and the address clients reach this relay at ("host:port"; empty: the
    // host and port it listens on).
    std::string presence;
    std::string publicAddress;

    // Seconds on a steady clock; empty: the system's steady clock (tests pass their own).
    std::function<double()> clock;
    // Tests: ENet's hook on every datagram the relay's host receives (1: drop it), to make loss.
    int (*intercept)(_ENetHost*, _ENetEvent*) = nullptr;
};

// The options' names as the command line and the config file spell them.
const std::vector<std::string>& RelayOptionNames();

// Fills options from a config file's JSON object, except the names in `keep` (given on the command
// line). Returns an error message, or nullopt.
std::optional<std::string> ApplyConfig(const nlohmann::json& config, RelayOptions& options,
                                       const std::set<std::string>& keep = {});
// Checks ranges and forms. Returns an error message, or nullopt.
std::optional<std::string> Validate(const RelayOptions& options);

struct ParsedCommandLine {
    bool run = false; // false: exit with exitCode (after --help, or on an error already printed)
    int exitCode = 0;
    RelayOptions options;
};
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

} // namespace Tallowmere::Relay
