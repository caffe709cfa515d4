/*
 * Gives the suites their folders, a headless App under a fixed clock, and local servers.
 * HeadlessTest sets the clock before it makes the App, and TearDown destroys the App before it
 * compares the captured log with what the test announced, so lines logged during shutdown count
 * too. Both servers run on a thread of their own that their destructor stops and joins; a test
 * reaches them through Url(), which holds the port the system chose.
 */
#include "support/TestSupport.h"

#include "platform/Clock.h"
#include "platform/Templates.h"
#include "platform/Text.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace Tallowmere::Testing {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        auto p = base / ("tallowmere-test-" + std::to_string(rd()));
        std::error_code ec;
        // create_directory returns false for a folder that already exists, so a name in use leads
        // to another number instead of a shared folder.
        if (std::filesystem::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ReadMaster(const std::string& name) {
    std::ifstream in(std::filesystem::path(TM_MASTER_DIR) / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::filesystem::path SourceDir() {
    return TM_SOURCE_DIR;
}
std::filesystem::path BinaryDir() {
    return TM_BINARY_DIR;
}

Platform::AppConfig HeadlessTest::BaseConfig() const {
    Platform::AppConfig config;
    config.dataDir = data_.Path();
    config.secretService = false;
    return config;
}

HeadlessTest::HeadlessTest() {
    using namespace std::chrono;
    // 2026-04-01 12:00:00 UTC, Japan time for local dates
    Platform::Clock::SetFixedUnixMillis(1775044800000LL);
    // Noon UTC is 21:00 on the same day here. The clock is set before the App is made, so its
    // start-up already runs under it.
    Platform::Clock::SetLocalOffsetSeconds(9 * 3600);
    app_ = std::make_unique<Platform::App>(BaseConfig());
}

HeadlessTest::~HeadlessTest() {
    app_.reset();
    Platform::Clock::UseSystem();
    Platform::Clock::SetLocalOffsetSeconds(std::nullopt);
}

void HeadlessTest::RestartApp(Platform::AppConfig config) {
    // The old App must be gone before the new one starts on the same data folder.
    app_.reset();
    // A config without a data folder is replaced whole, not filled in, so its other fields are
    // lost. To change one field, start from BaseConfig().
    if (config.dataDir.empty()) config = BaseConfig();
    app_ = std::make_unique<Platform::App>(config);
}

void HeadlessTest::TearDown() {
    // The App goes first: its behaviours may still write to the test's members while it shuts down.
    app_.reset();
    // The body-text scale is the process's, set from a player's preference: the next test starts at 1.
    Platform::SetBodyTextScale(1);
    // Works both ways: a record of this level must contain one of the announced texts, and every
    // announced text must turn up in some record. One announcement covers any number of matching
    // records.
    auto check = [&](Platform::Log::Level level, std::vector<std::string>& expected, const char* what) {
        for (auto& r : log_.Records()) {
            if (r.level != level) continue;
            auto it = std::find_if(expected.begin(), expected.end(),
                                   [&](const std::string& e) { return r.text.find(e) != std::string::npos; });
            if (it == expected.end()) {
                ADD_FAILURE() << "unexpected " << what << " in the log: " << r.text;
            }
        }
        for (auto& e : expected) {
            bool seen = std::any_of(log_.Records().begin(), log_.Records().end(), [&](auto& r) {
                return r.level == level && r.text.find(e) != std::string::npos;
            });
            if (!seen) ADD_FAILURE() << "expected " << what << " containing '" << e << "' was not logged";
        }
    };
    check(Platform::Log::Level::Error, expectedErrors_, "error");
    check(Platform::Log::Level::Warning, expectedWarnings_, "warning");
}

TestHttpServer::TestHttpServer() {
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_max_count(1000);
    // Recorded before routing, so a test that has its answer also sees the request.
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        // Handlers run on the server's threads while the test may call Requests(). Returning
        // Unhandled passes the request on to the registered handlers.
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back({req.method, req.path, req.body, req.headers});
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

TestHttpServer::~TestHttpServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

void TestHttpServer::Start() {
    // Binding comes first and on this thread, so port_ is known before Start returns and the
    // listening thread has a bound socket to serve.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Readiness signal with a hard limit of five seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TestHttpServer::StartAsBattleApi() {
    server_.Post(R"(/battles/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    server_.Get(R"(/users/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"icon_uri": ""})", "application/json");
    });
    Start();
}

std::string TestHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<TestHttpServer::Seen> TestHttpServer::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

SilentServer::SilentServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    // The calls run left to right and stop at the first that fails; port 0 asks the system for a
    // free port, which getsockname then reports.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ADD_FAILURE() << "the silent server cannot listen";
        return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
        std::vector<int> open;
        std::vector<pollfd> fds;
        while (!stop_) {
            // Rebuilt each round: slot 0 is the listener and the clients follow from slot 1. A
            // client accepted in this round is first read in the next.
            fds.assign(1, pollfd{listener_, POLLIN, 0});
            for (int fd : open)
                fds.push_back(pollfd{fd, POLLIN, 0});
            // The 50 ms limit lets the loop notice stop_ when nothing arrives.
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                int fd = ::accept(listener_, nullptr, nullptr);
                if (fd >= 0) {
                    open.push_back(fd);
                    ++accepted_;
                }
            }
            // What the client sends is read and dropped, so its request never waits on a full buffer.
            char sink[4096];
            for (size_t i = 1; i < fds.size(); ++i)
                if (fds[i].revents & POLLIN) (void)::recv(fds[i].fd, sink, sizeof(sink), 0);
        }
        for (int fd : open)
            ::close(fd);
    });
}

SilentServer::~SilentServer() {
    stop_ = true;
    // The thread still polls listener_, so it is joined before the descriptor is closed.
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

std::string SilentServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Looks at a node before its children, and at siblings in order, so a parent wins over a
// descendant of the same name. The result points into the dump and is valid only as long as that
// lives unchanged.
const nlohmann::json* FindInDump(const nlohmann::json& node, const std::string& name) {
    if (node.is_array()) {
        for (const nlohmann::json& n : node)
            if (const nlohmann::json* hit = FindInDump(n, name)) return hit;
        return nullptr;
    }
    if (!node.is_object()) return nullptr;
    if (node.value("name", "") == name) return &node;
    if (auto it = node.find("children"); it != node.end()) return FindInDump(*it, name);
    return nullptr;
}

} // namespace Tallowmere::Testing
