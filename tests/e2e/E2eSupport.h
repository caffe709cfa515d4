#pragma once
// Pieces of the end-to-end tests, which run the shipped programs as they are run (support/Process.h):
// - Sandbox: the real tallowmere-server and tallowmere-relay on free ports of 127.0.0.1, each awaited
//   through its "listening on HOST:PORT" line, with accounts made and signed in through the server's API;
//   either can be killed mid-test, and the server started again on its port with its data;
// - scripted headless clients (tallowmere --headless --script FILE) against the sandbox, and the
//   scripts' common steps.
#include "support/Process.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace Tallowmere::Testing {

struct Account {
    std::string email, password;
    std::string userId, token;
};

// What a sandbox's server runs with, beyond its defaults.
struct SandboxOptions {
    std::filesystem::path master;        // the master documents; the repository's data/master when empty
    std::vector<std::string> serverArgs; // further options of tallowmere-server
};

class Sandbox {
public:
    static constexpr const char* kAppId = "tallowmere-e2e";
    explicit Sandbox(SandboxOptions options = {});
    ~Sandbox();
    bool Ready() const { return serverPort_ > 0 && relayPort_ > 0; }
    std::string ApiUrl() const { return "http://127.0.0.1:" + std::to_string(serverPort_); }
    std::string RelayAddress() const { return "127.0.0.1:" + std::to_string(relayPort_); }
    int RelayPort() const { return relayPort_; }
    const std::filesystem::path& DataDir() const { return dir_.Path(); }
    std::filesystem::path Database() const { return dir_ / "server" / "tallowmere.sqlite3"; }

    // Registers and signs in a new account (fails the test when the server refuses).
    Account NewAccount(const std::string& email, const std::string& password = "correct-horse-7");
    // An authenticated request to the API server: the status and the body (status 0 when no answer).
    std::pair<int, std::string> Call(const std::string& method, const std::string& path, const Account& who,
                                     const std::string& body = "");
    // Rows of a query on the server's database, opened read-only; each row's columns as text.
    std::vector<std::vector<std::string>> Query(const std::string& sql) const;
    // The rows once the query gives at least `count` of them (empty after `seconds`).
    std::vector<std::vector<std::string>> WaitForRows(const std::string& sql, size_t count,
                                                      double seconds) const;

    Process* Server() { return server_.get(); }
    Process* Relay() { return relay_.get(); }

    // Ends the server or the relay at once (SIGKILL), as a crash or a lost host would.
    void KillServer();
    void KillRelay();
    // Starts the server again on the port and with the data it had; false when it does not listen.
    bool RestartServer();

    // A headless client in its own data folder DataDir()/name, running `script` against the sandbox with
    // `args` added (such as {"--start", "free"}, or {"--relay", ADDRESS} for another relay than the
    // sandbox's); its files (dumps) are written in that folder.
    std::unique_ptr<Process> StartClient(const std::string& name, const nlohmann::json& script,
                                         const std::vector<std::string>& args = {});
    std::filesystem::path ClientDir(const std::string& name) const { return dir_ / name; }

private:
    void StartServer(int port);

    SandboxOptions options_;
    TempDir dir_;
    std::unique_ptr<Process> server_, relay_;
    int serverPort_ = 0, relayPort_ = 0;
};

// Steps of a client script: the start screen's mail sign-in, up to the root screen.
nlohmann::json SignInSteps(const Account& account);
// Whether the file exists within `seconds` (a client writes it with a "dump" step).
bool WaitForFile(const std::filesystem::path& file, double seconds);

} // namespace Tallowmere::Testing
