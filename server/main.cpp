// tallowmere-server: the sandbox API server and master-data file store. Prints "listening on HOST:PORT"
// on stdout once it serves (the only line it writes there; the log goes to stderr) and stops on SIGINT or
// SIGTERM.
#include "ApiServer.h"
#include "Config.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

int main(int argc, char** argv) {
    using namespace Tallowmere::Server;
    ServerConfig config;
    std::string error, help;
    if (!ParseCommandLine(argc, argv, config, error, help)) {
        std::fprintf(stderr, "tallowmere-server: %s\n", error.c_str());
        return 2;
    }
    if (!help.empty()) {
        std::fputs(help.c_str(), stdout);
        return 0;
    }
    spdlog::set_default_logger(spdlog::stderr_color_mt("server"));
    spdlog::set_level(spdlog::level::from_str(config.logLevel));

    // Every thread inherits this mask, so the signals reach only the sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    ApiServer server(config);
    if (!server.Start(error)) {
        spdlog::critical("{}", error);
        return 1;
    }
    std::printf("listening on %s:%d\n", config.host.c_str(), server.Port());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    spdlog::info("stopping ({})", received == SIGINT ? "SIGINT" : "SIGTERM");
    server.Stop();
    return 0;
}
