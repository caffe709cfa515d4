#pragma once
// Files dropped onto the window, and the "file://" addresses they are reported by.
//
//   FileDropListener drops;   // a member of a screen or popup
//   drops.Listen(WhileAlive(this, [](MyScreen& s, const std::string& url) { s.FileSelected(url); }));
//
// A listener takes drops from Listen until it is destroyed (or Stop); App::DropFile reports a drop to
// every listener of the current App.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Tallowmere::Platform {

// "file://" and the absolute path, every byte outside the unreserved set and "/" percent-encoded.
std::string FileUrlOf(const std::filesystem::path& file);
// The path of a "file://" address (empty host or "localhost"); nothing for any other address or a bad
// percent escape.
std::optional<std::filesystem::path> PathOfFileUrl(std::string_view url);

class FileDropListener {
public:
    FileDropListener() = default;
    ~FileDropListener() { Stop(); }
    FileDropListener(const FileDropListener&) = delete;
    FileDropListener& operator=(const FileDropListener&) = delete;

    void Listen(std::function<void(const std::string& url)> handler);
    void Stop();
    bool Listening() const { return id_ != 0; }

private:
    class App* app_ = nullptr;
    int id_ = 0;
};

} // namespace Tallowmere::Platform
