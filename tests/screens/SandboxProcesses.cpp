#include "SandboxProcesses.h"

#include "platform/Storage.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Tallowmere::Testing {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Forks and runs argv; stdout (and stderr unless errFile is given) go to the returned pipes.
pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& workDir, int& outFd,
            int& errFd, const std::filesystem::path& errFile = {}) {
    int out[2], err[2];
    if (pipe(out) != 0) return -1;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (errFile.empty()) {
            dup2(err[1], STDERR_FILENO);
        } else {
            int f = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (f >= 0) dup2(f, STDERR_FILENO);
        }
        for (int fd : {out[0], out[1], err[0], err[1]})
            close(fd);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        // Credentials go to the client's data folder, never to the desktop's secret service.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        std::vector<char*> argv;
        std::vector<std::string> copy = args;
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    outFd = out[0];
    errFd = err[0];
    return pid;
}

} // namespace

SandboxServer::SandboxServer(const std::filesystem::path& dataDir, const std::filesystem::path& masterDir,
                             std::vector<std::string> extra)
    : dataDir_(dataDir) {
    std::filesystem::create_directories(dataDir);
    std::vector<std::string> args = {TM_SERVER_BINARY, "--port",         "0",        "--tls-port",      "0",
                                     "--data",         dataDir.string(), "--master", masterDir.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    int outFd = -1, errFd = -1;
    pid_ = Spawn(args, {}, outFd, errFd, dataDir / "server.log");
    if (pid_ < 0) {
        failure_ = "cannot start " + std::string(TM_SERVER_BINARY);
        return;
    }
    close(errFd);
    // Ready when it prints its one line; a hard time-out otherwise.
    std::string line;
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos) {
        pollfd p{outFd, POLLIN, 0};
        if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0) break;
        char buf[256];
        ssize_t n = read(outFd, buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    close(outFd);
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) == 0) port_ = std::atoi(line.c_str() + prefix.size());
    if (port_ <= 0) failure_ = "the server did not start: " + line + "\n" + Log().substr(0, 2000);
}

SandboxServer::~SandboxServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    auto deadline = Clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        poll(nullptr, 0, 10);
    }
}

std::string SandboxServer::Log() const {
    return Platform::ReadFile(dataDir_ / "server.log").value_or("");
}

ClientProcess::ClientProcess(const SandboxServer& server, const std::filesystem::path& dataDir,
                             const std::filesystem::path& script, const std::filesystem::path& workDir,
                             const std::vector<std::string>& extra) {
    std::vector<std::string> args = {
        TM_CLIENT_BINARY, "--headless",   "--data",    dataDir.string(),
        "--api",          server.Url(),   "--ca-file", server.Certificate().string(),
        "--script",       script.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = Spawn(args, workDir, outFd_, errFd_);
    if (pid_ < 0) run_.err = "cannot start the client";
}

ClientProcess::~ClientProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    for (int fd : {outFd_, errFd_})
        if (fd >= 0) close(fd);
}

ClientRun ClientProcess::Wait(double timeoutSeconds) {
    if (pid_ <= 0) return run_;
    auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(timeoutSeconds * 1000));
    std::vector<pollfd> fds = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        int left = MillisecondsLeft(deadline);
        if (left == 0) {
            run_.timedOut = true;
            kill(pid_, SIGKILL);
            break;
        }
        if (poll(fds.data(), fds.size(), left) < 0 && errno != EINTR) break;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? run_.out : run_.err).append(buf, static_cast<size_t>(n));
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    outFd_ = errFd_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (!run_.timedOut && WIFEXITED(status)) run_.exitCode = WEXITSTATUS(status);
    return run_;
}

ClientRun RunClientScript(const SandboxServer& server, const std::filesystem::path& dataDir,
                          const std::filesystem::path& script, const std::filesystem::path& workDir,
                          double timeoutSeconds, const std::vector<std::string>& extra) {
    ClientProcess client(server, dataDir, script, workDir, extra);
    return client.Wait(timeoutSeconds);
}

bool WaitForFile(const std::filesystem::path& file, double timeoutSeconds) {
    auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(timeoutSeconds * 1000));
    std::error_code ec;
    while (!std::filesystem::exists(file, ec)) {
        if (Clock::now() > deadline) return false;
        poll(nullptr, 0, 20);
    }
    return true;
}

std::filesystem::path ScriptFile(const std::string& name) {
    return SourceDir() / "tests" / "screens" / "scripts" / name;
}

} // namespace Tallowmere::Testing
