#pragma once
// The real programs for the screen flows: the sandbox server started on free ports of 127.0.0.1 with a
// data folder of its own (ready when it prints its "listening on" line, with a hard time-out), and the
// client run headless with an automation script to its end; a small HTTP client that arranges players.
#include "support/Process.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace Tallowmere::Testing {

class SandboxServer {
public:
    // Starts the server on dataDir with the master documents of masterDir; extra options follow.
    SandboxServer(const std::filesystem::path& dataDir, const std::filesystem::path& masterDir,
                  std::vector<std::string> extra = {});
    ~SandboxServer(); // SIGTERM, then SIGKILL after a time-out
    SandboxServer(const SandboxServer&) = delete;
    SandboxServer& operator=(const SandboxServer&) = delete;

    bool Ready() const { return port_ > 0; }
    // Why it is not ready (the first lines of its log).
    const std::string& Failure() const { return failure_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The certificate of its HTTPS listener (player icons), for the client's --ca-file.
    std::filesystem::path Certificate() const { return dataDir_ / "server.crt"; }
    std::string Log() const;

private:
    std::filesystem::path dataDir_;
    std::unique_ptr<Process> process_;
    int port_ = 0;
    std::string failure_;
};

// A small client of a sandbox server for arranging players before a client runs against it.
class SandboxApi {
public:
    explicit SandboxApi(const std::string& url);
    ~SandboxApi();
    // POST (or PUT) with a JSON body, expecting success; the answer's JSON.
    nlohmann::json Send(const std::string& method, const std::string& path, const nlohmann::json& body,
                        const std::string& token = "");
    // A new player with that mail address (password "candle-light") and display name; its token.
    std::string Player(const std::string& mail, const std::string& name);
    // A ranked win over rival: both begin the battle (each paying a battle point) and the winner reports
    // it. Without rivalReports the rival leaves without a report (with the server's report grace at 0
    // the win is settled alone at once; the rival's battle stays begun); with it the rival reports its
    // loss, and is ranked.
    void Win(const std::string& token, const std::string& rival, bool rivalReports = false);
    std::string UserId(const std::string& token);

private:
    struct Client;
    std::unique_ptr<Client> client_;
    int rooms_ = 0;
};

using ClientRun = ProcessResult;

// Runs the headless client in workDir (where its dumps land) against server with its data in dataDir;
// extra options follow the usual ones.
ClientRun RunClientScript(const SandboxServer& server, const std::filesystem::path& dataDir,
                          const std::filesystem::path& script, const std::filesystem::path& workDir,
                          double timeoutSeconds = 120, const std::vector<std::string>& extra = {});

// The headless client running an automation script beside the test: act on the server meanwhile (a
// script can dump a file when it reaches a step, then wait), then Wait for its end.
class ClientProcess {
public:
    ClientProcess(const SandboxServer& server, const std::filesystem::path& dataDir,
                  const std::filesystem::path& script, const std::filesystem::path& workDir,
                  const std::vector<std::string>& extra = {});
    // Its end, at most timeoutSeconds (then it is stopped).
    ClientRun Wait(double timeoutSeconds = 120);

private:
    std::unique_ptr<Process> process_;
};

// Waits (wall clock, bounded) until a file exists, as a script's dump step makes it.
bool WaitForFile(const std::filesystem::path& file, double timeoutSeconds = 60);

// What a failed run printed, and the start of the server's log, for a test's failure message.
std::string ExplainRun(const ClientRun& run, const SandboxServer& server);

// The automation scripts of these flows.
std::filesystem::path ScriptFile(const std::string& name);

} // namespace Tallowmere::Testing
