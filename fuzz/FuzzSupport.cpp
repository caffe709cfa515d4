/*
 * Ends a run when a property breaks, and builds on demand the two things the targets share: a
 * scratch folder and one App. Each is a function-local static, so the first call makes it and
 * later calls return the same object. The App takes its data folder from the scratch folder, which
 * is therefore finished first and, since statics are destroyed in reverse order, removed only
 * after the App.
 */
#include "FuzzSupport.h"

#include "net/Log.h"
#include "platform/App.h"
#include "platform/Clock.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace Tallowmere::Fuzz {

void Broken(std::string_view what, std::string_view detail) {
    // The precision bounds each text, since a string_view need not end in a null byte.
    std::fprintf(stderr, "fuzz property broken: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

namespace {
struct Scratch {
    std::filesystem::path path;
    Scratch() {
        // in memory where it can be: the targets that write files would otherwise wait on the disk
        std::error_code ec;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string pattern = (base / "tm-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the folder's real name only after
        // this call.
        if (!mkdtemp(pattern.data())) Broken("cannot make a scratch folder", pattern);
        path = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
} // namespace

const std::filesystem::path& ScratchFolder() {
    static Scratch scratch;
    return scratch.path;
}

Platform::App& HeadlessApp() {
    static std::unique_ptr<Platform::App> app = [] {
        Platform::Log::SetConsoleEnabled(false);
        // 2026-04-01 12:00:00 UTC, a Japanese afternoon: every run sees the same dates
        Platform::Clock::SetFixedUnixMillis(1775044800000LL);
        Platform::Clock::SetLocalOffsetSeconds(9 * 3600);
        Platform::AppConfig config;
        config.dataDir = ScratchFolder() / "app";
        config.secretService = false;
        return std::make_unique<Platform::App>(config);
    }();
    return *app;
}

} // namespace Tallowmere::Fuzz
