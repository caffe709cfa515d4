#include "SandboxProcesses.h"

#include "platform/Storage.h"

namespace Tallowmere::Testing {

SandboxServer::SandboxServer(const std::filesystem::path& dataDir, const std::filesystem::path& masterDir,
                             std::vector<std::string> extra)
    : dataDir_(dataDir) {
    std::filesystem::create_directories(dataDir);
    std::vector<std::string> args = {"--port",         "0",        "--tls-port",      "0", "--data",
                                     dataDir.string(), "--master", masterDir.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessOptions options;
    options.stderrFile = dataDir / "server.log";
    process_ = std::make_unique<Process>(TM_SERVER_BINARY, args, options);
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
    return Platform::ReadFile(dataDir_ / "server.log").value_or("");
}

ClientRun RunClientScript(const SandboxServer& server, const std::filesystem::path& dataDir,
                          const std::filesystem::path& script, const std::filesystem::path& workDir,
                          double timeoutSeconds, const std::vector<std::string>& extra) {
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
    ProcessOptions options;
    options.workDir = workDir;
    // Credentials go to the client's data folder, never to the desktop's secret service.
    options.unsetEnvironment = {"DBUS_SESSION_BUS_ADDRESS"};
    return RunProcess(TM_CLIENT_BINARY, args, timeoutSeconds, options);
}

std::filesystem::path ScriptFile(const std::string& name) {
    return SourceDir() / "tests" / "screens" / "scripts" / name;
}

} // namespace Tallowmere::Testing
