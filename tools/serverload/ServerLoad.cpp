// tallowmere-serverload: the sandbox server under load on loopback, bounded in time. It makes a data
// folder with many ranked players, starts the real server program on it (one process, or several on
// one port sharing a PostgreSQL database), and measures /users/me on one and on many connections against
// a bare cpp-httplib server in the same run, the top-100 list, gacha draws with many writers at once,
// and honest requests while idle and slow connections are held open. It prints the figures and whether
// each meets its budget; the exit status is 0 when all do.
#include "ApiServer.h"
#include "Crypto.h"
#include "Databases.h"
#include "LoadClient.h"
#include "Storage.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <fmt/format.h>
#include <httplib.h>
#include <random>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace Tallowmere;
using Load::Connection;
using Load::Figures;

namespace {

struct Options {
    int players = 100'000;
    double seconds = 3;
    int connections = 32;
    int processes = 1;
    std::string database; // empty: SQLite in the data folder
    bool durable = true;
    bool attack = true;
    std::string server = TM_SERVER_BINARY;
    std::string master = TM_MASTER_DIR;
    std::string data;
};

std::string Token(int player) {
    return fmt::format("load-token-{:08d}", player);
}

// The schema, seasons, shops and gachas as the server makes them at its first start, then the players.
bool Prepare(const Options& o, const fs::path& data, std::string& error) {
    Server::ServerConfig config;
    config.dataDir = data;
    config.masterDir = o.master;
    config.port = 0;
    config.tlsPort = -1;
    config.threads = 2;
    config.database = o.database;
    {
        Server::ApiServer first(config);
        if (!first.Start(error)) return false;
    }
    Server::ServerKey key;
    if (!key.LoadOrCreate(data / "hmac.key", error)) return false;
    auto storage = Server::OpenStorage(config, 4, &error);
    if (!storage) return false;
    int64_t now = std::time(nullptr);
    std::mt19937 random(7);
    storage->Write([&](Server::SqlSession& s) {
        int64_t season = s.QueryInt("SELECT id FROM seasons WHERE begin_at <= ? AND end_at > ?", {now, now});
        for (int i = 0; i < o.players; ++i) {
            int64_t id = 200'000 + i;
            int points = static_cast<int>(random() % 3000);
            int64_t at = now - static_cast<int64_t>(random() % 100'000);
            s.Execute(
                "INSERT INTO users (id, display_name, lang, first_login, battle_points, gacha_points, "
                "rank_id, "
                "rank_points, season_id, created_at, updated_at) VALUES (?, ?, 'ja', 0, 5, ?, ?, ?, ?, ?, ?)",
                {id, fmt::format("Load{}", i), int64_t{1'000'000}, int64_t{1 + points / 200}, int64_t{points},
                 season, now, now});
            s.Execute("INSERT INTO tokens (user_id, token_hash, expires_at, created_at) VALUES (?, ?, ?, ?)",
                      {id, key.Mac("token:" + Token(i)), now + 30 * 24 * 3600, now});
            s.Execute("INSERT INTO season_entries (season_id, user_id, rank_id, rank_points, created_at, "
                      "updated_at, "
                      "seq) VALUES (?, ?, ?, ?, ?, ?, 0)",
                      {season, id, int64_t{1 + points / 200}, int64_t{points}, at, at});
            // Their ARK and gacha points come in the books like any grant.
            int64_t history = s.QueryInt("INSERT INTO economy_history (user_id, action, free_ark, "
                                         "gacha_points, created_at) VALUES (?, "
                                         "'load_seed', 1000, 1000000, ?) RETURNING id",
                                         {id, now});
            int64_t lot =
                s.QueryInt("INSERT INTO ark_lots (user_id, ark_type, quantity, purchased_at, expired_at, "
                           "source) VALUES (?, 1, 1000, ?, ?, 'load') RETURNING id",
                           {id, now, now + 180 * 24 * 3600});
            s.Execute("INSERT INTO ark_moves (history_id, lot_id, delta) VALUES (?, ?, 1000)",
                      {history, lot});
        }
    });
    return true;
}

struct Child {
    pid_t pid = -1;
    int port = -1;
};

// Starts the server program; the port it printed, or -1.
Child StartServer(const Options& o, const fs::path& data, int port, bool reusePort) {
    int out[2];
    if (::pipe(out) != 0) return {};
    std::vector<std::string> args = {o.server,
                                     "--data",
                                     data.string(),
                                     "--master",
                                     o.master,
                                     "--port",
                                     std::to_string(port),
                                     "--tls-port",
                                     "-1",
                                     "--log-level",
                                     "warn",
                                     "--threads",
                                     std::to_string(std::max(8, o.connections)),
                                     "--durable-commits",
                                     o.durable ? "true" : "false"};
    if (!o.database.empty()) args.insert(args.end(), {"--database", o.database});
    if (reusePort) args.push_back("--reuse-port");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line.push_back(c);
    ::close(out[0]);
    Child child{pid, -1};
    auto colon = line.rfind(':');
    if (line.rfind("listening on ", 0) == 0 && colon != std::string::npos)
        child.port = std::stoi(line.substr(colon + 1));
    return child;
}

void StopServer(Child& c, int signal = SIGTERM) {
    if (c.pid <= 0) return;
    ::kill(c.pid, signal);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    c.pid = -1;
}

// Idle connections and connections that send one header line a second, from other loopback addresses.
class Attack {
public:
    Attack(int port, int idle, int slow) {
        for (int i = 0; i < idle; ++i)
            held_.push_back(std::make_unique<Connection>(port, fmt::format("127.0.0.{}", 10 + i / 64)));
        for (int i = 0; i < slow; ++i) {
            slow_.push_back(std::make_unique<Connection>(port, fmt::format("127.0.1.{}", 10 + i / 64)));
            slow_.back()->SendRaw("GET /users/me HTTP/1.1\r\nHost: x\r\n");
        }
        dripper_ = std::thread([this] {
            for (int tick = 0; !stop_; ++tick) {
                for (auto& c : slow_)
                    c->SendRaw(fmt::format("X-Drip-{}: x\r\n", tick));
                for (int i = 0; i < 10 && !stop_; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~Attack() {
        stop_ = true;
        dripper_.join();
    }

private:
    std::vector<std::unique_ptr<Connection>> held_, slow_;
    std::atomic<bool> stop_{false};
    std::thread dripper_;
};

struct Check {
    std::string what;
    bool ok;
};

} // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"tallowmere-serverload: the sandbox server under load on loopback"};
    app.add_option("--players", o.players, "ranked players in the database");
    app.add_option("--seconds", o.seconds, "length of each phase");
    app.add_option("--connections", o.connections, "connections of the many-connection phases");
    app.add_option("--processes", o.processes,
                   "server processes on one port (needs --database postgresql://...)");
    app.add_option("--database", o.database, "postgresql://... to run on PostgreSQL instead of SQLite");
    app.add_option("--durable-commits", o.durable, "the server answers writes once on disk");
    app.add_option("--attack", o.attack, "also measure under idle and slow connections");
    app.add_option("--server", o.server, "the server program");
    app.add_option("--master", o.master, "master documents");
    app.add_option("--data", o.data, "data folder to make (default: a new temporary folder)");
    CLI11_PARSE(app, argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    spdlog::set_level(spdlog::level::warn);
    if (!Server::InitCrypto()) return 1;

    fs::path data = o.data.empty() ? fs::temp_directory_path() / fmt::format("tm-serverload-{}", ::getpid())
                                   : fs::path(o.data);
    fs::remove_all(data);
    fs::create_directories(data);
    std::string error;
    std::printf("preparing %d ranked players in %s ...\n", o.players, data.c_str());
    std::fflush(stdout);
    auto t0 = std::chrono::steady_clock::now();
    if (!Prepare(o, data, error)) {
        std::fprintf(stderr, "cannot prepare the data: %s\n", error.c_str());
        return 1;
    }
    std::printf("prepared in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());

    std::vector<Child> servers;
    servers.push_back(StartServer(o, data, 0, o.processes > 1));
    for (int i = 1; i < o.processes && servers[0].port > 0; ++i)
        servers.push_back(StartServer(o, data, servers[0].port, true));
    for (const Child& c : servers)
        if (c.port <= 0) {
            std::fprintf(stderr, "the server program did not start (%s)\n", o.server.c_str());
            for (Child& s : servers)
                StopServer(s);
            return 1;
        }
    int port = servers[0].port;

    // The bare server answers the same bytes as our /users/me, with the same HTTP settings.
    std::string meBody;
    Connection probe(port);
    probe.Request("GET", "/users/me", Token(0), "", &meBody);
    httplib::Server bare;
    bare.set_tcp_nodelay(true);
    bare.set_keep_alive_max_count(1'000'000);
    bare.new_task_queue = [n = std::max(8, o.connections)] {
        return new httplib::ThreadPool(static_cast<size_t>(n));
    };
    bare.Get("/users/me", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(meBody, "application/json; charset=utf-8");
    });
    int barePort = bare.bind_to_any_port("127.0.0.1");
    std::thread bareThread([&] { bare.listen_after_bind(); });
    while (!bare.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::atomic<uint64_t> turn{0};
    auto me = [&](int client, Connection& c) {
        int player = static_cast<int>((turn.fetch_add(1) * 7919 + static_cast<uint64_t>(client)) %
                                      static_cast<uint64_t>(o.players));
        return c.Request("GET", "/users/me", Token(player));
    };
    auto phase = [&](const char* name, int p, int connections, auto request) {
        Figures f = Load::RunPhase(p, connections, o.seconds, request);
        std::printf("%-44s %s\n", name, Load::Describe(f).c_str());
        std::fflush(stdout);
        return f;
    };
    std::vector<Check> checks;
    Figures bare1 = phase("bare cpp-httplib, 1 connection", barePort, 1, me);
    Figures me1 = phase("/users/me, 1 connection", port, 1, me);
    Figures bareN = phase(fmt::format("bare cpp-httplib, {} connections", o.connections).c_str(), barePort,
                          o.connections, me);
    Figures meN =
        phase(fmt::format("/users/me, {} connections", o.connections).c_str(), port, o.connections, me);
    Figures top =
        phase("/battles/ranking/all (top 100)", port, o.connections, [&](int client, Connection& c) {
            return c.Request("GET", "/battles/ranking/all", Token(client));
        });
    Figures draws =
        phase(fmt::format("gacha draws, {} writers", o.connections).c_str(), port, o.connections,
              [&](int client, Connection& c) { return c.Request("POST", "/gacha/2/1", Token(client)); });
    std::printf("/users/me: %.2f x bare on 1 connection, %.2f x bare on %d\n",
                me1.PerSecond() / bare1.PerSecond(), meN.PerSecond() / bareN.PerSecond(), o.connections);
    if (o.processes == 1) {
        checks.push_back({"/users/me on 1 connection >= 10,000 req/s", me1.PerSecond() >= 10'000});
        checks.push_back(
            {"/users/me on many connections >= 0.5 x bare", meN.PerSecond() >= 0.5 * bareN.PerSecond()});
        checks.push_back({"/users/me p99 < 5 ms", meN.p99Ms < 5});
        checks.push_back({"top 100 >= 2,000 req/s", top.PerSecond() >= 2'000});
        checks.push_back({"gacha draw p99 < 2 ms", draws.p99Ms < 2});
    }
    if (o.attack) {
        Figures attacked, bareAttacked;
        {
            Attack attack(port, 256, 64);
            attacked = phase("/users/me among 256 idle + 64 slow", port, o.connections, me);
        }
        {
            Attack attack(barePort, 256, 64);
            bareAttacked = phase("bare cpp-httplib among 256 idle + 64 slow", barePort, o.connections, me);
        }
        checks.push_back({"/users/me p99 < 50 ms among idle and slow connections",
                          attacked.p99Ms < 50 && attacked.requests > 0});
    }
    bare.stop();
    bareThread.join();
    for (Child& c : servers)
        StopServer(c);
    if (o.data.empty()) fs::remove_all(data);

    bool all = true;
    for (const Check& c : checks) {
        std::printf("%s  %s\n", c.ok ? "ok  " : "MISS", c.what.c_str());
        all = all && c.ok;
    }
    return all ? 0 : 3;
}
