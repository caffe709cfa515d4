#pragma once
// A headless client signed in to the real sandbox server (in this process, on a free port of 127.0.0.1,
// with a fresh data folder), and helpers that run one request family call to its handler.
#include "ServerFixture.h"
#include "shell/core/GameManager.h"
#include "support/TestSupport.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Tallowmere::Testing {

// What one call handed to its handlers.
template <class T>
struct Outcome {
    std::optional<T> value;
    std::vector<ResponseData> errors;
    int successes = 0;
    auto OnSuccess() {
        return [this](const T& v) {
            value = v;
            ++successes;
        };
    }
    auto OnError() {
        return [this](const ResponseData& r) { errors.push_back(r); };
    }
    bool Done() const { return successes + errors.size() > 0; }
};

struct Done {
    int successes = 0;
    std::vector<ResponseData> errors;
    auto OnSuccess() {
        return [this] { ++successes; };
    }
    auto OnError() {
        return [this](const ResponseData& r) { errors.push_back(r); };
    }
    bool Finished() const { return successes + errors.size() > 0; }
};

class SandboxClientTest : public HeadlessTest {
protected:
    void SetUp() override {
        GameManager::Settings() = ClientSettings{};
        GameManager::Settings().baseURI = server.Url();
        GameManager::Ensure();
    }
    void TearDown() override {
        GameManager::Settings() = ClientSettings{};
        HeadlessTest::TearDown();
    }
    // A new player signed in on this client; its token.
    std::string SignUp(const std::string& mail) {
        std::string token = server.SignUp(mail);
        App().Credentials().Set(GameManager::tokenName, token);
        return token;
    }
    template <class O>
    void Await(O& outcome) {
        ASSERT_TRUE(RunUntil([&] {
            if constexpr (requires { outcome.Finished(); })
                return outcome.Finished();
            else
                return outcome.Done();
        })) << "no handler ran";
        Frames(2); // a second handler would run here
    }

    TestServer server;
};

// A stand-in API on real HTTP that gives one canned answer to every request and records what came, for the
// answer forms a real server never sends and for what exactly a request sends.
class CannedAnswerTest : public HeadlessTest {
protected:
    void SetUp() override {
        // Handlers by method (not a pre-routing handler, which runs before the body has been read).
        auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            seen.push_back({req.method + " " + req.path, req.body, req.get_header_value("Authorization")});
            res.set_content(body, "application/json");
        };
        http.Server().Get(".*", answer);
        http.Server().Post(".*", answer);
        http.Server().Put(".*", answer);
        http.Server().Delete(".*", answer);
        http.Start();
        GameManager::Settings() = ClientSettings{};
        GameManager::Settings().baseURI = http.Url();
        App().Credentials().Set(GameManager::tokenName, "token");
    }
    void TearDown() override {
        GameManager::Settings() = ClientSettings{};
        HeadlessTest::TearDown();
    }
    void Serve(std::string b) {
        std::lock_guard lock(mutex);
        body = std::move(b);
    }
    struct Seen {
        std::string call, body, authorization;
    };
    std::vector<Seen> Requests() {
        std::lock_guard lock(mutex);
        return seen;
    }
    TestHttpServer http;
    std::mutex mutex;
    std::string body;
    std::vector<Seen> seen;
};

} // namespace Tallowmere::Testing
