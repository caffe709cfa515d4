/*
 * Gives the window tests a display, runs child programs for them and supplies the body of the
 * WindowTest fixture. EnsureDisplay starts one XServer per process and stores the outcome, and the
 * variables it sets steer SDL afterwards, so it has to run before a backend is made; SetUp sees to
 * that. Open then builds the backend and hands it to the App, while backend_ stays behind as a
 * plain pointer for Capture and PixelAt. RunProcess needs none of this and shares only the
 * environment of the process.
 */
#include "SdlTestSupport.h"

#include "platform/Clock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// System libraries of the window (X11, fontconfig, the GL drivers) keep allocations until the process
// ends; they are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its fixed C name. Each "leak:" line hides the leaks whose
    // stack touches a matching library.
    return "leak:libX11\nleak:libxcb\nleak:libfontconfig\nleak:libdbus\nleak:libGLX\nleak:libGL\n"
           "leak:libLLVM\nleak:swrast_dri\nleak:libgallium\nleak:libEGL\nleak:libSDL2\n";
}

namespace Tallowmere::Testing {

namespace {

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

// Owns at most one child server. pid_ stays 0 when an existing DISPLAY is used or the start
// failed, and then the destructor has nothing to stop.
class XServer {
public:
    ~XServer() {
        // The check matters because kill with pid 0 would signal the whole process group, this
        // test included.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    bool Start(std::string& why) {
        std::string xvfb = FindInPath("Xvfb");
        if (xvfb.empty()) {
            const char* display = std::getenv("DISPLAY");
            if (display && *display) return true;
            why = "no display: Xvfb is not installed and DISPLAY is not set";
            return false;
        }
        int fds[2];
        // Both ends are close-on-exec, and the flag is then lifted from the write end alone, so
        // the server inherits only the end it writes to.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            why = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        ::fcntl(fds[1], F_SETFD, 0); // the server writes its display number here
        // With -displayfd the server picks a free display number itself, so test processes running
        // side by side do not collide. -noreset keeps it from resetting when the last window of a
        // test closes.
        std::vector<std::string> args{xvfb,        "-displayfd", std::to_string(fds[1]),
                                      "-screen",   "0",          "1600x900x24",
                                      "-nolisten", "tcp",        "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawn returns the error number instead of setting errno, which is why rc goes to
        // strerror below.
        int rc = posix_spawn(&pid_, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            pid_ = 0;
            why = std::string("cannot start Xvfb: ") + std::strerror(rc);
            return false;
        }
        // Ready when it has written its display number; ten seconds at most.
        std::string number;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The number may arrive in pieces, so reading goes on until the newline. The wait is
        // worked out anew each round: after 3 seconds, poll gets about 7000 ms. As the parent has
        // closed its write end, a server that dies early shows as end of file and ends the loop at
        // once.
        while (number.find('\n') == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[32];
            ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            why = "Xvfb did not report a display within ten seconds";
            return false;
        }
        // "99\n" becomes "99", and DISPLAY is set to ":99".
        number.erase(number.find('\n'));
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

private:
    pid_t pid_ = 0;
};

} // namespace

// SDL opens the X and GL libraries at run time and closes them again; kept loaded, what they hold at
// the end is reported under their names (and suppressed above) rather than as an unknown module.
void KeepWindowLibrariesLoaded() {
    // RTLD_NODELETE keeps a library mapped even after SDL closes it. A library that is not
    // installed just fails to load, and the result is ignored.
    for (const char* lib :
         {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXrandr.so.2", "libXss.so.1",
          "libXfixes.so.3", "libxkbcommon.so.0", "libGL.so.1", "libGLX.so.0", "libEGL.so.1",
          "libGLX_mesa.so.0", "libdbus-1.so.3", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        ::dlopen(lib, RTLD_NOW | RTLD_NODELETE);
}

bool EnsureDisplay(std::string& why) {
    static XServer server;
    static bool tried = false, ok = false;
    static std::string reason;
    // The first call decides for the whole process: a failure is not tried again, and later calls
    // get the same answer and reason.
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

ProcessResult RunProcess(const std::vector<std::string>& args, double timeoutSeconds,
                         const std::vector<std::string>& extraEnvironment) {
    ProcessResult result;
    // Output goes to files rather than pipes, so a program that writes a lot to both streams
    // cannot block on a full pipe. They must be read before dir goes out of scope.
    TempDir dir;
    auto outFile = (dir / "out").string(), errFile = (dir / "err").string();
    // coreutils' timeout ends the program (and, after 5 more seconds, kills it) when it overruns.
    std::vector<std::string> full{"timeout", "-k", "5", std::to_string(timeoutSeconds)};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : full)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The extra entries replace those of the same name.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // The name keeps its "=", so an extra "PATH=/x" replaces "PATH=/bin" but leaves
        // "PATHEXT=.a" alone.
        std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                                    [&](const std::string& x) { return x.rfind(name, 0) == 0; });
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // Only a failure to start timeout itself shows in rc. When the program is not found, timeout
    // still runs and exits with 127.
    int rc = posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.err = std::string("cannot start: ") + std::strerror(rc);
        return result;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // timeout exits with 124 after an overrun, and 137 is 128 + 9, the status after a kill. A
    // program that ends with one of these by itself counts as timed out too.
    result.timedOut = result.exitCode == 124 || result.exitCode == 137;
    auto slurp = [](const std::string& file) {
        std::ifstream in(file);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    result.out = slurp(outFile);
    result.err = slurp(errFile);
    return result;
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
    // The old App goes first, and its backend with it, so two never exist at once.
    app_.reset();
    Platform::Sdl::SdlOptions options;
    options.width = width;
    options.height = height;
    auto backend = std::make_unique<Platform::Sdl::SdlBackend>(options);
    ASSERT_TRUE(backend->Ok()) << backend->Error();
    ASSERT_TRUE(backend->HasFont()) << "the font \"Noto Sans CJK JP\" (fonts-noto-cjk) is needed";
    // Taken before the move below; the App owns the backend from then on, so backend_ is valid
    // only as long as app_ is.
    backend_ = backend.get();
    Platform::AppConfig config;
    config.width = width;
    config.height = height;
    config.dataDir = data_.Path();
    config.secretService = false;
    app_ = std::make_unique<Platform::App>(config, std::move(backend));
}

void WindowTest::TearDown() {
    // The App ends before the log is checked, so errors logged while it shuts down fail the test
    // too.
    app_.reset();
    Platform::Clock::UseSystem();
    for (auto& r : log_.Records())
        if (r.level == Platform::Log::Level::Error) ADD_FAILURE() << "error in the log: " << r.text;
}

std::shared_ptr<Platform::Picture> WindowTest::Capture() {
    std::string error;
    auto picture = backend_->Capture(error);
    EXPECT_TRUE(picture) << error;
    return picture;
}

// Rows lie one after another with 4 bytes per pixel: in a picture 1280 wide, output pixel (10, 2)
// starts at byte (2 * 1280 + 10) * 4 = 10280. Points outside are clamped to the edge, so x = 1280
// reads column 1279. The pointer leads into the picture and must not outlive it.
const uint8_t* WindowTest::PixelAt(const Platform::Picture& picture, Platform::Vec2 logical) {
    Platform::Vec2 p = backend_->CurrentViewport().ToOutput(logical);
    int x = std::clamp(static_cast<int>(p.x), 0, picture.width - 1),
        y = std::clamp(static_cast<int>(p.y), 0, picture.height - 1);
    return &picture
                .rgba[(static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) *
                      4];
}

} // namespace Tallowmere::Testing
