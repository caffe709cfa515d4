// The HTTP layer under clients that misbehave: idle and slow connections hold no request thread and are
// closed at their deadlines, each client address has its own cap, and honest requests are served
// meanwhile. Attackers connect from other loopback addresses (127.0.0.x) than the honest client.
#include "ServerFixture.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Tallowmere::Testing {
namespace {

using Clock = std::chrono::steady_clock;

// A raw TCP connection from `source` to the server, for requests written by hand.
class RawConnection {
public:
    RawConnection(const std::string& source, int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) Close();
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) Close();
    }
    ~RawConnection() { Close(); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Open() const { return fd_ >= 0; }
    bool Send(const std::string& text) {
        return fd_ >= 0 &&
               ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // What arrives until the server closes or `limit` passes; `closed` tells which.
    std::string ReadAll(std::chrono::milliseconds limit, bool* closed = nullptr) {
        std::string got;
        auto until = Clock::now() + limit;
        if (closed) *closed = false;
        while (fd_ >= 0 && Clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            if (::poll(&p, 1, std::max(1, left)) <= 0) continue;
            char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                if (closed) *closed = true;
                break;
            }
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }

private:
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

TEST(HttpLayerTest, HonestRequestsAreServedWhileHundredsOfIdleAndSlowConnectionsAreOpen) {
    // Four request threads only: a thread held per silent connection would starve everything.
    TestServer server([](Server::ServerConfig& c, Server::GameRules&) {
        c.threads = 4;
        c.connectionsPerAddress = 64;
        c.idleTimeoutMs = c.requestTimeoutMs = 120'000; // the attackers stay for the whole test
    });
    std::vector<std::unique_ptr<RawConnection>> attackers;
    for (int a = 0; a < 4; ++a)
        for (int i = 0; i < 64; ++i)
            attackers.push_back(
                std::make_unique<RawConnection>("127.0.0." + std::to_string(10 + a), server.Port()));
    for (int i = 0; i < 32; ++i) {
        attackers.push_back(std::make_unique<RawConnection>("127.0.0.20", server.Port()));
        attackers.back()->Send("GET /users/me HTTP/1.1\r\nHost: x\r\n");
    }
    for (const auto& c : attackers)
        ASSERT_TRUE(c->Open());
    std::string token = server.SignUp("honest@example.com");
    auto start = Clock::now();
    for (int i = 0; i < 50; ++i) {
        for (size_t c = 256; c < attackers.size(); c += 4)
            attackers[c]->Send("X-Slow: " + std::to_string(i) + "\r\n");
        ASSERT_EQ(server.Get("/users/me", token).status, 200) << i;
    }
    // Far below the keep-alive and request deadlines the attackers would otherwise wait out.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(8));
    EXPECT_GE(server.Api().Counters().open, attackers.size());
}

TEST(HttpLayerTest, SlowHeadsAndIdleConnectionsAreClosedAtTheirDeadlines) {
    TestServer server([](Server::ServerConfig& c, Server::GameRules&) {
        c.idleTimeoutMs = 300;
        c.requestTimeoutMs = 300;
    });
    RawConnection idle("127.0.0.1", server.Port()), slow("127.0.0.1", server.Port()),
        kept("127.0.0.1", server.Port());
    ASSERT_TRUE(slow.Send("GET / HTTP/1.1\r\nHost: x\r\n"));
    ASSERT_TRUE(kept.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    auto start = Clock::now();
    bool idleClosed = false, slowClosed = false, keptClosed = false;
    std::thread dripper([&] {
        // One header line every 100 ms: each line alone is in time, the whole head is not.
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!slow.Send("X-Drip: " + std::to_string(i) + "\r\n")) break;
        }
    });
    idle.ReadAll(std::chrono::seconds(20), &idleClosed);
    std::string slowGot = slow.ReadAll(std::chrono::seconds(20), &slowClosed);
    std::string keptGot = kept.ReadAll(std::chrono::seconds(20), &keptClosed);
    dripper.join();
    EXPECT_TRUE(idleClosed);
    EXPECT_TRUE(slowClosed);
    EXPECT_TRUE(slowGot.empty()) << slowGot;
    EXPECT_TRUE(keptClosed);
    EXPECT_EQ(keptGot.rfind("HTTP/1.1 200", 0), 0u) << keptGot;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    EXPECT_GE(server.Api().Counters().timedOut, 3u);
}

TEST(HttpLayerTest, EachClientAddressHasItsOwnCap) {
    TestServer server([](Server::ServerConfig& c, Server::GameRules&) { c.connectionsPerAddress = 4; });
    std::vector<std::unique_ptr<RawConnection>> mine;
    for (int i = 0; i < 4; ++i)
        mine.push_back(std::make_unique<RawConnection>("127.0.0.30", server.Port()));
    // The fifth of that address is refused with the envelope; another address is not affected.
    for (int tries = 0; tries < 50 && server.Api().Counters().open < 4; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    RawConnection fifth("127.0.0.30", server.Port());
    bool closed = false;
    std::string refused = fifth.ReadAll(std::chrono::seconds(10), &closed);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
    EXPECT_NE(refused.find("{\"message\":"), std::string::npos) << refused;
    EXPECT_TRUE(closed);
    EXPECT_EQ(server.Get("/").status, 200);
    // A connection that ends makes room again.
    mine.pop_back();
    for (int tries = 0; tries < 100 && server.Api().Counters().open > 4; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    RawConnection again("127.0.0.30", server.Port());
    ASSERT_TRUE(again.Send("GET /time HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(again.ReadAll(std::chrono::seconds(10)).rfind("HTTP/1.1 200", 0), 0u);
}

TEST(HttpLayerTest, RequestsTheTransportRefusesStillGetTheEnvelope) {
    TestServer server;
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    } cases[] = {
        {"garbage", "HELLO THERE\r\n\r\n", "HTTP/1.1 400"},
        {"a head larger than allowed",
         "GET / HTTP/1.1\r\nX-Big: " + std::string(100 * 1024, 'x') + "\r\n\r\n", "HTTP/1.1 400"},
        {"a body larger than allowed",
         "POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n{", "HTTP/1.1 400"},
        {"a body announced with 100-continue",
         "POST /login HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 2\r\nConnection: "
         "close\r\n\r\n[]",
         "HTTP/1.1 100"},
    };
    for (const Case& c : cases) {
        RawConnection conn("127.0.0.1", server.Port());
        ASSERT_TRUE(conn.Send(c.request)) << c.what;
        std::string got = conn.ReadAll(std::chrono::seconds(10));
        EXPECT_EQ(got.rfind(c.status, 0), 0u) << c.what << ": " << got.substr(0, 200);
        EXPECT_NE(got.find("{\"message\":"), std::string::npos) << c.what << ": " << got.substr(0, 200);
    }
}

} // namespace
} // namespace Tallowmere::Testing
