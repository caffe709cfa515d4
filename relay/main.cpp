// tallowmere-relay: the real-time relay of Tallowmere (lobby, rooms, battle events) over ENet.
// Prints "listening on HOST:PORT" on stdout once it takes connections; SIGINT or SIGTERM end it cleanly.
#include "RelayServer.h"

#include <csignal>
#include <cstdio>

namespace {
Tallowmere::Relay::RelayServer* g_relay = nullptr;

void OnSignal(int) {
    if (g_relay) g_relay->Stop();
}
} // namespace

int main(int argc, char** argv) {
    auto parsed = Tallowmere::Relay::ParseCommandLine(argc, argv);
    if (!parsed.run) return parsed.exitCode;
    Tallowmere::Relay::RelayServer relay(parsed.options);
    std::string error;
    if (!relay.Start(&error)) {
        std::fprintf(stderr, "tallowmere-relay: %s\n", error.c_str());
        return 1;
    }
    g_relay = &relay;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("listening on %s:%d\n", relay.Host().c_str(), relay.Port());
    std::fflush(stdout);
    relay.Run();
    g_relay = nullptr;
    return 0;
}
