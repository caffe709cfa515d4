#include "platform/FileDrop.h"

#include "platform/App.h"

namespace Tallowmere::Platform {

namespace {
bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

std::string FileUrlOf(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    std::string path = (ec ? file : absolute).generic_string();
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // A path such as "C:/x" gets a leading slash, or its first part would be read as the host.
    if (path.empty() || path[0] != '/') url += '/';
    // The unsigned type keeps c >> 4 a valid index for bytes above 127.
    for (unsigned char c : path) {
        if (Unreserved(c)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

std::optional<std::filesystem::path> PathOfFileUrl(std::string_view url) {
    constexpr std::string_view kScheme = "file://";
    if (url.size() < kScheme.size() || url.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    std::string_view rest = url.substr(kScheme.size());
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    std::string path;
    for (size_t i = slash; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // An escape needs two digits after the percent sign, so "%4" at the end is refused.
        if (i + 2 >= rest.size()) return std::nullopt;
        int hi = HexValue(rest[i + 1]), lo = HexValue(rest[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        char c = static_cast<char>(hi * 16 + lo);
        // A zero byte would end the path early wherever it is used as a C string.
        if (c == '\0') return std::nullopt;
        path += c;
        i += 2;
    }
    return std::filesystem::path(path);
}

void FileDropListener::Listen(std::function<void(const std::string& url)> handler) {
    Stop();
    // Without an App the handler is discarded and Listening() stays false.
    if (!App::HasCurrent()) return;
    app_ = &App::Current();
    id_ = app_->AddFileDropHandler(std::move(handler));
}

void FileDropListener::Stop() {
    // The App a listener was added to may have ended first (tests restart it).
    if (id_ && App::HasCurrent() && &App::Current() == app_) app_->RemoveFileDropHandler(id_);
    id_ = 0;
    app_ = nullptr;
}

} // namespace Tallowmere::Platform
