/*
 * Sends HTTP requests over plain loopback sockets and measures how long each answer takes. A phase
 * starts one thread per client, each with a connection of its own, holds them all at a gate until
 * every one has tried to connect, and then lets them send in a loop until a shared end time. Each
 * thread writes only its own slot of the latency and failure lists, so these need no lock, and
 * they are merged after all threads have been joined. A connection that fails is closed for good;
 * the phase loop replaces it with a new one.
 */
#include "LoadClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Tallowmere::Load {

namespace {
using Clock = std::chrono::steady_clock;
// Bounds each wait for more bytes, not the whole answer: every poll in ReadAnswer starts the ten
// seconds again.
constexpr int kAnswerTimeoutMs = 10'000;
} // namespace

// Does not throw: after any failure fd_ is -1, which Open() reports and Request answers with 0.
// The source address is bound with port 0, so the kernel picks a free source port.
Connection::Connection(int port, const std::string& source) : port_(port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // Without TCP_NODELAY the kernel may hold back a small request until earlier data is
    // acknowledged, and that wait would show up as server latency.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

Connection::~Connection() {
    if (fd_ >= 0) ::close(fd_);
}

// One send may take only part of the bytes, so it loops over the rest. MSG_NOSIGNAL turns a
// connection closed by the server into a plain false; without it SIGPIPE could end the whole
// program. A failure leaves the socket open for the caller to deal with, as Request does.
bool Connection::SendRaw(const std::string& bytes) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return fd_ >= 0;
}

int Connection::Request(const std::string& method, const std::string& path, const std::string& token,
                        const std::string& body, std::string* answer) {
    if (fd_ < 0) return 0;
    std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.empty()) req += "Authorization: Bearer " + token + "\r\n";
    // A POST or PUT without a body still says Content-Length: 0, so the server knows that nothing
    // follows.
    if (!body.empty() || method == "POST" || method == "PUT")
        req += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n" + body;
    int status = 0;
    // After a failure the connection cannot be used again: a late answer to this request would be
    // taken for the answer to the next one.
    if (!SendRaw(req) || !ReadAnswer(status, answer)) {
        ::close(fd_);
        fd_ = -1;
        return 0;
    }
    return status;
}

// Reads exactly one answer and leaves any bytes behind it in buffer_ for the next call. The body's
// length comes from Content-Length alone; without that header it counts as 0.
bool Connection::ReadAnswer(int& status, std::string* body) {
    auto readMore = [&] {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, kAnswerTimeoutMs) <= 0) return false;
        char chunk[16384];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    };
    size_t headEnd;
    while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
        if (!readMore()) return false;
    if (buffer_.compare(0, 9, "HTTP/1.1 ") != 0 && buffer_.compare(0, 9, "HTTP/1.0 ") != 0) return false;
    // The prefix tested above has nine characters, so the status digits start at offset 9.
    status = std::atoi(buffer_.c_str() + 9);
    size_t length = 0;
    std::string head = buffer_.substr(0, headEnd);
    // Starts at the first line break, which skips the status line, and compares header names
    // without regard to case.
    for (size_t at = 0; (at = head.find("\r\n", at)) != std::string::npos;) {
        at += 2;
        if (strncasecmp(head.c_str() + at, "content-length:", 15) == 0)
            length = static_cast<size_t>(std::strtoull(head.c_str() + at + 15, nullptr, 10));
    }
    // With headEnd at 60 and a body of 20 bytes the answer is complete at 60 + 4 + 20 = 84 bytes;
    // the 4 is the blank line's "\r\n\r\n".
    while (buffer_.size() < headEnd + 4 + length)
        if (!readMore()) return false;
    if (body) *body = buffer_.substr(headEnd + 4, length);
    buffer_.erase(0, headEnd + 4 + length);
    // 100 is an interim answer; the real one follows on the same connection.
    if (status == 100) return ReadAnswer(status, body);
    return true;
}

Figures RunPhase(int port, int connections, double seconds,
                 const std::function<int(int client, Connection& connection)>& request) {
    return RunPhaseOnPorts({port}, connections, seconds, request);
}

Figures RunPhaseOnPorts(const std::vector<int>& ports, int connections, double seconds,
                        const std::function<int(int client, Connection& connection)>& request) {
    // One slot per client, sized before the threads start, so the outer vectors never move while
    // they write. `ports` must not be empty, and `request` is called from many threads at once.
    std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
    std::vector<uint64_t> failures(static_cast<size_t>(connections));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    Clock::time_point start, until;
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c)
        threads.emplace_back([&, c] {
            int port = ports[static_cast<size_t>(c) % ports.size()];
            auto conn = std::make_unique<Connection>(port);
            ++ready;
            // `start` and `until` are written before `go` is set, so a thread that sees `go` also
            // sees the end time.
            while (!go)
                std::this_thread::yield();
            auto& mine = latencies[static_cast<size_t>(c)];
            mine.reserve(200'000);
            while (Clock::now() < until) {
                // A reconnect happens before the clock is read, so it does not count as latency.
                // If it fails too, the request returns 0 and is counted as a failure.
                if (!conn->Open()) conn = std::make_unique<Connection>(port);
                auto t0 = Clock::now();
                int status = request(c, *conn);
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                if (status >= 200 && status < 300)
                    mine.push_back(ms);
                else
                    ++failures[static_cast<size_t>(c)];
            }
        });
    while (ready < connections)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    start = Clock::now();
    until = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    go = true;
    for (auto& t : threads)
        t.join();
    Figures f;
    // Measured up to the last join, so requests still running at `until` count with the time they
    // really took.
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (size_t c = 0; c < latencies.size(); ++c) {
        all.insert(all.end(), latencies[c].begin(), latencies[c].end());
        f.failures += failures[c];
    }
    f.requests = all.size();
    if (!all.empty()) {
        std::sort(all.begin(), all.end());
        // With 200 sorted latencies p50 is entry 100 and p99 entry 200 * 99 / 100 = 198, the
        // second slowest. Failed requests are not among them.
        f.p50Ms = all[all.size() / 2];
        f.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        f.maxMs = all.back();
    }
    return f;
}

std::string Describe(const Figures& f) {
    // Minimum widths keep the figures of several phases in columns; a larger number widens its
    // column and is not cut.
    return fmt::format(
        "{:9.0f} req/s  p50 {:7.3f} ms  p99 {:8.3f} ms  max {:8.1f} ms  ({} answered, {} failed)",
        f.PerSecond(), f.p50Ms, f.p99Ms, f.maxMs, f.requests, f.failures);
}

} // namespace Tallowmere::Load
