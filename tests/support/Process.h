#pragma once
// The one way a test runs a program: a child process whose stdout and stderr a reader thread collects
// (so a chatty child never blocks on a full pipe), every wait bounded in real time, and the child killed
// when its handle goes.
//
//   Process server(TM_SERVER_BINARY, {"--port", "0"});
//   int port = server.WaitListening();              // its "listening on 127.0.0.1:PORT" line
//   server.Signal(SIGTERM);
//   EXPECT_EQ(server.WaitExit(20), 0);
//
//   ProcessResult r = RunProcess(binary, {"--script", file}, 60);   // to its end, stopped on overrun
//
// Exit statuses are the program's exit code, 128 + the signal that ended it, or -1 while it still runs
// (a wait that ran out) or when it could not start.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace Tallowmere::Testing {

struct ProcessOptions {
    std::filesystem::path workDir;             // where it runs; the test's own folder when empty
    std::vector<std::string> environment;      // "NAME=value" entries, replacing those of the same name
    std::vector<std::string> unsetEnvironment; // names left out of its environment
    std::filesystem::path stderrFile;          // its stderr goes to this file instead of being collected
};

class Process {
public:
    // A binary without a slash is looked up in PATH. File descriptors of the test that are not marked
    // close-on-exec are inherited (Xvfb's -displayfd relies on it).
    Process(const std::filesystem::path& binary, const std::vector<std::string>& args,
            const ProcessOptions& options = {});
    ~Process(); // kills the child if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Why it did not start.
    const std::string& StartError() const { return startError_; }
    // The first line of stdout, waiting at most `seconds`; empty when none came.
    std::string FirstLine(double seconds = 10);
    // The port of the first "listening on 127.0.0.1:PORT" line, waiting at most `seconds`; 0 when none
    // came or the program ended first.
    int WaitListening(double seconds = 20);
    // Waits at most `seconds` for the exit, and then for the last of its output.
    int WaitExit(double seconds);
    // SIGTERM, and SIGKILL when it has not ended after graceSeconds; its exit status.
    int Stop(double graceSeconds = 20);
    void Signal(int sig);
    std::string Stdout() const;
    std::string Stderr() const;

private:
    void ReadLoop(int outFd, int errFd);
    // Waits until pred (called under the lock) holds or the deadline passes.
    template <class Pred>
    bool WaitOutput(std::chrono::steady_clock::time_point deadline, Pred pred);

    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::string startError_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string stdout_, stderr_;
    bool readerDone_ = false;
    bool stopReader_ = false;
    std::thread reader_;
};

struct ProcessResult {
    int exitCode = -1;
    bool timedOut = false; // it overran and was stopped (SIGTERM, then SIGKILL 5 s later)
    std::string out, err;
};
// Runs the program to its end, at most timeoutSeconds.
ProcessResult RunProcess(const std::filesystem::path& binary, const std::vector<std::string>& args,
                         double timeoutSeconds, const ProcessOptions& options = {});

} // namespace Tallowmere::Testing
