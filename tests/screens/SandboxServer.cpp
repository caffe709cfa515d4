/*
 * Runs the real server as a child process, learns its port from a pipe on its standard output and
 * stops it on destruction. The constructor leaves either a positive port_ or a reason in failure_,
 * so a test checks Ready() before it uses Url() or SignUp(). pid_ ties start and stop together:
 * without a child it is not positive, and the destructor returns at once.
 */
#include "SandboxServer.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Tallowmere::Testing {

TrainingSandboxServer::TrainingSandboxServer() {
    const std::string program = (BinaryDir() / "server/tallowmere-server").string();
    const std::string master = (SourceDir() / "data/master").string();
    const std::string data = data_.Path().string();
    int out[2];
    if (pipe(out) != 0) {
        failure_ = "no pipe";
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        execl(program.c_str(), program.c_str(), "--data", data.c_str(), "--master", master.c_str(), "--port",
              "0", "--tls-port", "-1", "--log-level", "warn", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, the child's exit ends the pipe and read returns 0.
    // Otherwise a failed exec would hold the loop for the full 20 seconds.
    close(out[1]);
    // Readiness: the first line "listening on HOST:PORT", within 20 seconds.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buffer[256];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    const auto colon = line.rfind(':');
    if (line.rfind("listening on", 0) != 0 || colon == std::string::npos) {
        failure_ = "the server did not report readiness: '" + line + "'";
        return;
    }
    port_ = std::atoi(line.c_str() + colon + 1);
}

TrainingSandboxServer::~TrainingSandboxServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // 100 polls of 50 ms give the server about five seconds to end by itself.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) return;
        usleep(50 * 1000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
}

std::string TrainingSandboxServer::SignUp(const std::string& mail, const std::string& password) {
    httplib::Client client("127.0.0.1", port_);
    const std::string body = nlohmann::json{{"email", mail}, {"password", password}}.dump();
    auto registered = client.Post("/register/game", body, "application/json");
    if (!registered || registered->status != 201) return "";
    auto signedIn = client.Post("/login", body, "application/json");
    if (!signedIn || signedIn->status != 200) return "";
    // Parsing without exceptions turns a malformed body into a non-object, which ends as the empty
    // token.
    auto j = nlohmann::json::parse(signedIn->body, nullptr, false);
    return j.is_object() && j.contains("access_token") ? j["access_token"].get<std::string>() : "";
}

} // namespace Tallowmere::Testing
