/*
 * Prepares what the window tests draw on and reads back what they drew. SetUp gets a display
 * through EnsureDisplay, which tries once per process and passes its settings to SDL through
 * environment variables, so it has to run before the first backend is made. Open then builds a
 * backend and hands it to the App, while the fixture keeps a plain pointer for Capture and
 * PixelAt. TearDown destroys the App first and then reads the log it left.
 */
#include "SdlTestSupport.h"

#include "platform/Clock.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <unistd.h>

// System libraries of the window (X11, fontconfig, the GL drivers) keep allocations until the process
// ends; they are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libX11\nleak:libxcb\nleak:libfontconfig\nleak:libdbus\nleak:libGLX\nleak:libGL\n"
           "leak:libLLVM\nleak:swrast_dri\nleak:libgallium\nleak:libEGL\nleak:libSDL2\n";
}

namespace Tallowmere::Testing {

namespace {

// Takes the first executable match in PATH order, or gives an empty string when there is none. An
// empty PATH entry leaves the bare program name, which is looked up in the working directory.
std::string FindInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        auto candidate = std::filesystem::path(dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

class XServer {
public:
    ~XServer() {
        // Null when the display was already there or the server did not start, so a display that
        // was not started here is left running.
        if (server_) server_->Stop(10);
    }

    bool Start(std::string& why) {
        std::string xvfb = FindInPath("Xvfb");
        if (xvfb.empty()) {
            // Reached only without Xvfb: when Xvfb is found, its own display replaces whatever
            // DISPLAY held.
            const char* display = std::getenv("DISPLAY");
            if (display && *display) return true;
            why = "no display: Xvfb is not installed and DISPLAY is not set";
            return false;
        }
        int fds[2];
        // Both ends start close-on-exec so that the child inherits only the write end, whose flag
        // is cleared next.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            why = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        ::fcntl(fds[1], F_SETFD, 0); // the server writes its display number here
        server_ = std::make_unique<Process>(
            xvfb, std::vector<std::string>{"-displayfd", std::to_string(fds[1]), "-screen", "0",
                                           "1920x1080x24", "-nolisten", "tcp", "-noreset"});
        ::close(fds[1]);
        if (!server_->Started()) {
            ::close(fds[0]);
            why = server_->StartError();
            server_.reset();
            return false;
        }
        // Ready when it has written its display number; ten seconds at most.
        std::string number;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The number may arrive in pieces, and only the newline proves it whole: "1" followed by
        // "2\n" becomes display ":12". The time left is worked out anew on each turn, so all the
        // pieces share the same ten seconds.
        while (number.find('\n') == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[32];
            ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            // The parent has closed its own write end, so a server that exits early shows up here
            // as end of file instead of using up the whole wait.
            if (n <= 0) break;
            number.append(buffer, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            why = "Xvfb did not report a display within ten seconds";
            return false;
        }
        number.erase(number.find('\n'));
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

private:
    std::unique_ptr<Process> server_;
};

} // namespace

// SDL opens the X and GL libraries at run time and closes them again; kept loaded, what they hold at
// the end is reported under their names (and suppressed above) rather than as an unknown module.
void KeepWindowLibrariesLoaded() {
    for (const char* lib :
         {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXrandr.so.2", "libXss.so.1",
          "libXfixes.so.3", "libxkbcommon.so.0", "libGL.so.1", "libGLX.so.0", "libEGL.so.1",
          "libGLX_mesa.so.0", "libdbus-1.so.3", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        ::dlopen(lib, RTLD_NOW | RTLD_NODELETE);
}

bool EnsureDisplay(std::string& why) {
    static XServer server;
    // The outcome and its reason are kept, so after a failed start later tests skip at once with
    // the same reason instead of waiting again.
    static bool tried = false, ok = false;
    static std::string reason;
    if (!tried) {
        tried = true;
        KeepWindowLibrariesLoaded();
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ok = server.Start(reason);
        if (ok) {
            ::setenv("SDL_VIDEODRIVER", "x11", 1);
            // SDL's own renderer: the same pixels on every machine, and no GL driver in the process.
            ::setenv("SDL_RENDER_DRIVER", "software", 1);
        }
    }
    why = reason;
    return ok;
}

std::string ClientExecutable() {
    return (BinaryDir() / "src/app/tallowmere").string();
}

void WindowTest::SetUp() {
    std::string why;
    if (!EnsureDisplay(why)) GTEST_SKIP() << why;
    Platform::Clock::SetFixedUnixMillis(1775044800000LL);
}

void WindowTest::Open(int width, int height) {
    // The old App goes before a new backend is made, so a test may call Open again with another
    // size. The assertions below leave only this method, with app_ still null; App() and Frames()
    // need an Open that got to its end.
    app_.reset();
    Platform::Sdl::SdlOptions options;
    options.width = width;
    options.height = height;
    auto backend = std::make_unique<Platform::Sdl::SdlBackend>(options);
    ASSERT_TRUE(backend->Ok()) << backend->Error();
    ASSERT_TRUE(backend->HasFont()) << "the font \"Noto Sans CJK JP\" (fonts-noto-cjk) is needed";
    // Taken before the move empties the unique_ptr. It is valid only as long as app_ lives.
    backend_ = backend.get();
    Platform::AppConfig config;
    config.width = width;
    config.height = height;
    config.dataDir = data_.Path();
    config.secretService = false;
    app_ = std::make_unique<Platform::App>(config, std::move(backend));
}

void WindowTest::TearDown() {
    // Closed before the log is read, so that errors logged during shutdown fail the test too.
    // After a skipped SetUp app_ is null and this does nothing.
    app_.reset();
    Platform::Clock::UseSystem();
    for (auto& r : log_.Records())
        if (r.level == Platform::Log::Level::Error) ADD_FAILURE() << "error in the log: " << r.text;
}

std::shared_ptr<Platform::Picture> WindowTest::Capture() {
    std::string error;
    auto picture = backend_->Capture(error);
    // Does not stop the test: callers must check for null before they use the picture.
    EXPECT_TRUE(picture) << error;
    return picture;
}

const uint8_t* WindowTest::PixelAt(const Platform::Picture& picture, Platform::Vec2 logical) {
    Platform::Vec2 p = backend_->CurrentViewport().ToOutput(logical);
    // A point on the far edge is pulled onto the last pixel: x 1280 in a picture 1280 wide becomes
    // 1279. With four bytes per pixel, (2, 1) then starts at byte (1 * 1280 + 2) * 4 = 5128. The
    // result points into the picture and lives no longer than it does.
    int x = std::clamp(static_cast<int>(p.x), 0, picture.width - 1),
        y = std::clamp(static_cast<int>(p.y), 0, picture.height - 1);
    return &picture
                .rgba[(static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) *
                      4];
}

} // namespace Tallowmere::Testing
