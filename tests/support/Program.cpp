/*
 * Runs a child with its stdout and stderr on pipes and gathers both on a reader thread, while the
 * test's thread waits, signals and looks. The lock guards just the two output strings; exited_ and
 * status_ have none, so waiting and signalling belong to one thread. WaitExit reaps the child and
 * joins the reader, after which the output is complete; the destructor kills and reaps a child
 * whose end was not seen.
 */
#include "support/Program.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Tallowmere::Testing {

namespace {
using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point After(double seconds) {
    return SteadyClock::now() +
           std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}
} // namespace

Program::Program(const std::filesystem::path& binary, const std::vector<std::string>& args) {
    int out[2], err[2];
    if (pipe(out) != 0) return;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::string path = binary.string();
    // posix_spawn wants writable char pointers, so argv points into path and copy; neither may
    // change once those addresses are taken.
    std::vector<std::string> copy = args;
    std::vector<char*> argv = {path.data()};
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The path is used as given, with no search of PATH. On failure pid_ is -1, which makes
    // Started() false and WaitExit return at once.
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The reader gets end of file only when no write end is open, so the parent gives up its own.
    // After a failed spawn this ends the reader at once.
    close(out[1]);
    close(err[1]);
    reader_ = std::thread([this, o = out[0], e = err[0]] { ReadLoop(o, e); });
}

Program::~Program() {
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join(); // the pipes end with the child
}

void Program::ReadLoop(int outFd, int errFd) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buf[8192];
    while (open > 0) {
        if (poll(fds, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                // poll skips a negative descriptor, so a finished stream drops out while index 0
                // still means stdout.
                fds[i].fd = -1;
                --open;
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            (i == 0 ? stdout_ : stderr_).append(buf, static_cast<size_t>(n));
        }
    }
}

int Program::WaitListening(double seconds) {
    const std::string prefix = "listening on 127.0.0.1:";
    auto deadline = After(seconds);
    while (SteadyClock::now() < deadline) {
        std::string out = Stdout();
        size_t at = out.find(prefix);
        size_t nl = at == std::string::npos ? std::string::npos : out.find('\n', at);
        // Without the newline the port may be half there: 41 of 41873 would parse too.
        if (nl != std::string::npos) {
            std::string digits = out.substr(at + prefix.size(), nl - at - prefix.size());
            return std::atoi(digits.c_str());
        }
        if (WaitExit(0.02) != -1) return 0; // it ended before it was ready
    }
    return 0;
}

int Program::WaitExit(double seconds) {
    if (exited_) return status_;
    if (pid_ <= 0) return -1;
    auto deadline = After(seconds);
    do {
        int status = 0;
        // waitpid gives 0 while the child runs and reaps it just once, hence the kept status_.
        // Exit code 3 gives 3, SIGKILL (9) gives 128 + 9 = 137.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            if (reader_.joinable()) reader_.join(); // everything it wrote is read once this returns
            return status_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // a process wait, not test timing
    } while (SteadyClock::now() < deadline);
    return -1;
}

void Program::Signal(int sig) {
    // A reaped pid may already belong to another process, so nothing is sent once the exit was
    // seen.
    if (pid_ > 0 && !exited_) kill(pid_, sig);
}

std::string Program::Stdout() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stdout_;
}

std::string Program::Stderr() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stderr_;
}

long Program::PeakResidentKb() const {
    if (pid_ <= 0) return 0;
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

} // namespace Tallowmere::Testing
