/*
 * Runs a group of bot processes, starting each as this same executable in worker mode, and turns
 * their line-based JSON output into one stream of battles and one of messages. A single loop reads
 * the pipes, collects ended processes and reacts to interrupts and time limits until every worker
 * has exited and both its pipes are closed. Only then are the workers judged and battles reported
 * by one side counted as errors. The error count gathered along the way decides the exit code.
 */
#include "BotCoordinator.h"

#include "BotReport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <ostream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace Tallowmere::Bots {

namespace {

// The handler only counts, and the loop in Run compares the count with what it has already
// handled. A volatile sig_atomic_t is the type a signal handler may write for normal code to read.
volatile std::sig_atomic_t g_interrupted = 0;
extern "C" void OnInterrupt(int) {
    g_interrupted = g_interrupted + 1;
}

using SteadyClock = std::chrono::steady_clock;

// The steady clock keeps the time limits unaffected when the system time is changed.
double Since(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// A pid of -1 means the process was never started, and a descriptor of -1 that there is no open
// pipe. Exit and end of output are tracked apart, because lines can remain in a pipe after the
// process is gone.
struct Worker {
    std::string name;
    pid_t pid = -1;
    int out = -1, err = -1;
    std::string outBuffer, errBuffer;
    bool exited = false;
    int status = 0;
    bool done = false;    // its last line came
    bool stopped = false; // it had to be stopped
};

// If the link cannot be read, the bare name is used, which execv looks up in the current directory
// and not along PATH.
std::filesystem::path SelfPath() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("tallowmere-bots") : self;
}

// Starts the worker with its standard output and error on pipes; false (and why) when it cannot start.
bool Spawn(Worker& w, const std::vector<std::string>& args, std::string& why) {
    int out[2], err[2];
    // Close-on-exec drops the original pipe ends in the new program. The copies made by dup2 do
    // not inherit the flag, so they stay open as its output and error.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        why = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // The array is built before the fork, leaving the child only system calls to make. It points
    // into the strings of args, which must stay alive until execv.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        why = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execv(argv[0], argv.data());
        // Reached only when execv fails. By then the parent has been told the start succeeded, so
        // the failure shows up later in Judge as status 127. Using _exit avoids flushing the
        // parent's copied buffers a second time.
        _exit(127);
    }
    // The parent must give up its write ends, or reads would never report the end of output and
    // Run would wait forever.
    close(out[1]);
    close(err[1]);
    w.pid = pid;
    w.out = out[0];
    w.err = err[0];
    fcntl(w.out, F_SETFL, O_NONBLOCK);
    fcntl(w.err, F_SETFL, O_NONBLOCK);
    return true;
}

// Keeps its own copy of the options, since it may fill in the data folder, but only refers to the
// streams, which must outlive it.
class Coordinator {
public:
    Coordinator(const CoordinatorOptions& o, std::ostream& out, std::ostream& err)
        : o_(o), out_(out), err_(err) {}

    int Run() {
        const auto start = SteadyClock::now();
        if (!PrepareData()) return 1;
        for (int i = 1; i <= o_.count; ++i)
            StartWorker(i);
        // With 60 seconds and a grace of 15, workers still running after 75 get SIGTERM, and those
        // left after 85 get SIGKILL.
        const double hardEnd = o_.seconds + o_.grace;
        double termSentAt = -1;
        int interruptsSeen = 0;
        while (std::any_of(workers_.begin(), workers_.end(),
                           [](const Worker& w) { return !w.exited || w.out >= 0 || w.err >= 0; })) {
            Pump(200);
            Reap();
            const double t = Since(start);
            if (g_interrupted > interruptsSeen) {
                // The first interrupt lets the running battles end; the next one stops at once.
                interruptsSeen = g_interrupted;
                // After a first interrupt workers are not marked as stopped, so ending early is no
                // error. Two interrupts within one pass count as the second and go straight to
                // SIGKILL.
                SignalAll(interruptsSeen == 1 ? SIGTERM : SIGKILL, interruptsSeen > 1);
            }
            if (t > hardEnd && termSentAt < 0) {
                termSentAt = t;
                SignalAll(SIGTERM, true);
            }
            if (termSentAt >= 0 && t > termSentAt + 10) SignalAll(SIGKILL, true);
        }
        for (Worker& w : workers_)
            Judge(w);
        for (const BattleHalf& half : pairing_.Unpaired())
            Error(half.bot, "room " + std::to_string(half.room) + " against " + half.opponent +
                                " was reported by this side only");
        err_ << "tallowmere-bots: " << o_.count << " bots, " << pairing_.Battles() << " battles, " << errors_
             << " errors, " << warnings_ << " warnings in " << static_cast<int>(Since(start)) << " s\n";
        // Only a temporary folder made by this run is removed, never one the caller named. A
        // failed removal is ignored.
        if (ownData_) {
            std::error_code ec;
            std::filesystem::remove_all(o_.data, ec);
        }
        return errors_ == 0 ? 0 : 1;
    }

private:
    bool PrepareData() {
        if (o_.data.empty()) {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "tallowmere-bots-XXXXXX").string();
            // mkdtemp replaces the X characters in place, so the string then holds the real folder
            // name.
            if (!mkdtemp(pattern.data())) {
                err_ << "tallowmere-bots: no temporary folder: " << std::strerror(errno) << "\n";
                return false;
            }
            o_.data = pattern;
            ownData_ = true;
        }
        std::error_code ec;
        std::filesystem::create_directories(o_.data, ec);
        if (ec) {
            err_ << "tallowmere-bots: cannot make " << o_.data << ": " << ec.message() << "\n";
            return false;
        }
        return true;
    }

    void StartWorker(int i) {
        Worker w;
        w.name = "bot-" + std::to_string(i);
        // Each bot gets its own data folder and its own repeatable seed: with a base of 100, bot 3
        // uses 103.
        const std::vector<std::string> args = {SelfPath().string(),
                                               "--worker",
                                               "--name",
                                               w.name,
                                               "--mode",
                                               o_.mode,
                                               "--seconds",
                                               std::to_string(o_.seconds),
                                               "--api",
                                               o_.api,
                                               "--relay",
                                               o_.relay,
                                               "--app-id",
                                               o_.appId,
                                               "--data",
                                               (o_.data / w.name).string(),
                                               "--seed",
                                               std::to_string(o_.seed + static_cast<uint64_t>(i)),
                                               "--fps",
                                               std::to_string(o_.fps)};
        std::string why;
        if (!Spawn(w, args, why)) {
            Error(w.name, "cannot start: " + why);
            // A worker that failed to start is still listed, but as exited and without pipes, so
            // the loop does not wait for it. Judge skips it because its pid is -1, which keeps the
            // error from being reported twice.
            w.exited = true;
        }
        workers_.push_back(std::move(w));
    }

    // Waits for output, reads at most one chunk from each ready pipe and passes on the complete
    // lines. An unfinished line stays in that pipe's buffer for a later call.
    void Pump(int timeoutMs) {
        std::vector<pollfd> fds;
        std::vector<std::pair<size_t, bool>> owners; // worker, is stdout
        for (size_t i = 0; i < workers_.size(); ++i) {
            if (workers_[i].out >= 0) {
                fds.push_back({workers_[i].out, POLLIN, 0});
                owners.emplace_back(i, true);
            }
            if (workers_[i].err >= 0) {
                fds.push_back({workers_[i].err, POLLIN, 0});
                owners.emplace_back(i, false);
            }
        }
        if (fds.empty()) {
            // With all pipes closed but a process still running there is nothing to poll, and
            // without this pause the loop would spin.
            usleep(static_cast<useconds_t>(timeoutMs) * 1000);
            return;
        }
        // Covers both a timeout and a poll cut short by a signal, so Run gets to look at the
        // interrupt count at once.
        if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker& w = workers_[owners[k].first];
            const bool isOut = owners[k].second;
            // A reference into the worker, so setting it to -1 below takes the pipe out of the
            // next poll and lets Run finish.
            int& fd = isOut ? w.out : w.err;
            std::string& buffer = isOut ? w.outBuffer : w.errBuffer;
            char chunk[8192];
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n > 0) {
                buffer.append(chunk, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                close(fd);
                fd = -1;
                // Text left without a line end is completed here, so that the loop below still
                // handles it.
                if (!buffer.empty()) buffer.push_back('\n');
            }
            for (size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
                const std::string line = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                if (line.empty()) continue;
                isOut ? OnLine(w, line) : Error(w.name, "wrote on its standard error: " + line);
            }
        }
    }

    void OnLine(Worker& w, const std::string& text) {
        // Parsing without exceptions yields a value that is not an object for broken text. Its
        // type is then empty and it ends in the last branch as an error.
        const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
        const std::string type = line.is_object() ? line.value("type", "") : "";
        if (type == "battle") {
            std::string why;
            auto half = BattleHalfFrom(line, &why);
            if (!half) return Error(w.name, "a battle line that cannot be read (" + why + "): " + text);
            // One outcome can carry a problem, a finished battle, both or neither, so the two are
            // checked separately. Flushing after each battle lets a reader of the stream see it
            // immediately.
            BattlePairing::Outcome outcome = pairing_.Add(*half);
            if (!outcome.problem.empty()) Error(w.name, outcome.problem);
            if (outcome.battle) out_ << outcome.battle->dump() << std::endl;
        } else if (type == "log") {
            const std::string level = line.value("level", "");
            if (level == "error") return Error(w.name, "error line: " + line.value("text", ""));
            ++warnings_;
            err_ << w.name << ": warning: " << line.value("text", "") << "\n";
        } else if (type == "error") {
            Error(w.name, line.value("text", ""));
        } else if (type == "note") {
            err_ << w.name << ": " << line.value("text", "") << "\n";
        } else if (type == "done") {
            w.done = true;
        } else if (type != "ready") {
            Error(w.name, "a line that is not a bot's: " + text);
        }
    }

    // Does not block. Marking the worker as exited also keeps SignalAll from signalling a pid that
    // the system may have given to another process.
    void Reap() {
        for (Worker& w : workers_) {
            if (w.exited || w.pid <= 0) continue;
            int status = 0;
            if (waitpid(w.pid, &status, WNOHANG) == w.pid) {
                w.exited = true;
                w.status = status;
            }
        }
    }

    void SignalAll(int sig, bool stopping) {
        for (Worker& w : workers_)
            if (!w.exited && w.pid > 0) {
                kill(w.pid, sig);
                w.stopped = w.stopped || stopping;
            }
    }

    // Status 1 is accepted like 0, provided the last line came. A worker that was stopped and then
    // died from the signal yields two errors.
    void Judge(const Worker& w) {
        if (w.pid <= 0) return;
        if (w.stopped) Error(w.name, "did not end in time and was stopped");
        if (WIFSIGNALED(w.status))
            Error(w.name, std::string("ended by signal ") + strsignal(WTERMSIG(w.status)));
        else if (WIFEXITED(w.status) && WEXITSTATUS(w.status) != 0 && WEXITSTATUS(w.status) != 1)
            Error(w.name, "ended with status " + std::to_string(WEXITSTATUS(w.status)));
        else if (!w.done)
            Error(w.name, "ended without its last line");
    }

    void Error(const std::string& bot, const std::string& text) {
        ++errors_;
        err_ << bot << ": error: " << text << "\n";
    }

    CoordinatorOptions o_;
    std::ostream& out_;
    std::ostream& err_;
    bool ownData_ = false;
    std::vector<Worker> workers_;
    BattlePairing pairing_;
    int errors_ = 0;
    int warnings_ = 0;
};

} // namespace

int RunCoordinator(const CoordinatorOptions& options, std::ostream& out, std::ostream& err) {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Writing to a reader that has gone then fails with an error instead of ending the coordinator
    // while workers are running. Ignored signals stay ignored across exec, so the workers inherit
    // this.
    std::signal(SIGPIPE, SIG_IGN);
    return Coordinator(options, out, err).Run();
}

} // namespace Tallowmere::Bots
