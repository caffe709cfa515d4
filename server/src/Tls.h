#pragma once
// The self-signed certificate of the HTTPS listener, made at first start in the data folder (server.crt,
// server.key). Clients trust it by taking server.crt as their certificate authority file.
#include <filesystem>
#include <string>

namespace Tallowmere::Server {

struct TlsFiles {
    std::filesystem::path certificate, key;
};

// Reuses the pair in `dir` when it is readable and covers `host`; otherwise makes a new one valid for
// localhost, 127.0.0.1, ::1 and `host`.
bool EnsureCertificate(const std::filesystem::path& dir, const std::string& host, TlsFiles& files,
                       std::string& error);

} // namespace Tallowmere::Server
