#pragma once
// A program of the build run as a child process, as it is run for real: its stdout and stderr are
// collected by a reader thread (so a chatty child never blocks on a full pipe); waits are bounded by hard
// limits of real time.
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace Tallowmere::Testing {

class Program {
public:
    Program(const std::filesystem::path& binary, const std::vector<std::string>& args);
    ~Program(); // kills the child if it still runs
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return pid_ > 0; }
    // The port of the first "listening on 127.0.0.1:PORT" line, waiting at most `seconds`; 0 if none.
    int WaitListening(double seconds = 20);
    // Waits for the exit (at most `seconds`); the exit status, 128 + signal, or -1 on time-out.
    int WaitExit(double seconds);
    void Signal(int sig);
    pid_t Pid() const { return pid_; }
    // The most memory the child has had resident so far (VmHWM), in KiB; 0 when it cannot be read.
    long PeakResidentKb() const;
    std::string Stdout() const;
    std::string Stderr() const;

private:
    void ReadLoop(int outFd, int errFd);
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
    mutable std::mutex mutex_;
    std::string stdout_, stderr_;
    std::thread reader_;
};

} // namespace Tallowmere::Testing
