/*
 * Runs a child program with its output captured, for callers that need to wait for a line, a port
 * or the exit. The constructor builds the pipes, arguments and environment, spawns the child and
 * starts a reader thread. That thread appends output to strings under a mutex and signals a
 * condition variable, on which the waiting methods test their predicates. Exit is found separately
 * by polling waitpid, and the status is kept once the child is reaped. RunProcess puts the steps
 * together for a program that runs to its end.
 */
#include "support/Process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Tallowmere::Testing {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Deadlines use the steady clock, so a change of the system time neither shortens nor stretches a
// wait.
SteadyClock::time_point After(double seconds) {
    return SteadyClock::now() +
           std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

// PATH=/bin gives PATH. An entry without an equals sign gives itself whole, since find then
// returns npos, which lets bare names in the unset list go through the same function.
std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// Starts from the parent's environment and drops inherited entries that the options set or unset,
// so an override does not appear twice. The options' own entries are appended unfiltered: a name
// both set and unset ends up set.
std::vector<std::string> EnvironmentFor(const ProcessOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        const std::string name = NameOf(entry);
        auto named = [&](const std::string& x) { return NameOf(x) == name; };
        if (std::any_of(options.environment.begin(), options.environment.end(), named) ||
            std::any_of(options.unsetEnvironment.begin(), options.unsetEnvironment.end(), named))
            continue;
        env.push_back(std::move(entry));
    }
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    return env;
}

// Builds the null-terminated array that spawn expects. The pointers lead into the given strings,
// so the vector must outlive the array and stay unchanged while it is in use.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts)
        out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// Follows the shell convention for signals: a child killed by SIGKILL, number 9, gives 137.
int StatusOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

Process::Process(const std::filesystem::path& binary, const std::vector<std::string>& args,
                 const ProcessOptions& options) {
    // Close-on-exec, so that no other child started meanwhile holds these pipes open.
    int out[2], err[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) {
        startError_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    const bool collectErr = options.stderrFile.empty();
    if (collectErr && pipe2(err, O_CLOEXEC) != 0) {
        startError_ = std::string("pipe: ") + std::strerror(errno);
        close(out[0]);
        close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto the standard descriptor yields a copy without the close-on-exec flag, so the child
    // keeps its output while the original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (collectErr)
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.stderrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!options.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());

    std::vector<std::string> argvTexts = {binary.string()};
    argvTexts.insert(argvTexts.end(), args.begin(), args.end());
    std::vector<char*> argv = Pointers(argvTexts);
    std::vector<std::string> envTexts = EnvironmentFor(options);
    std::vector<char*> envp = Pointers(envTexts);
    const std::string path = binary.string();
    // A bare name is looked up through PATH; a path containing a slash is used as given.
    const bool search = path.find('/') == std::string::npos;
    // The spawn functions return the error number instead of setting errno, so rc is what goes to
    // strerror below.
    int rc = search ? posix_spawnp(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data())
                    : posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends, or the reader would never see end of file after the
    // child exits.
    close(out[1]);
    if (collectErr) close(err[1]);
    if (rc != 0) {
        pid_ = -1;
        startError_ = "cannot start " + path + ": " + std::strerror(rc);
        close(out[0]);
        if (collectErr) close(err[0]);
        return;
    }
    reader_ = std::thread([this, o = out[0], e = err[0]] { ReadLoop(o, e); });
}

Process::~Process() {
    // An unreaped child is killed and then waited for, so that no zombie remains. The reader is
    // joined last because it uses this object's members.
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopReader_ = true; // a grandchild may still hold the pipes
    }
    if (reader_.joinable()) reader_.join();
}

void Process::ReadLoop(int outFd, int errFd) {
    // poll skips entries with a negative descriptor, so a missing stderr pipe, or one closed
    // below, can stay in the array.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = errFd >= 0 ? 2 : 1;
    char buf[8192];
    while (open > 0) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopReader_) break;
        }
        // The 100 ms limit brings the loop back to check stopReader_ even when no output arrives.
        if (poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            // Zero is end of file; other read errors also end the stream. After a hang-up, data
            // still in the pipe is read first, since the descriptor closes only here.
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            (i == 0 ? stdout_ : stderr_).append(buf, static_cast<size_t>(n));
            changed_.notify_all();
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    std::lock_guard<std::mutex> lock(mutex_);
    readerDone_ = true;
    changed_.notify_all();
}

// The predicate runs with mutex_ held, so it may read the output fields directly but must not call
// methods that lock, such as Stdout.
template <class Pred>
bool Process::WaitOutput(SteadyClock::time_point deadline, Pred pred) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return pred(); });
}

// Returns the line without its newline, or an empty string if no complete line came before the
// deadline or the end of output.
std::string Process::FirstLine(double seconds) {
    if (!Started()) return {};
    WaitOutput(After(seconds), [this] { return readerDone_ || stdout_.find('\n') != std::string::npos; });
    std::lock_guard<std::mutex> lock(mutex_);
    auto nl = stdout_.find('\n');
    return nl == std::string::npos ? std::string() : stdout_.substr(0, nl);
}

int Process::WaitListening(double seconds) {
    const std::string prefix = "listening on 127.0.0.1:";
    int port = 0;
    WaitOutput(After(seconds), [&] {
        size_t at = stdout_.find(prefix);
        // The newline is required because a read may split the number: 8080 could arrive as 80 and
        // then 80 again.
        size_t nl = at == std::string::npos ? std::string::npos : stdout_.find('\n', at);
        if (nl != std::string::npos) port = std::atoi(stdout_.c_str() + at + prefix.size());
        return port > 0 || readerDone_; // the output ends with the program
    });
    return port;
}

int Process::WaitExit(double seconds) {
    // A reaped child cannot be waited for twice, so later calls answer from the stored status.
    if (exited_) return status_;
    if (pid_ <= 0) return -1;
    const auto deadline = After(seconds);
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = StatusOf(status);
            break;
        }
        if (SteadyClock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // a process wait, not test timing
    }
    // The rest of its output is in the pipes by now; a grandchild holding them is not waited for long.
    WaitOutput(std::max(deadline, After(2)), [this] { return readerDone_; });
    return status_;
}

// Asks with SIGTERM first and resorts to SIGKILL only if the grace period passes without an exit.
int Process::Stop(double graceSeconds) {
    Signal(SIGTERM);
    int status = WaitExit(graceSeconds);
    if (status != -1 || pid_ <= 0) return status;
    Signal(SIGKILL);
    return WaitExit(10);
}

void Process::Signal(int sig) {
    // Once the child is reaped its pid may belong to another process, hence the check of exited_.
    if (pid_ > 0 && !exited_) kill(pid_, sig);
}

std::string Process::Stdout() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stdout_;
}

std::string Process::Stderr() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stderr_;
}

ProcessResult RunProcess(const std::filesystem::path& binary, const std::vector<std::string>& args,
                         double timeoutSeconds, const ProcessOptions& options) {
    ProcessResult result;
    Process process(binary, args, options);
    if (!process.Started()) {
        result.err = process.StartError();
        return result;
    }
    result.exitCode = process.WaitExit(timeoutSeconds);
    // After a timeout the exit code comes from stopping the child, for example 143 (128 + 15) if
    // SIGTERM ended it; timedOut tells this apart from an ordinary exit. Output gathered until
    // then is still returned.
    if (result.exitCode == -1) {
        result.timedOut = true;
        result.exitCode = process.Stop(5);
    }
    result.out = process.Stdout();
    result.err = process.Stderr();
    return result;
}

} // namespace Tallowmere::Testing
