#pragma once
// The load program's client side: keep-alive HTTP/1.1 connections over plain sockets (nothing between
// the measurement and the wire), requests timed one by one, and the figures of a phase.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tallowmere::Load {

// One keep-alive connection, optionally from a given loopback source address.
class Connection {
public:
    Connection(int port, const std::string& source = "127.0.0.1");
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Open() const { return fd_ >= 0; }
    // Sends one request and reads its answer; the status (0 when the connection failed, which closes it).
    int Request(const std::string& method, const std::string& path, const std::string& token = "",
                const std::string& body = "", std::string* answer = nullptr);
    // Raw bytes, for the slow and idle clients.
    bool SendRaw(const std::string& bytes);

private:
    bool ReadAnswer(int& status, std::string* body);
    int fd_ = -1;
    int port_;
    std::string buffer_;
};

struct Figures {
    uint64_t requests = 0, failures = 0;
    double seconds = 0;
    double p50Ms = 0, p99Ms = 0, maxMs = 0;
    double PerSecond() const { return seconds > 0 ? static_cast<double>(requests) / seconds : 0; }
};

// Runs `connections` clients for `seconds`; each calls `request(client, connection)` in a loop and
// returns its status. 2xx counts as a request, anything else as a failure.
Figures RunPhase(int port, int connections, double seconds,
                 const std::function<int(int client, Connection& connection)>& request);

// The same with the clients spread over several servers (client i on ports[i % size]).
Figures RunPhaseOnPorts(const std::vector<int>& ports, int connections, double seconds,
                        const std::function<int(int client, Connection& connection)>& request);

std::string Describe(const Figures& f);

} // namespace Tallowmere::Load
