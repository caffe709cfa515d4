/*
 * Runs real server processes for the tests and talks to them over HTTP and through their database
 * file. A child's output flows through two pipes into strings filled by a reader thread; the test
 * thread searches them for the port the child reports. The server has to be up before the relay
 * starts, because the relay is given the server's address. The output strings are shared between
 * the threads under a mutex, while the process id and exit state have no lock and belong to the
 * thread that uses the Program.
 */
#include "E2eSupport.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is passed on so that the child inherits the
// test's environment.
extern char** environ;

namespace Tallowmere::Testing {

namespace {
using SteadyClock = std::chrono::steady_clock;

// The cast is needed because a duration in double does not convert implicitly to the clock's
// integer ticks. The steady clock keeps deadlines unaffected by changes of the system time.
SteadyClock::time_point After(double seconds) {
    return SteadyClock::now() +
           std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}
} // namespace

// ---- Program ----

Program::Program(const std::filesystem::path& binary, const std::vector<std::string>& args) {
    int out[2], err[2];
    // A failed pipe leaves pid_ at -1 and no reader thread, so Started() is false and the
    // destructor has nothing to do.
    if (pipe(out) != 0) return;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the write ends become stdout (1) and stderr (2), and the read ends are closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::string path = binary.string();
    // argv needs writable char pointers, so the arguments are copied. The copy must stay unchanged
    // until the spawn, since argv points into its strings.
    std::vector<std::string> copy = args;
    std::vector<char*> argv = {path.data()};
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn returns an error number and leaves the pid unspecified on failure, so -1 is set
    // here for the other methods to test.
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends. Otherwise the pipes would never report their end,
    // ReadLoop would not return and the destructor would hang in join.
    close(out[1]);
    close(err[1]);
    reader_ = std::thread([this, o = out[0], e = err[0]] { ReadLoop(o, e); });
}

Program::~Program() {
    // A child already collected by WaitExit is left alone, because its pid may belong to another
    // process by now. The kill comes before the join, as the reader stops only when the pipes end.
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join(); // the pipes end with the child
}

void Program::ReadLoop(int outFd, int errFd) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buf[8192];
    while (open > 0) {
        if (poll(fds, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN, so that also leads to a read, which
            // then returns 0.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other pipe can be read on until it ends
                // too.
                fds[i].fd = -1;
                --open;
                continue;
            }
            // The lock covers only the append, so Stdout() and Stderr() never wait for a poll or a
            // read.
            std::lock_guard<std::mutex> lock(mutex_);
            (i == 0 ? stdout_ : stderr_).append(buf, static_cast<size_t>(n));
        }
    }
}

int Program::WaitListening(double seconds) {
    const std::string prefix = "listening on 127.0.0.1:";
    auto deadline = After(seconds);
    while (SteadyClock::now() < deadline) {
        std::string out = Stdout();
        size_t at = out.find(prefix);
        size_t nl = at == std::string::npos ? std::string::npos : out.find('\n', at);
        if (nl != std::string::npos) {
            std::string digits = out.substr(at + prefix.size(), nl - at - prefix.size());
            return std::atoi(digits.c_str());
        }
        // Also serves as the pause between searches, about 20 ms while the child runs.
        if (WaitExit(0.02) != -1) return 0; // it ended before it was ready
    }
    return 0;
}

int Program::WaitExit(double seconds) {
    // waitpid hands out an exit status only once, so it is kept for later calls.
    if (exited_) return status_;
    if (pid_ <= 0) return -1;
    auto deadline = After(seconds);
    do {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            // A normal exit gives 0 to 255 and a death by signal 128 plus its number, for example
            // 137 for SIGKILL (9). Neither can be mistaken for the -1 of a time-out.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // a process wait, not test timing
    } while (SteadyClock::now() < deadline);
    return -1;
}

void Program::Signal(int sig) {
    if (pid_ > 0 && !exited_) kill(pid_, sig);
}

std::string Program::Stdout() const {
    // Returns a copy made under the lock, because the reader thread may be appending.
    std::lock_guard<std::mutex> lock(mutex_);
    return stdout_;
}

std::string Program::Stderr() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stderr_;
}

// ---- Sandbox ----

Sandbox::Sandbox() {
    std::filesystem::create_directories(dir_ / "server");
    // Port 0 lets the system pick a free port, so parallel runs do not collide; WaitListening then
    // learns the real one.
    server_ = std::make_unique<Program>(BinaryDir() / "server" / "tallowmere-server",
                                        std::vector<std::string>{"--port", "0", "--tls-port", "-1", "--data",
                                                                 (dir_ / "server").string(), "--master",
                                                                 (SourceDir() / "data" / "master").string(),
                                                                 "--log-level", "warn"});
    serverPort_ = server_->WaitListening();
    if (serverPort_ == 0) {
        // A constructor cannot use the fatal ASSERT macros. The failure is recorded instead, and
        // relayPort_ stays 0, so Ready() is false.
        ADD_FAILURE() << "the sandbox server did not start:\n" << server_->Stderr();
        return;
    }
    relay_ = std::make_unique<Program>(BinaryDir() / "relay" / "tallowmere-relay",
                                       std::vector<std::string>{"--port", "0", "--app-id", kAppId, "--api",
                                                                ApiUrl(), "--log-level", "warn"});
    relayPort_ = relay_->WaitListening();
    if (relayPort_ == 0) ADD_FAILURE() << "the relay did not start:\n" << relay_->Stderr();
}

Sandbox::~Sandbox() {
    // The relay goes first, while the server it talks to is still up. Each gets 10 s to end after
    // SIGTERM; the pointer is null for a relay that was never started.
    for (Program* p : {relay_.get(), server_.get()}) {
        if (!p) continue;
        p->Signal(SIGTERM);
        if (p->WaitExit(10) == -1) p->Signal(SIGKILL);
    }
}

// Uses the same JSON body to register and to sign in. After a failure the account comes back
// incomplete: without user id and token if registering failed, without the token if signing in
// did.
Account Sandbox::NewAccount(const std::string& email, const std::string& password) {
    Account a{email, password, "", ""};
    httplib::Client http("127.0.0.1", serverPort_);
    http.set_connection_timeout(10);
    http.set_read_timeout(30);
    nlohmann::json body = {{"email", email}, {"password", password}};
    auto reg = http.Post("/register/game", body.dump(), "application/json");
    if (!reg || reg->status != 201) {
        ADD_FAILURE() << "registering " << email << " failed: " << (reg ? reg->body : "no answer");
        return a;
    }
    a.userId = nlohmann::json::parse(reg->body).value("user_id", "");
    auto login = http.Post("/login", body.dump(), "application/json");
    if (!login || login->status != 200) {
        ADD_FAILURE() << "signing in " << email << " failed: " << (login ? login->body : "no answer");
        return a;
    }
    a.token = nlohmann::json::parse(login->body).value("access_token", "");
    return a;
}

std::pair<int, std::string> Sandbox::Call(const std::string& method, const std::string& path,
                                          const Account& who, const std::string& body) {
    httplib::Client http("127.0.0.1", serverPort_);
    http.set_connection_timeout(10);
    http.set_read_timeout(30);
    httplib::Headers headers = {{"Authorization", "Bearer " + who.token}};
    // Any method other than GET and DELETE is sent as a POST, and only a POST carries the body.
    httplib::Result r = method == "GET"      ? http.Get(path, headers)
                        : method == "DELETE" ? http.Delete(path, headers)
                                             : http.Post(path, headers, body, "application/json");
    if (!r) return {0, ""};
    return {r->status, r->body};
}

std::vector<std::vector<std::string>> Sandbox::Query(const std::string& sql) const {
    std::vector<std::vector<std::string>> rows;
    SQLite::Database db(Database().string(), SQLite::OPEN_READONLY);
    // The server may be writing at the same time, so a locked database is retried for up to 10 s
    // before the query throws.
    db.setBusyTimeout(10000);
    SQLite::Statement q(db, sql);
    while (q.executeStep()) {
        std::vector<std::string> row;
        // Every value becomes text, so a count of 2 is "2". SQL NULL turns into "NULL" and looks
        // the same as that word stored as text.
        for (int i = 0; i < q.getColumnCount(); ++i)
            row.push_back(q.getColumn(i).isNull() ? "NULL" : q.getColumn(i).getString());
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace Tallowmere::Testing
