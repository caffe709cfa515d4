#pragma once
// Pieces of the relay benchmarks and load programs (all on loopback):
// - BenchApi: answers GET /users/me for any token "bench-N" as user "bench-N";
// - BenchRelay: a relay on its own thread, with its CPU time;
// - LoadThread: hundreds of players as bare ENet peers speaking the relay's protocol (its stream
//   included), paired into rooms, each raising 30 events a second; their delivery latencies;
// - ReportLatencies: the median and the 99th percentile as counters (microseconds).
#include "RelayServer.h"
#include "net/RelayProtocol.h"
#include "net/RelayStream.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <enet/enet.h>
#include <httplib.h>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace Tallowmere::Bench {

using Clock = std::chrono::steady_clock;

int64_t NowMicros();
double MicrosSince(Clock::time_point t);
void ReportLatencies(benchmark::State& state, std::vector<double>& us);

class BenchApi {
public:
    BenchApi();
    ~BenchApi();
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// The relay's options for a benchmark: a free port, that API server, that rate limit, a quiet log (the
// environment's BENCH_LOG overrides), a long login time.
Relay::RelayOptions BenchOptions(const std::string& api, int maxMessagesPerSecond);

class BenchRelay {
public:
    explicit BenchRelay(Relay::RelayOptions options);
    BenchRelay(const std::string& api, int maxMessagesPerSecond)
        : BenchRelay(BenchOptions(api, maxMessagesPerSecond)) {}
    ~BenchRelay();
    int Port() const { return server_.Port(); }
    // CPU seconds the relay's thread has used.
    double CpuSeconds();
    Relay::RelayStats Stats() const { return server_.Stats(); }
    // User and system CPU seconds of the relay's thread (from /proc, in clock ticks).
    std::pair<double, double> UserSystemSeconds() const;

private:
    Relay::RelayServer server_;
    std::thread thread_;
    std::atomic<pid_t> tid_{0};
};

class LoadThread {
public:
    LoadThread(int port, int first, int players);
    ~LoadThread();
    // Connects, signs in and pairs the players into rooms; true when all are in their rooms.
    bool Prepare();
    // Plays the players for `seconds`, as game clients do: once a frame (here every millisecond, for all
    // of this thread's players at once) it takes what arrived without waiting on the socket, raises the
    // events that are due and sends them. Blocking on the socket instead would make nearly every datagram
    // the relay sends wake this thread, and the relay's send pays for that wake-up.
    void Run(double seconds);

    uint64_t sent = 0, received = 0, resent = 0, bareAcks = 0, datagramsSent = 0;
    std::vector<double> latencies;

private:
    int NextEvent(ENetEvent& ev, enet_uint32& readBefore);
    Platform::RelayStreamStats StreamTotals() const;
    void FlushStreams();
    void SendBytes(int i, const std::string& bytes);
    void Send(int i, const Platform::RelayWire::Message& m) { SendBytes(i, Platform::RelayWire::Encode(m)); }

    ENetHost* host_ = nullptr;
    ENetAddress address_{};
    std::vector<ENetPeer*> peers_;
    std::vector<Platform::RelayStream> streams_;
    int first_, players_;
};

} // namespace Tallowmere::Bench
