/*
 * Starts the server and the client as child processes, and sets up accounts on the server over
 * HTTP. The SandboxServer constructor launches the server and reads back the port it chose; the
 * address and certificate path go through ClientArgs into each client run, whether it blocks or
 * runs beside the test. Check Ready before using the address, since the port stays 0 until the
 * server listens. SandboxApi works on its own HTTP client: the tokens Player returns are what Win
 * and UserId take to say who is acting.
 */
#include "SandboxProcesses.h"

#include "platform/Storage.h"

#include <chrono>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace Tallowmere::Testing {

SandboxServer::SandboxServer(const std::filesystem::path& dataDir, const std::filesystem::path& masterDir,
                             std::vector<std::string> extra)
    : dataDir_(dataDir) {
    // The log file named below lies in this folder, so it has to exist before the process starts.
    // A folder that is already there is no error.
    std::filesystem::create_directories(dataDir);
    // Port 0 lets the system pick a free port, so servers of different tests don't collide;
    // WaitListening finds out the number.
    std::vector<std::string> args = {"--port",         "0",        "--tls-port",      "0", "--data",
                                     dataDir.string(), "--master", masterDir.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessOptions options;
    options.stderrFile = dataDir / "server.log";
    process_ = std::make_unique<Process>(TM_SERVER_BINARY, args, options);
    // A failed start does not throw: port_ stays 0, so Ready is false and Failure gives the
    // reason.
    if (!process_->Started()) {
        failure_ = process_->StartError();
        return;
    }
    // Ready when it prints its one line; a hard time-out otherwise.
    port_ = process_->WaitListening(30);
    if (port_ <= 0)
        failure_ = "the server did not start: " + process_->Stdout() + "\n" + Log().substr(0, 2000);
}

SandboxServer::~SandboxServer() {
    if (process_) process_->Stop(20);
}

std::string SandboxServer::Log() const {
    // Reads the file anew on each call, so a later call can return more while the server runs. A
    // log that cannot be read gives an empty string.
    return Platform::ReadFile(dataDir_ / "server.log").value_or("");
}

namespace {

// Shared by RunClientScript and ClientProcess so that both start the client alike. The server must
// be ready, or the address would carry port 0.
std::vector<std::string> ClientArgs(const SandboxServer& server, const std::filesystem::path& dataDir,
                                    const std::filesystem::path& script,
                                    const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--headless",
                                     "--data",
                                     dataDir.string(),
                                     "--api",
                                     server.Url(),
                                     "--ca-file",
                                     server.Certificate().string(),
                                     "--script",
                                     script.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

ProcessOptions ClientOptions(const std::filesystem::path& workDir) {
    ProcessOptions options;
    options.workDir = workDir;
    // Credentials go to the client's data folder, never to the desktop's secret service.
    options.unsetEnvironment = {"DBUS_SESSION_BUS_ADDRESS"};
    return options;
}

} // namespace

ClientRun RunClientScript(const SandboxServer& server, const std::filesystem::path& dataDir,
                          const std::filesystem::path& script, const std::filesystem::path& workDir,
                          double timeoutSeconds, const std::vector<std::string>& extra) {
    return RunProcess(TM_CLIENT_BINARY, ClientArgs(server, dataDir, script, extra), timeoutSeconds,
                      ClientOptions(workDir));
}

// Only starts the client. A failed start goes unnoticed here and is reported by Wait.
ClientProcess::ClientProcess(const SandboxServer& server, const std::filesystem::path& dataDir,
                             const std::filesystem::path& script, const std::filesystem::path& workDir,
                             const std::vector<std::string>& extra)
    : process_(std::make_unique<Process>(TM_CLIENT_BINARY, ClientArgs(server, dataDir, script, extra),
                                         ClientOptions(workDir))) {}

ClientRun ClientProcess::Wait(double timeoutSeconds) {
    ClientRun run;
    if (!process_->Started()) {
        run.err = process_->StartError();
        return run;
    }
    run.exitCode = process_->WaitExit(timeoutSeconds);
    // An exit code of -1 stands for a wait that ran out. The client is stopped before its output
    // is collected, and the code stays -1 beside timedOut.
    if (run.exitCode == -1) {
        run.timedOut = true;
        process_->Stop(5);
    }
    run.out = process_->Stdout();
    run.err = process_->Stderr();
    return run;
}

bool WaitForFile(const std::filesystem::path& file, double timeoutSeconds) {
    // A steady clock keeps the limit right when the system time is changed. Fractions count to the
    // millisecond: 0.5 becomes 500.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<int64_t>(timeoutSeconds * 1000));
    // With an error code, exists does not throw; a failed look counts as "not there yet" and the
    // loop goes on.
    std::error_code ec;
    while (!std::filesystem::exists(file, ec)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::filesystem::path ScriptFile(const std::string& name) {
    return SourceDir() / "tests" / "screens" / "scripts" / name;
}

std::string ExplainRun(const ClientRun& run, const SandboxServer& server) {
    return "stdout:\n" + run.out + "\nstderr:\n" + run.err.substr(0, 6000) + "\nserver log:\n" +
           server.Log().substr(0, 3000);
}

// Defined here so that the header needs no httplib.
struct SandboxApi::Client {
    explicit Client(const std::string& url) : http(url) {}
    httplib::Client http;
};

SandboxApi::SandboxApi(const std::string& url) : client_(std::make_unique<Client>(url)) {}
// Must stand after Client's definition, because unique_ptr needs the complete type to delete it.
SandboxApi::~SandboxApi() = default;

// Any method other than "PUT" is sent as a POST. Failures are recorded as test failures rather
// than thrown, so the caller carries on with whatever JSON came back.
nlohmann::json SandboxApi::Send(const std::string& method, const std::string& path,
                                const nlohmann::json& body, const std::string& token) {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    std::string text = body.is_null() ? "" : body.dump();
    auto r = method == "PUT" ? client_->http.Put(path, headers, text, "application/json")
                             : client_->http.Post(path, headers, text, "application/json");
    EXPECT_TRUE(r) << method << " " << path;
    // EXPECT_TRUE does not leave the function, so this return keeps the lines below from reading
    // an answer that never came.
    if (!r) return nlohmann::json();
    EXPECT_LT(r->status, 300) << method << " " << path << ": " << r->body;
    // With exceptions off, a body that is not JSON gives a discarded value, which is why Player
    // checks is_object.
    return nlohmann::json::parse(r->body, nullptr, false);
}

std::string SandboxApi::Player(const std::string& mail, const std::string& name) {
    Send("POST", "/register/game", {{"email", mail}, {"password", "candle-light"}});
    nlohmann::json login = Send("POST", "/login", {{"email", mail}, {"password", "candle-light"}});
    std::string token = login.is_object() ? login.value("access_token", "") : "";
    Send("PUT", "/users/me", {{"display_name", name}}, token);
    return token;
}

void SandboxApi::Win(const std::string& token, const std::string& rival, bool rivalReports) {
    // Both sides must name the same room. Counting up first makes the rooms "1", "2" and so on,
    // with no repeats within one SandboxApi.
    const std::string room = std::to_string(++rooms_);
    Send("POST", "/battles/matching/ranked", nullptr, token);
    Send("POST", "/battles/begin", {{"opponent_id", UserId(rival)}, {"room_id", room}}, token);
    Send("POST", "/battles/matching/ranked", nullptr, rival);
    Send("POST", "/battles/begin", {{"opponent_id", UserId(token)}, {"room_id", room}}, rival);
    // The winner reports first. The loser's turn, with victory 0, is skipped unless rivalReports
    // is set.
    for (const auto& [player, victory] : {std::pair{token, 1}, std::pair{rival, 0}})
        if (victory == 1 || rivalReports)
            Send("POST", "/battles/complete",
                 {{"valid", 1},
                  {"disconnected", 0},
                  {"victory", victory},
                  {"delay_time", 0.0},
                  {"fps_log", {{"max", 60}, {"min", 60}, {"average", 60}}},
                  {"logs", nlohmann::json::array()}},
                 player);
}

std::string SandboxApi::UserId(const std::string& token) {
    httplib::Headers headers{{"Authorization", "Bearer " + token}};
    auto r = client_->http.Get("/users/me", headers);
    if (!r) return "";
    auto j = nlohmann::json::parse(r->body, nullptr, false);
    // On an object without user_id, the non-const [] adds a null entry, so is_string is false and
    // the result is empty. Unlike Send, this records no test failure.
    return j.is_object() && j["user_id"].is_string() ? j["user_id"].get<std::string>() : "";
}

} // namespace Tallowmere::Testing
