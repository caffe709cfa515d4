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
#include "MoneyRace.h"
#include "PostgresCluster.h"
#include "Storage.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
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

// The choices of one run, filled by the command line in main and handed on as const. main replaces
// a bare "postgresql" in database by a real address before Prepare or StartServer reads it.
struct Options {
    int players = 100'000;
    // The length of one phase, not of the run; KillOneMidLoad takes twice this and kills at the
    // middle.
    double seconds = 3;
    int connections = 32;
    // Read only with PostgreSQL; at 1 the comparison, the race and the kill are left out.
    int processes = 1;
    std::string database; // empty: SQLite in the data folder
    bool durable = true;
    bool attack = true;
    int serverThreads = 0; // request threads of each server process (0: as many as connections)
    std::string server = TM_SERVER_BINARY;
    std::string master = TM_MASTER_DIR;
    std::string data;
};

// The token follows from the player's index, so a client can speak for a player without logging
// in: Token(7) is "load-token-00000007". Prepare stores a token for the indexes 0 to players - 1
// only.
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
        // The block ends this server's life before the storage is opened below, so the bulk insert
        // does not share the database with it.
        Server::ApiServer first(config);
        if (!first.Start(error)) return false;
    }
    Server::ServerKey key;
    // The token hashes below are made with the key in the folder that StartServer passes as
    // --data; with another key the servers could not match the tokens to their players.
    if (!key.LoadOrCreate(data / "hmac.key", error)) return false;
    auto storage = Server::OpenStorage(config, 4, &error);
    if (!storage) return false;
    int64_t now = std::time(nullptr);
    // A fixed seed: two runs with the same number of players give them the same points and the
    // same ages relative to now.
    std::mt19937 random(7);
    int64_t season = 0;
    storage->Read([&](Server::SqlSession& s) {
        // The season running now, its begin included and its end not; each player's row and
        // ranking entry carries this id.
        season = s.QueryInt("SELECT id FROM seasons WHERE begin_at <= ? AND end_at > ?", {now, now});
    });
    // In batches of rows per statement: a round trip per row would take minutes on a database server.
    constexpr int kBatch = 400;
    // Builds one INSERT for n rows: n = 2 with "(?, ?)" ends in "VALUES (?, ?), (?, ?)". The
    // values bound to it must be n times the question marks of one row, in column order.
    auto rows = [](const char* head, const char* one, int n) {
        std::string sql = head;
        for (int i = 0; i < n; ++i)
            sql += (i ? ", " : " ") + std::string(one);
        return sql;
    };
    for (int from = 0; from < o.players; from += kBatch) {
        // The last batch may be shorter: 1,000 players go in as 400, 400 and 200.
        int n = std::min(kBatch, o.players - from);
        std::vector<Server::SqlValue> users, tokens, entries, history, lots, moves;
        for (int i = from; i < from + n; ++i) {
            // Fixed offsets tie the tables together: player 5 is user 200005 with reference
            // 1000005. The reference serves as both the history id and the lot id, which is why a
            // move below is {ref, ref}.
            int64_t id = 200'000 + i, ref = 1'000'000 + i;
            // Points run from 0 to 2999 and the rank is 1 + points / 200, so 450 points give rank
            // 3 and 2999 give rank 15. The user row and the season entry use the same formula and
            // must agree.
            int64_t points = static_cast<int64_t>(random() % 3000);
            int64_t at = now - static_cast<int64_t>(random() % 100'000);
            // The million gacha points must equal the amount in the economy_history insert below.
            // At 30 points a draw they last for at most 33,333 draws per player.
            users.insert(users.end(), {id, fmt::format("Load{}", i), int64_t{1'000'000}, 1 + points / 200,
                                       points, season, now, now});
            // Only the MAC of the token is stored; it expires after 30 days, far beyond a run.
            tokens.insert(tokens.end(), {id, key.Mac("token:" + Token(i)), now + 30 * 24 * 3600, now});
            entries.insert(entries.end(), {season, id, 1 + points / 200, points, at, at});
            // Their ARK and gacha points come in the books like any grant.
            history.insert(history.end(), {ref, id, now});
            // One lot holds the whole ARK of a player. Its quantity, the free_ark of the history
            // row and the delta of the move are all 1000 and have to change together.
            lots.insert(lots.end(), {ref, id, now, now + 180 * 24 * 3600});
            moves.insert(moves.end(), {ref, ref});
        }
        // Users go first and ark_moves last, so a row that names a user, a history entry or a lot
        // comes after the row it names.
        storage->Write([&](Server::SqlSession& s) {
            s.Execute(
                rows("INSERT INTO users (id, display_name, lang, first_login, battle_points, gacha_points, "
                     "rank_id, rank_points, season_id, created_at, updated_at) VALUES",
                     "(?, ?, 'ja', 0, 5, ?, ?, ?, ?, ?, ?)", n),
                users);
            s.Execute(rows("INSERT INTO tokens (user_id, token_hash, expires_at, created_at) VALUES",
                           "(?, ?, ?, ?)", n),
                      tokens);
            s.Execute(
                rows("INSERT INTO season_entries (season_id, user_id, rank_id, rank_points, created_at, "
                     "updated_at, seq) VALUES",
                     "(?, ?, ?, ?, ?, ?, 0)", n),
                entries);
            s.Execute(rows("INSERT INTO economy_history (id, user_id, action, free_ark, gacha_points, "
                           "created_at) VALUES",
                           "(?, ?, 'load_seed', 1000, 1000000, ?)", n),
                      history);
            s.Execute(rows("INSERT INTO ark_lots (id, user_id, ark_type, quantity, purchased_at, expired_at, "
                           "source) "
                           "VALUES",
                           "(?, ?, 1, 1000, ?, ?, 'load')", n),
                      lots);
            s.Execute(rows("INSERT INTO ark_moves (history_id, lot_id, delta) VALUES", "(?, ?, 1000)", n),
                      moves);
        });
    }
    return true;
}

// A started server process. A pid of -1 means there is nothing to stop; a port of -1 means it
// never reported one, though the process may still have to be reaped.
struct Child {
    pid_t pid = -1;
    int port = -1;
};

// Starts the server program; the port it printed, or -1.
Child StartServer(const Options& o, const fs::path& data, int port, bool reusePort) {
    // The pipe carries the server's standard output back here, which is how a port chosen by the
    // system (port 0) becomes known.
    int out[2];
    if (::pipe(out) != 0) return {};
    std::vector<std::string> args = {
        o.server,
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
        std::to_string(o.serverThreads > 0 ? o.serverThreads : std::max(8, o.connections)),
        "--durable-commits",
        o.durable ? "true" : "false"};
    if (!o.database.empty()) args.insert(args.end(), {"--database", o.database});
    // The race in main registers its accounts from this one machine, so the sign-up limit per
    // address is set well above their number.
    args.insert(args.end(), {"--signups-per-address", "1000"});
    if (reusePort) args.push_back("--reuse-port");
    // The child puts the write end of the pipe in place of its standard output and becomes the
    // server; the parent goes on below as the reader.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        // The pointers lead into the strings of args, which stay alive until execv replaces the
        // process; execv finds the end of the list by the null pointer.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        // Reached only when execv failed. _exit skips the exit handlers and the buffered output
        // copied from the parent, and the closing pipe lets the parent's read end with no port.
        _exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    // Blocks until the server has printed its first line or has gone. End of file can only come
    // because the parent closed its own copy of the write end above.
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line.push_back(c);
    ::close(out[0]);
    Child child{pid, -1};
    auto colon = line.rfind(':');
    if (line.rfind("listening on ", 0) == 0 && colon != std::string::npos)
        child.port = std::stoi(line.substr(colon + 1));
    // The pid is returned even without a port, so the caller must pass the child to StopServer
    // after a failed start too.
    return child;
}

void StopServer(Child& c, int signal = SIGTERM) {
    // kill would take -1 as every process it may signal and 0 as the whole process group, so a
    // child that never started or was already stopped must end here.
    if (c.pid <= 0) return;
    ::kill(c.pid, signal);
    // Waiting both reaps the child and makes sure it has ended before the caller starts other
    // servers or deletes the data folder.
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    // Makes a second call harmless and keeps a pid the system may reuse from being signalled.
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
            // The blank line that would end the headers is left out, so the request stays
            // unfinished and the server goes on waiting for it.
            slow_.back()->SendRaw("GET /users/me HTTP/1.1\r\nHost: x\r\n");
        }
        // Started last, because the thread walks slow_ without a lock and the list must no longer
        // change.
        dripper_ = std::thread([this] {
            for (int tick = 0; !stop_; ++tick) {
                for (auto& c : slow_)
                    c->SendRaw(fmt::format("X-Drip-{}: x\r\n", tick));
                // The second is slept in tenths so that the destructor waits for about 100 ms of
                // sleep, not a whole second.
                for (int i = 0; i < 10 && !stop_; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    // The thread must be joined before the members go: it still uses slow_, and destroying a
    // std::thread that is joinable ends the program.
    ~Attack() {
        stop_ = true;
        dripper_.join();
    }

private:
    // Nothing is sent on held_; those connections count by being open, and they close with this
    // object.
    std::vector<std::unique_ptr<Connection>> held_, slow_;
    std::atomic<bool> stop_{false};
    std::thread dripper_;
};

// One budget and whether it was met; main prints them all at the end and derives the exit status
// from them.
struct Check {
    std::string what;
    bool ok;
};

// One server process on SQLite: /users/me against the bare server, the top 100, gacha writers, and
// honest clients among idle and slow connections (and the bare server under the same).
bool RunSingleServerPhases(const Options& o, const fs::path& data, std::vector<Check>& checks) {
    std::vector<Child> servers;
    servers.push_back(StartServer(o, data, 0, false));
    if (servers[0].port <= 0) {
        std::fprintf(stderr, "the server program did not start (%s)\n", o.server.c_str());
        // Without a port the process may still be running or waiting to be reaped, so it is
        // stopped all the same.
        StopServer(servers[0]);
        return false;
    }
    int port = servers[0].port;

    // The bare server answers the same bytes as our /users/me, with the same HTTP settings.
    std::string meBody;
    Connection probe(port);
    // Fetched once, for player 0. The handler below reads the body by reference from several
    // threads, so it must not change while the bare server runs.
    probe.Request("GET", "/users/me", Token(0), "", &meBody);
    httplib::Server bare;
    bare.set_tcp_nodelay(true);
    // The library's own limit is far lower and would close connections in the middle of a phase,
    // which would then measure reconnecting as well.
    bare.set_keep_alive_max_count(1'000'000);
    // The same number of threads as StartServer gives the real server when --server-threads is 0.
    // The library owns the pool and deletes it.
    bare.new_task_queue = [n = std::max(8, o.connections)] {
        return new httplib::ThreadPool(static_cast<size_t>(n));
    };
    bare.Get("/users/me", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(meBody, "application/json; charset=utf-8");
    });
    // Binding comes before the thread starts so that the port is known here; the loop below then
    // waits until the server accepts, or the first phase could run against nothing.
    int barePort = bare.bind_to_any_port("127.0.0.1");
    std::thread bareThread([&] { bare.listen_after_bind(); });
    while (!bare.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::atomic<uint64_t> turn{0};
    auto me = [&](int client, Connection& c) {
        // Spreads the requests over the players instead of asking for one again and again. With
        // 100,000 players, turn 13 of client 0 is 102,947 and so player 2,947; as 7919 shares no
        // factor with 100,000, the steps pass through all players before they repeat.
        int player = static_cast<int>((turn.fetch_add(1) * 7919 + static_cast<uint64_t>(client)) %
                                      static_cast<uint64_t>(o.players));
        return c.Request("GET", "/users/me", Token(player));
    };
    // Runs one phase and prints its figures at once; the flush shows them while later phases still
    // run, even when the output goes to a pipe.
    auto phase = [&](const char* name, int p, int connections, auto request) {
        Figures f = Load::RunPhase(p, connections, o.seconds, request);
        std::printf("%-44s %s\n", name, Load::Describe(f).c_str());
        std::fflush(stdout);
        return f;
    };
    // The bare and the real server take turns at the same number of connections, so each ratio
    // below compares figures taken close together on the same machine.
    Figures bare1 = phase("bare cpp-httplib, 1 connection", barePort, 1, me);
    Figures me1 = phase("/users/me, 1 connection", port, 1, me);
    Figures bareN = phase(fmt::format("bare cpp-httplib, {} connections", o.connections).c_str(), barePort,
                          o.connections, me);
    Figures meN =
        phase(fmt::format("/users/me, {} connections", o.connections).c_str(), port, o.connections, me);
    Figures top =
        phase("/battles/ranking/all (top 100)", port, o.connections, [&](int client, Connection& c) {
            // The client number picks the player, so --players must not be below --connections.
            return c.Request("GET", "/battles/ranking/all", Token(client));
        });
    // Each writer draws for a player of its own, so this measures many writers on the database and
    // not a quarrel over one player's points.
    Figures draws =
        phase(fmt::format("gacha draws, {} writers", o.connections).c_str(), port, o.connections,
              [&](int client, Connection& c) { return c.Request("POST", "/gacha/2/1", Token(client)); });
    std::printf("/users/me: %.2f x bare on 1 connection, %.2f x bare on %d\n",
                me1.PerSecond() / bare1.PerSecond(), meN.PerSecond() / bareN.PerSecond(), o.connections);
    {
        checks.push_back({"/users/me on 1 connection >= 10,000 req/s", me1.PerSecond() >= 10'000});
        // A ratio to the bare server rather than a fixed rate: 12,000 against 20,000 requests a
        // second is 0.60 x and meets it on a slow machine as on a fast one.
        checks.push_back(
            {"/users/me on many connections >= 0.5 x bare", meN.PerSecond() >= 0.5 * bareN.PerSecond()});
        checks.push_back({"/users/me p99 < 5 ms", meN.p99Ms < 5});
        checks.push_back({"top 100 >= 2,000 req/s", top.PerSecond() >= 2'000});
        checks.push_back({"gacha draw p99 < 2 ms", draws.p99Ms < 2});
    }
    if (o.attack) {
        // The bare server's figures under the same conditions are printed for comparison only; no
        // check uses them.
        Figures attacked, bareAttacked;
        {
            // The block closes the held connections when the phase is over, so they do not weigh
            // on the bare server's turn.
            Attack attack(port, 256, 64);
            attacked = phase("/users/me among 256 idle + 64 slow", port, o.connections, me);
        }
        {
            Attack attack(barePort, 256, 64);
            bareAttacked = phase("bare cpp-httplib among 256 idle + 64 slow", barePort, o.connections, me);
        }
        // A phase without a single request has no meaningful p99, so the count is asked for as
        // well.
        checks.push_back({"/users/me p99 < 50 ms among idle and slow connections",
                          attacked.p99Ms < 50 && attacked.requests > 0});
    }
    // stop() makes listen_after_bind return, and only then can the join finish.
    bare.stop();
    bareThread.join();
    for (Child& c : servers)
        StopServer(c);
    return true;
}

// The figures of one set of server processes: /users/me and gacha draws from many clients spread over them.
struct ScaleFigures {
    Figures me, draws;
};

// Called once for one process and once for several; the caller passes the same clients both times,
// or the two rates could not be compared.
ScaleFigures MeasureScale(const Options& o, const std::vector<int>& ports, int clients) {
    // Starts from 0 at each call, so both measurements walk through the players in the same way.
    std::atomic<uint64_t> turn{0};
    ScaleFigures f;
    auto run = [&](const char* what, auto request) {
        Figures got = Load::RunPhaseOnPorts(ports, clients, o.seconds, request);
        std::printf("%-44s %s\n",
                    fmt::format("{}, {} process(es), {} clients", what, ports.size(), clients).c_str(),
                    Load::Describe(got).c_str());
        std::fflush(stdout);
        return got;
    };
    f.me = run("/users/me", [&](int client, Connection& c) {
        int player = static_cast<int>((turn.fetch_add(1) * 7919 + static_cast<uint64_t>(client)) %
                                      static_cast<uint64_t>(o.players));
        return c.Request("GET", "/users/me", Token(player));
    });
    // Draws for the first players, one per client; KillOneMidLoad starts at the middle of the list
    // to keep clear of them.
    f.draws = run("gacha draws",
                  [&](int client, Connection& c) { return c.Request("POST", "/gacha/2/1", Token(client)); });
    return f;
}

// Gacha draws over every process while one of them is killed halfway: no draw that was answered is lost
// (each player's gacha points fell by at least 30 for each), and the others keep answering.
bool KillOneMidLoad(const Options& o, std::vector<Child>& servers, std::vector<Check>& checks) {
    std::vector<int> ports;
    for (const Child& c : servers)
        ports.push_back(c.port);
    // Eight clients for each process: with 4 processes, 32 clients, and client c begins on port c
    // % 4.
    int clients = static_cast<int>(ports.size()) * 8;
    const int firstPlayer = o.players / 2; // players the phases before did not draw for
    // Each thread writes only the elements of its own client, so these need no lock; they are
    // summed after the join.
    std::vector<int64_t> before(static_cast<size_t>(clients)), acked(static_cast<size_t>(clients)),
        unsure(static_cast<size_t>(clients)), afterKill(static_cast<size_t>(clients));
    // The player's gacha points as the given process reports them over a new connection, or -1
    // when it does not answer with 200.
    auto points = [&](int client, int port) -> int64_t {
        Connection c(port);
        std::string body;
        if (c.Request("GET", "/users/me", Token(firstPlayer + client), "", &body) != 200) return -1;
        return nlohmann::json::parse(body)["draw_points"]["gacha_points"].get<int64_t>();
    };
    for (int c = 0; c < clients; ++c)
        before[static_cast<size_t>(c)] = points(c, ports[0]);
    std::atomic<bool> killed{false};
    auto start = std::chrono::steady_clock::now();
    // Twice the phase length: one half with all processes, one half after the kill.
    auto until = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(o.seconds * 2));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            size_t at = static_cast<size_t>(c) % ports.size();
            auto conn = std::make_unique<Connection>(ports[at]);
            while (std::chrono::steady_clock::now() < until) {
                // After a broken connection the client moves on by one port and wraps around, so
                // those of the killed process spread to the living ones and keep drawing.
                if (!conn->Open()) {
                    at = (at + 1) % ports.size(); // that process is gone: the next one
                    conn = std::make_unique<Connection>(ports[at]);
                    continue;
                }
                std::string body;
                int status = conn->Request("POST", "/gacha/2/1", Token(firstPlayer + c), "", &body);
                // Only a 200 is a promise that the draw was kept. Other answers are refusals and
                // count for nothing.
                if (status == 200) {
                    ++acked[static_cast<size_t>(c)];
                    if (killed) ++afterKill[static_cast<size_t>(c)];
                } else if (status == 0) {
                    ++unsure[static_cast<size_t>(c)]; // sent, never answered: it may or may not have happened
                }
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    // The last process is the victim, because the points before and after are both read through
    // ports[0], which has to survive. SIGKILL leaves it no chance to finish or tidy up.
    Child& victim = servers.back();
    ::kill(victim.pid, SIGKILL);
    ::waitpid(victim.pid, nullptr, 0);
    // Already reaped here, so the caller's stopAll must pass over it.
    victim.pid = -1;
    // Set only after waitpid has returned, so the draws counted after the kill were read when the
    // victim had ended.
    killed = true;
    for (auto& t : threads)
        t.join();
    int64_t lost = 0, answeredAfter = 0, answered = 0;
    for (int c = 0; c < clients; ++c) {
        int64_t now = points(c, ports[0]);
        // From 1,000,000 down to 999,610 points is 390, or 13 draws. With 12 answered and 1 unsure
        // that is right; 11 draws would mean one lost, and 14 would be more than were ever sent.
        int64_t spent = (before[static_cast<size_t>(c)] - now) / 30;
        if (spent < acked[static_cast<size_t>(c)]) lost += acked[static_cast<size_t>(c)] - spent;
        // The large number makes the check fail and stands out in the printed figure from draws
        // that were really lost.
        if (spent > acked[static_cast<size_t>(c)] + unsure[static_cast<size_t>(c)])
            lost += 1'000'000; // made up
        answeredAfter += afterKill[static_cast<size_t>(c)];
        answered += acked[static_cast<size_t>(c)];
    }
    std::printf(
        "one of %zu processes killed mid-load: %lld draws answered (%lld after the kill), %lld lost\n",
        ports.size(), static_cast<long long>(answered), static_cast<long long>(answeredAfter),
        static_cast<long long>(lost));
    checks.push_back({"a process killed mid-load loses no answered write", lost == 0});
    checks.push_back({"the other processes keep serving after the kill", answeredAfter > 0});
    return lost == 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"tallowmere-serverload: the sandbox server under load on loopback"};
    app.add_option("--players", o.players, "ranked players in the database");
    app.add_option("--seconds", o.seconds, "length of each phase");
    app.add_option("--connections", o.connections, "connections of the many-connection phases");
    app.add_option("--processes", o.processes,
                   "with PostgreSQL: also measure this many server processes against one, race over them and "
                   "kill one mid-load");
    app.add_option(
        "--database", o.database,
        "postgresql://... to run on PostgreSQL instead of SQLite; \"postgresql\" alone: a throw-away "
        "cluster of this run");
    app.add_option("--server-threads", o.serverThreads, "request threads of each server process");
    app.add_option("--durable-commits", o.durable, "the server answers writes once on disk");
    app.add_option("--attack", o.attack, "also measure under idle and slow connections");
    app.add_option("--server", o.server, "the server program");
    app.add_option("--master", o.master, "master documents");
    app.add_option("--data", o.data, "data folder to make (default: a new temporary folder)");
    CLI11_PARSE(app, argc, argv);
    // Writing to a connection whose server was killed would otherwise end this program with
    // SIGPIPE; ignored, the write fails with an error and the client can move on. Server processes
    // inherit this across execv.
    std::signal(SIGPIPE, SIG_IGN);
    spdlog::set_level(spdlog::level::warn);
    // Must come before Prepare, which makes the token hashes.
    if (!Server::InitCrypto()) return 1;
    if (o.database == "postgresql") {
        std::string why;
        Load::PostgresCluster* cluster = Load::PostgresCluster::Shared(&why);
        if (!cluster) {
            std::fprintf(stderr, "no PostgreSQL cluster: %s\n", why.c_str());
            return 1;
        }
        o.database = cluster->NewDatabase();
    }
    // Read after the cluster's address has been filled in; from here on any address means
    // PostgreSQL and an empty one SQLite.
    bool postgres = !o.database.empty();

    // The process id in the name keeps two runs at the same time apart.
    fs::path data = o.data.empty() ? fs::temp_directory_path() / fmt::format("tm-serverload-{}", ::getpid())
                                   : fs::path(o.data);
    // Whatever the folder held is deleted first, also one given with --data, because Prepare
    // inserts fixed ids that could clash with rows of an earlier run.
    fs::remove_all(data);
    fs::create_directories(data);
    std::string error;
    std::printf("preparing %d ranked players in %s%s ...\n", o.players, data.c_str(),
                postgres ? " on PostgreSQL" : "");
    std::fflush(stdout);
    auto t0 = std::chrono::steady_clock::now();
    if (!Prepare(o, data, error)) {
        std::fprintf(stderr, "cannot prepare the data: %s\n", error.c_str());
        return 1;
    }
    std::printf("prepared in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());

    std::vector<Check> checks;
    // Every server gets port 0 and so a free port of its own. Failed ones stay in the list, so
    // that stopAll can reap them.
    auto startAll = [&](int n) {
        std::vector<Child> servers;
        for (int i = 0; i < n; ++i)
            servers.push_back(StartServer(o, data, 0, false));
        return servers;
    };
    auto ok = [](const std::vector<Child>& servers) {
        for (const Child& c : servers)
            if (c.port <= 0) return false;
        return !servers.empty();
    };
    auto stopAll = [](std::vector<Child>& servers) {
        for (Child& c : servers)
            StopServer(c);
    };

    if (postgres) {
        // One process against several on the same database, the same clients: more processes, more in flight.
        int clients = std::max(o.connections, o.processes * (o.serverThreads > 0 ? o.serverThreads : 8));
        auto one = startAll(1);
        if (!ok(one)) {
            std::fprintf(stderr, "the server program did not start (%s)\n", o.server.c_str());
            stopAll(one);
            return 1;
        }
        // The clients are the larger of --connections and the request threads of all processes, at
        // 8 each by default: 6 processes and 32 connections give 48. The single process faces the
        // same 48.
        ScaleFigures single = MeasureScale(o, {one[0].port}, clients);
        // Stopped before the others start, so that it takes no processor time or database
        // connections from them.
        stopAll(one);
        if (o.processes > 1) {
            auto many = startAll(o.processes);
            if (!ok(many)) {
                std::fprintf(stderr, "the server programs did not start\n");
                stopAll(many);
                return 1;
            }
            std::vector<int> ports;
            for (const Child& c : many)
                ports.push_back(c.port);
            ScaleFigures scaled = MeasureScale(o, ports, clients);
            // 30,000 requests a second against 10,000 is a rise of 3.00 x.
            double meRise = scaled.me.PerSecond() / single.me.PerSecond();
            double drawRise = scaled.draws.PerSecond() / single.draws.PerSecond();
            std::printf("%d processes against 1: /users/me %.2f x, gacha draws %.2f x\n", o.processes, meRise,
                        drawRise);
            checks.push_back(
                {fmt::format("/users/me rises >= 2.5 x with {} processes", o.processes), meRise >= 2.5});
            checks.push_back(
                {fmt::format("gacha draws rise >= 2.5 x with {} processes", o.processes), drawRise >= 2.5});

            // The money-conservation race over every process.
            std::vector<Load::RacePlayer> players;
            for (int i = 0; i < 8; ++i) {
                Connection c(ports[0]);
                std::string mail = fmt::format("race{}@example.com", i), body;
                nlohmann::json creds = {{"email", mail}, {"password", "candle-light"}};
                c.Request("POST", "/register/game", "", creds.dump(), &body);
                // The answer to the registration is not looked at, since a login can only succeed
                // if the account exists. A player who fails here is left out, and the count of 8
                // in the check below then fails.
                if (c.Request("POST", "/login", "", creds.dump(), &body) != 200) continue;
                std::string token = nlohmann::json::parse(body)["access_token"];
                c.Request("GET", "/users/me", token, "", &body);
                players.push_back({token, nlohmann::json::parse(body)["user_id"].get<std::string>()});
            }
            Load::RaceOutcome race = Load::RunMoneyRace(ports, players, 8 * o.processes, 60, 17);
            for (const auto& problem : race.problems)
                std::printf("race: %s\n", problem.c_str());
            std::printf("race over %d processes: %lld answered, %lld refused, %lld failed\n", o.processes,
                        static_cast<long long>(race.answered), static_cast<long long>(race.refused),
                        static_cast<long long>(race.failed));
            // All three are needed: with a failed request or a missing player the balances would
            // prove less, even if none of them were wrong.
            checks.push_back({"every balance is what the answers said after the race",
                              race.problems.empty() && race.failed == 0 && players.size() == 8});
            // Comes after the other work on these processes, because it leaves one of them dead.
            KillOneMidLoad(o, many, checks);
            stopAll(many);
            // Each settlement ran once, whichever process did it.
            Server::ServerConfig config;
            config.dataDir = data;
            config.database = o.database;
            // Opened once all servers have stopped, so that no settlement is added while they are
            // counted.
            if (auto storage = Server::OpenStorage(config, 1, &error)) {
                storage->Read([&](Server::SqlSession& s) {
                    // A settlement run twice gives more rows than distinct pairs, such as 5
                    // against 4. The colon keeps kind and ref_id apart, so that "a1" with "2" is
                    // not taken for "a" with "12".
                    auto row =
                        s.QueryOne("SELECT COUNT(*), COUNT(DISTINCT kind || ':' || ref_id) FROM settlements");
                    std::printf("settlements: %lld, each once: %s\n", static_cast<long long>(row->Int(0)),
                                row->Int(0) == row->Int(1) ? "yes" : "NO");
                    checks.push_back({"each settlement ran once", row->Int(0) == row->Int(1)});
                });
            }
        }
    } else {
        RunSingleServerPhases(o, data, checks);
    }
    // Only the temporary folder is removed; one named with --data stays for a look afterwards.
    if (o.data.empty()) fs::remove_all(data);

    bool all = true;
    for (const Check& c : checks) {
        std::printf("%s  %s\n", c.ok ? "ok  " : "MISS", c.what.c_str());
        // No early end at the first miss, so that every budget gets its line.
        all = all && c.ok;
    }
    // 3 means measured but over budget, while 1 above means that the run could not be made.
    return all ? 0 : 3;
}
