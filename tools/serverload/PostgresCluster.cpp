/*
 * Runs a throwaway PostgreSQL server for the load programs and hands out fresh databases on it.
 * Shared starts one cluster per process on first use: it clears old folders, creates a data folder
 * under /tmp with initdb, starts the server on a free loopback port and waits until it accepts
 * connections. NewDatabase then creates a database through an admin connection and returns its
 * address. The destructor stops the server before it removes the folder, which holds the data, the
 * log and the socket.
 */
#include "PostgresCluster.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <glob.h>
#include <grp.h>
#include <libpq-fe.h>
#include <mutex>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Tallowmere::Load {

namespace fs = std::filesystem;

namespace {

// The newest installed PostgreSQL's programs.
std::string FindBin() {
    glob_t g{};
    std::string best;
    if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            std::string path = g.gl_pathv[i];
            if (best.empty() || path > best) best = path;
        }
    ::globfree(&g);
    // Turns ".../bin/initdb" into its ".../bin" folder. An empty result means that no installation
    // was found, which Start reports.
    return best.empty() ? best : fs::path(best).parent_path().string();
}

// Binding to port 0 lets the kernel choose, and getsockname tells which port it was. The socket is
// closed before the server starts, so another program can take the port in between; Start tries
// again for that reason. Returns 0 on failure.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Runs a program as `uid`; with `wait` its exit status, otherwise its process id. The child dies with us.
int Spawn(const std::vector<std::string>& args, unsigned uid, unsigned gid, bool wait,
          const std::string& log) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // Groups go first, because after setuid the process no longer has the right to change
        // them. The death signal is set after this block, since Linux clears it when the user or
        // group changes.
        if (::geteuid() == 0) {
            ::setgroups(0, nullptr);
            if (::setgid(gid) != 0 || ::setuid(uid) != 0) _exit(126);
        }
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (!log.empty()) {
            FILE* f = std::fopen(log.c_str(), "a");
            if (f) {
                ::dup2(fileno(f), 1);
                ::dup2(fileno(f), 2);
            }
        }
        // The pointers refer to the strings in `args`, which live until execv replaces the
        // process. execv does not search PATH, so args[0] must be a full path, and the list must
        // end in a null pointer.
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        // Reached only when execv failed. _exit leaves out the exit handlers and buffered output
        // that the child copied from its parent.
        _exit(127);
    }
    if (!wait) return pid;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // -1 stands for a program ended by a signal, so any result but 0 is a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "tm" is the superuser that initdb creates in Start; with trust authentication it needs no
// password.
std::string AdminUrl(int port, const std::string& database) {
    return fmt::format("postgresql://tm@127.0.0.1:{}/{}", port, database);
}

// Folders of clusters whose process ended without removing them (killed, say): older than ten minutes
// and with no server running in them.
void RemoveStaleClusters() {
    std::error_code ec;
    auto cutoff = fs::file_time_type::clock::now() - std::chrono::minutes(10);
    for (const auto& entry : fs::directory_iterator("/tmp", ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("tm-postgres-", 0) != 0 || !entry.is_directory(ec)) continue;
        // The age limit spares a cluster another process is just setting up, whose server has not
        // written its pid file yet. A folder whose time cannot be read is left alone too.
        if (fs::last_write_time(entry.path(), ec) > cutoff || ec) continue;
        std::ifstream pidFile(entry.path() / "data" / "postmaster.pid");
        long pid = 0;
        if (pidFile >> pid && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0) continue; // still serving
        fs::remove_all(entry.path(), ec);
    }
}

} // namespace

PostgresCluster* PostgresCluster::Shared(std::string* why) {
    static std::mutex mutex;
    static std::unique_ptr<PostgresCluster> cluster;
    static std::string failure;
    static bool tried = false;
    // The lock is held for the whole start, so callers that arrive meanwhile wait and then get the
    // same cluster.
    std::lock_guard lock(mutex);
    if (!tried) {
        // Set before the attempt, so a failed start is not repeated: later callers get null and
        // the same reason at once. The static pointer keeps ownership, and callers must not delete
        // what they get.
        tried = true;
        RemoveStaleClusters();
        std::unique_ptr<PostgresCluster> c(new PostgresCluster());
        if (c->Start(failure)) cluster = std::move(c);
    }
    if (!cluster && why) *why = failure;
    return cluster.get();
}

bool PostgresCluster::Start(std::string& why) {
    bin_ = FindBin();
    if (bin_.empty()) {
        why = "PostgreSQL is not installed (./tm setup installs it)";
        return false;
    }
    if (::geteuid() == 0) {
        // PostgreSQL refuses root: the cluster belongs to the package's own user, or to nobody.
        const passwd* pw = ::getpwnam("postgres");
        if (!pw) pw = ::getpwnam("nobody");
        if (!pw) {
            why = "no unprivileged user to run PostgreSQL as";
            return false;
        }
        uid_ = pw->pw_uid;
        gid_ = pw->pw_gid;
    } else {
        uid_ = ::geteuid();
        gid_ = ::getegid();
    }
    // mkdtemp writes the final name into this array, so it cannot be a constant. The prefix must
    // stay the same as the one RemoveStaleClusters looks for.
    char tmpl[] = "/tmp/tm-postgres-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        why = "cannot make a temporary folder";
        return false;
    }
    folder_ = tmpl;
    // mkdtemp gives access to the creating user only, so a server that runs as another user could
    // not get in without this.
    if (::chown(folder_.c_str(), uid_, gid_) != 0) {
        why = "cannot hand the temporary folder to the cluster's user";
        return false;
    }
    std::string data = folder_ + "/data", log = folder_ + "/log";
    // The data is thrown away at the end, so --no-sync here and fsync=off below give up crash
    // protection for speed.
    if (Spawn({bin_ + "/initdb", "-D", data, "-U", "tm", "-A", "trust", "-E", "UTF8", "--locale=C",
               "--no-sync"},
              uid_, gid_, true, log) != 0) {
        why = "initdb failed (see " + log + ")";
        return false;
    }
    // Up to five tries, each with a new port and at most 60 seconds. The socket folder (-k) is the
    // cluster's own, so the server's user needs no rights on the system's default one.
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        port_ = FreePort();
        int pid = Spawn({bin_ + "/postgres", "-D", data, "-p", std::to_string(port_), "-k", folder_, "-c",
                         "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "full_page_writes=off", "-c",
                         "max_connections=300", "-c", "shared_buffers=64MB"},
                        uid_, gid_, false, log);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            // A started process is not yet a server that answers, so pid_ is set only once PQping
            // succeeds.
            if (PQping(AdminUrl(port_, "postgres").c_str()) == PQPING_OK) {
                pid_ = pid;
                break;
            }
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) break; // the port was taken meanwhile: again
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A server that is still running but never answered is killed and waited for, because the
        // next try uses the same data folder and two servers cannot share one.
        if (pid_ < 0 && ::kill(pid, 0) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    if (pid_ < 0) why = "the PostgreSQL server did not start (see " + log + ")";
    return pid_ > 0;
}

PostgresCluster::~PostgresCluster() {
    // Waits for the server to end, so that it no longer writes into the folder while that is being
    // removed.
    if (pid_ > 0) {
        ::kill(pid_, SIGINT); // fast shutdown
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
}

std::string PostgresCluster::NewDatabase() {
    // Process id and counter give each call its own name, such as t4242_3 for process 4242.
    std::string name = fmt::format("t{}_{}", ::getpid(), ++databases_);
    // CREATE DATABASE has to be sent from an existing database; initdb always makes one called
    // "postgres".
    PGconn* admin = PQconnectdb(AdminUrl(port_, "postgres").c_str());
    PGresult* res = PQexec(admin, ("CREATE DATABASE " + name).c_str());
    bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    // The message belongs to the result, so it is copied before PQclear frees it.
    std::string error = ok ? "" : PQresultErrorMessage(res);
    PQclear(res);
    PQfinish(admin);
    if (!ok) throw std::runtime_error("cannot create a test database: " + error);
    return AdminUrl(port_, name);
}

} // namespace Tallowmere::Load
