#pragma once
// Pieces of the end-to-end tests, which run the shipped programs as they are run:
// - Program: a child process whose stdout and stderr are collected by a reader thread (so a chatty
//   child never blocks on a full pipe); waits are bounded by hard limits of real time;
// - Sandbox: the real tallowmere-server and tallowmere-relay on free ports of 127.0.0.1, each awaited
//   through its "listening on HOST:PORT" line, with accounts made and signed in through the server's API.
#include "support/TestSupport.h"

#include <filesystem>
#include <mutex>
#include <optional>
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

struct Account {
    std::string email, password;
    std::string userId, token;
};

class Sandbox {
public:
    static constexpr const char* kAppId = "tallowmere-e2e";
    Sandbox();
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

    Program* Server() { return server_.get(); }
    Program* Relay() { return relay_.get(); }

private:
    TempDir dir_;
    std::unique_ptr<Program> server_, relay_;
    int serverPort_ = 0, relayPort_ = 0;
};

} // namespace Tallowmere::Testing
