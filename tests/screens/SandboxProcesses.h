#pragma once
// The real programs for the screen flows: the sandbox server started on free ports of 127.0.0.1 with a
// data folder of its own (ready when it prints its "listening on" line, with a hard time-out), and the
// client run headless with an automation script to its end.
#include "support/TestSupport.h"

#include <filesystem>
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
    int pid_ = -1;
    int port_ = 0;
    std::string failure_;
};

struct ClientRun {
    int exitCode = -1;
    bool timedOut = false;
    std::string out, err;
};

// The headless client running an automation script in workDir (where its dumps land) against server
// with its data in dataDir; extra options follow the usual ones. Start it, act on the server meanwhile
// (a script can dump a file when it reaches a step, then wait), then Wait for its end.
class ClientProcess {
public:
    ClientProcess(const SandboxServer& server, const std::filesystem::path& dataDir,
                  const std::filesystem::path& script, const std::filesystem::path& workDir,
                  const std::vector<std::string>& extra = {});
    ~ClientProcess(); // kills a client still running
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;
    // Collects its output until it exits or timeoutSeconds (wall clock) have passed (then it is killed).
    ClientRun Wait(double timeoutSeconds = 120);

private:
    int pid_ = -1, outFd_ = -1, errFd_ = -1;
    ClientRun run_;
};

// Runs the client to its end (ClientProcess, then Wait).
ClientRun RunClientScript(const SandboxServer& server, const std::filesystem::path& dataDir,
                          const std::filesystem::path& script, const std::filesystem::path& workDir,
                          double timeoutSeconds = 120, const std::vector<std::string>& extra = {});
// Waits (wall clock, bounded) until a file exists, as a script's dump step makes it.
bool WaitForFile(const std::filesystem::path& file, double timeoutSeconds = 60);

// The automation scripts of these flows.
std::filesystem::path ScriptFile(const std::string& name);

} // namespace Tallowmere::Testing
