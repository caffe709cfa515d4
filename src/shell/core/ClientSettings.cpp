/*
 * Lays the values of a JSON document over existing settings and commits them only when all checks
 * have passed. Load chooses the file, parses it and hands it to Apply, which works on a copy and
 * replaces the object at the very end. Errors travel as texts: an empty optional from Apply means
 * success, and Load puts the file's path before a message.
 */
#include "shell/core/ClientSettings.h"

#include "platform/Storage.h"

#include <charconv>

namespace Tallowmere {

using namespace Platform;

namespace {

// The return value is the error, not the text read. A missing key and a null both count as success
// and leave out unchanged.
std::optional<std::string> ReadText(const nlohmann::json& doc, const char* key, std::string& out) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) return std::string("\"") + key + "\" must be a text";
    out = it->get<std::string>();
    return std::nullopt;
}

bool IsWebAddress(const std::string& s) {
    return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

void DropTrailingSlashes(std::string& s) {
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
}

} // namespace

std::optional<std::string> ClientSettings::Apply(const nlohmann::json& doc) {
    if (!doc.is_object()) return std::string("the settings must be a JSON object");
    ClientSettings next = *this;
    for (auto [key, field] : {std::pair{"api", &next.baseURI}, std::pair{"store", &next.masterDataURI},
                              std::pair{"relay", &next.relayAddress}, std::pair{"app-id", &next.relayAppId},
                              std::pair{"payment-client-key", &next.paymentClientKey},
                              std::pair{"access-password", &next.accessPassword}})
        if (auto err = ReadText(doc, key, *field)) return err;
    if (auto it = doc.find("require-password"); it != doc.end() && !it->is_null()) {
        if (!it->is_boolean()) return std::string("\"require-password\" must be true or false");
        next.RequirePassword = it->get<bool>();
    }
    if (auto it = doc.find("http-timeout"); it != doc.end() && !it->is_null()) {
        if (!it->is_number() || it->get<double>() <= 0 || it->get<double>() > 3600)
            return std::string("\"http-timeout\" must be a number of seconds above 0 (at most 3600)");
        next.httpTimeoutSeconds = it->get<double>();
    }
    DropTrailingSlashes(next.baseURI);
    DropTrailingSlashes(next.masterDataURI);
    if (!IsWebAddress(next.baseURI)) return "\"api\" must start with http:// or https://: " + next.baseURI;
    if (!IsWebAddress(next.masterDataURI))
        return "\"store\" must start with http:// or https://: " + next.masterDataURI;
    // The last colon separates host and port, and the number must reach the end of the text:
    // "relay.example.net:8490" gives 8490, while "host:80x" stops at the x and fails. The checks
    // use the merged value, so they also run when the document has no "relay".
    auto colon = next.relayAddress.rfind(':');
    int port = 0;
    const char* portBegin = next.relayAddress.data() + (colon == std::string::npos ? 0 : colon + 1);
    const char* portEnd = next.relayAddress.data() + next.relayAddress.size();
    auto parsed = std::from_chars(portBegin, portEnd, port);
    if (colon == std::string::npos || colon == 0 || parsed.ec != std::errc() || parsed.ptr != portEnd ||
        port < 1 || port > 65535)
        return "\"relay\" must be host:port: " + next.relayAddress;
    // A gate without a password would open for an empty entry.
    if (next.RequirePassword && next.accessPassword.empty())
        return std::string("\"require-password\" is on but no \"access-password\" is set");
    // Merged key by key, so keys from an earlier Apply stay unless this document names them.
    // Values are kept as written, including slashes trimmed from the fields above.
    for (auto& [key, value] : doc.items())
        next.document[key] = value;
    *this = std::move(next);
    return std::nullopt;
}

Result<ClientSettings> ClientSettings::Load(const std::optional<std::filesystem::path>& configFile,
                                            const std::filesystem::path& dataDir) {
    ClientSettings settings;
    std::filesystem::path file;
    if (configFile) {
        file = *configFile;
    } else {
        std::error_code ec;
        file = dataDir / cFileName;
        // The default file is optional: when it is absent, or its existence cannot be determined,
        // the built-in values are returned with source empty.
        if (!std::filesystem::exists(file, ec)) return settings;
    }
    auto text = ReadFile(file);
    if (!text) return Result<ClientSettings>::Fail(file.string() + ": cannot be read");
    auto doc = Json::Parse(*text);
    if (!doc) return Result<ClientSettings>::Fail(file.string() + ": " + doc.Error());
    if (auto err = settings.Apply(*doc)) return Result<ClientSettings>::Fail(file.string() + ": " + *err);
    settings.source = file;
    return settings;
}

} // namespace Tallowmere
