#pragma once
// Shared pieces of the test suites:
// - TempDir: a folder removed at the end of the test;
// - HeadlessTest: a fixture with a headless App (fixed clock, its own data folder) that fails the test on
//   any error line in the log that the test did not announce with ExpectError;
// - TestHttpServer: a real HTTP server on 127.0.0.1 inside the test process.
#include "net/Log.h"
#include "platform/App.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Tallowmere::Testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The folders of the build and the sources.
std::filesystem::path SourceDir();
// The text of a sample master document of data/master (empty when it cannot be read).
std::string ReadMaster(const std::string& name);
std::filesystem::path BinaryDir();

class HeadlessTest : public ::testing::Test {
protected:
    HeadlessTest();
    ~HeadlessTest() override;
    void TearDown() override;

    Platform::App& App() { return *app_; }
    // Steps frames of the fixed dt.
    void Frames(int n, double dt = 1.0 / 60) { app_->RunFrames(n, dt); }
    // The time-out is wall time and generous: a loaded two-core machine under the sanitizer is slow.
    bool RunUntil(const std::function<bool()>& pred, double timeoutSeconds = 30) {
        return app_->RunUntil(pred, timeoutSeconds);
    }
    // Announces an error line containing `part` that the test expects (checked at the end).
    void ExpectError(std::string_view part) { expectedErrors_.emplace_back(part); }
    void ExpectWarning(std::string_view part) { expectedWarnings_.emplace_back(part); }
    Platform::Log::Capture& LogLines() { return log_; }
    // Makes a fresh App (for tests of start-up across runs); the data folder stays.
    void RestartApp(Platform::AppConfig config = {});
    Platform::AppConfig BaseConfig() const;

    TempDir data_;
    Platform::Log::Capture log_;

private:
    std::unique_ptr<Platform::App> app_;
    std::vector<std::string> expectedErrors_, expectedWarnings_;
};

class TestHttpServer {
public:
    TestHttpServer();
    ~TestHttpServer();
    httplib::Server& Server() { return server_; }
    // Starts listening on a free port of 127.0.0.1 (call after registering handlers).
    void Start();
    // Starts as a stand-in for the game's API that takes what battle screens send (matching, battle
    // begin and end reports: "{}"; player records: no icon), for tests that run screens without accounts.
    void StartAsBattleApi();
    int Port() const { return port_; }
    std::string Url(const std::string& path = "") const;
    // Requests seen so far, in order.
    struct Seen {
        std::string method, path, body;
        httplib::Headers headers;
    };
    std::vector<Seen> Requests();

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

// A server on a free port of 127.0.0.1 that accepts every connection, reads what comes and never answers:
// the stand-in for a server that hangs.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int Port() const { return port_; }
    std::string Url(const std::string& path = "") const;
    // Connections accepted so far.
    int Accepted() const { return accepted_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// The first node of that name in an automation dump (depth first), or null.
const nlohmann::json* FindInDump(const nlohmann::json& node, const std::string& name);

} // namespace Tallowmere::Testing
