#pragma once
// The client's settings: where the API server, the master-data store and the relay are, and the few
// values that a deployment configures. They come from a JSON file (the --config option, else
// tallowmere.json in the data folder when it exists); every key is optional:
//
//   {"api": "https://api.example.net", "store": "https://files.example.net", "relay":
//   "relay.example.net:8490",
//    "app-id": "tallowmere", "payment-client-key": "…", "require-password": true, "access-password": "…",
//    "http-timeout": 30}
//
// The defaults point at the sandbox server and relay on this machine. Secrets (the payment client key,
// the access password) have no built-in value. Command-line options override the fields after Load.
#include "net/Json.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace Tallowmere {

struct ClientSettings {
    static constexpr const char* cFileName = "tallowmere.json";

    std::string baseURI = "http://127.0.0.1:8480";       // "api": API server, no trailing slash
    std::string masterDataURI = "http://127.0.0.1:8480"; // "store": master-data file store
    std::string relayAddress = "127.0.0.1:8490";         // "relay": host:port
    std::string relayAppId = "tallowmere-local";         // "app-id"
    std::string paymentClientKey;                        // "payment-client-key": empty unless configured
    bool RequirePassword = false;                        // "require-password": the start screen's gate
    std::string accessPassword;                          // "access-password": empty unless configured
    double httpTimeoutSeconds = 30; // "http-timeout": a request that hears nothing this long fails
    // The whole file as read (other parts of the client read their own keys from it); empty without one.
    nlohmann::json document = nlohmann::json::object();
    // The file the settings came from; empty for the defaults.
    std::filesystem::path source;

    // Reads configFile when given (it must exist), else <dataDir>/tallowmere.json when it exists, else
    // gives the defaults. An unreadable file or a value of the wrong kind is an error naming the file and
    // the key; nothing is half applied.
    static Platform::Result<ClientSettings> Load(const std::optional<std::filesystem::path>& configFile,
                                                 const std::filesystem::path& dataDir);
    // Applies the keys of a parsed document over these values.
    std::optional<std::string> Apply(const nlohmann::json& doc);
};

} // namespace Tallowmere
