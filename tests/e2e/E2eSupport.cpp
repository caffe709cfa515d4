/*
 * Runs the real server, relay and headless clients as child processes on loopback and lets tests
 * look at the outcome. The server must be up first, because the relay and the clients are handed
 * its URL when they start. Tests then make accounts over HTTP, start clients with JSON scripts,
 * and poll the server's SQLite file or a client's output files, since the other processes work at
 * their own pace. Ports, processes and the temporary folder belong to one sandbox and end with it.
 */
#include "E2eSupport.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace Tallowmere::Testing {

// ---- Sandbox ----

void Sandbox::StartServer(int port) {
    // An empty path selects the repository's master documents.
    const std::filesystem::path master =
        options_.master.empty() ? SourceDir() / "data" / "master" : options_.master;
    std::vector<std::string> args{
        "--port",   std::to_string(port), "--tls-port",  "-1",  "--data", (dir_ / "server").string(),
        "--master", master.string(),      "--log-level", "warn"};
    args.insert(args.end(), options_.serverArgs.begin(), options_.serverArgs.end());
    // The new process is launched before the assignment drops the old Process object, so on a
    // restart the old server has to be killed beforehand, as RestartServer does.
    server_ = std::make_unique<Process>(BinaryDir() / "server" / "tallowmere-server", args);
    serverPort_ = server_->WaitListening();
}

Sandbox::Sandbox(SandboxOptions options) : options_(std::move(options)) {
    std::filesystem::create_directories(dir_ / "server");
    // Port 0 lets the system pick a free port; the real number comes back from the "listening"
    // line, and 0 there means the start failed.
    StartServer(0);
    if (serverPort_ == 0) {
        ADD_FAILURE() << "the sandbox server did not start:\n" << server_->Stderr();
        // Leaves relay_ null and relayPort_ 0, so Ready() is false and the later null checks on
        // relay_ matter.
        return;
    }
    relay_ = std::make_unique<Process>(BinaryDir() / "relay" / "tallowmere-relay",
                                       std::vector<std::string>{"--port", "0", "--app-id", kAppId, "--api",
                                                                ApiUrl(), "--log-level", "warn"});
    relayPort_ = relay_->WaitListening();
    if (relayPort_ == 0) ADD_FAILURE() << "the relay did not start:\n" << relay_->Stderr();
}

Sandbox::~Sandbox() {
    // The relay goes first and is waited for before the server gets its signal. Both have been
    // signalled before the members are destroyed, and dir_, declared ahead of the processes, is
    // removed after them.
    for (Process* p : {relay_.get(), server_.get()}) {
        if (!p) continue;
        p->Signal(SIGTERM);
        if (p->WaitExit(10) == -1) p->Signal(SIGKILL);
    }
}

void Sandbox::KillServer() {
    if (!server_) return;
    server_->Signal(SIGKILL);
    server_->WaitExit(10);
}

void Sandbox::KillRelay() {
    if (!relay_) return;
    relay_->Signal(SIGKILL);
    relay_->WaitExit(10);
}

bool Sandbox::RestartServer() {
    // StartServer overwrites serverPort_ on every try, so the wanted port is kept here. It must
    // not change: the relay and running clients still hold the old URL.
    const int port = serverPort_;
    KillServer();
    // The port is free again once the killed server's socket is closed; a listener in TIME_WAIT does not
    // hold it (the server binds with SO_REUSEADDR), so a few tries cover a slow close.
    for (int attempt = 0; attempt < 10; ++attempt) {
        StartServer(port);
        if (serverPort_ == port) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // another process's port to free
    }
    ADD_FAILURE() << "the server did not start again on port " << port << ":\n" << server_->Stderr();
    // The failed tries left another value here; putting the port back keeps ApiUrl() stable and
    // lets a later restart aim at the same port.
    serverPort_ = port;
    return false;
}

std::unique_ptr<Process> Sandbox::StartClient(const std::string& name, const nlohmann::json& script,
                                              const std::vector<std::string>& args) {
    std::filesystem::create_directories(ClientDir(name));
    // The script lies beside the client's folder, so a second client of the same name overwrites
    // it. The name "server" would share the server's data folder.
    std::filesystem::path file = dir_ / (name + ".json");
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the client is launched.
    std::ofstream(file) << script.dump(2);
    std::vector<std::string> all = {"--headless", "--script", file.string(),
                                    "--api",      ApiUrl(),   "--app-id",
                                    kAppId,       "--data",   ClientDir(name).string(),
                                    "--lang",     "ja"};
    // The sandbox's relay, unless the test names another.
    if (std::find(args.begin(), args.end(), "--relay") == args.end()) {
        all.push_back("--relay");
        all.push_back(RelayAddress());
    }
    all.insert(all.end(), args.begin(), args.end());
    ProcessOptions options;
    options.workDir = ClientDir(name);
    return std::make_unique<Process>(BinaryDir() / "src" / "app" / "tallowmere", all, options);
}

// Each step is one JSON object, even with a single pair. Every screen or field is awaited before
// it is used, and callers append their own steps after the wait for the root screen.
nlohmann::json SignInSteps(const Account& account) {
    return nlohmann::json::array({
        {{"wait_for", "InitialScene/Button_ClickToStart"}, {"timeout", 60}},
        {{"click", "InitialScene/Button_ClickToStart"}},
        {{"wait_for", "InitialScene/Input_Mail"}, {"timeout", 30}},
        {{"type", "InitialScene/Input_Mail"}, {"text", account.email}},
        {{"type", "InitialScene/Input_Pass"}, {"text", account.password}},
        {{"key", "Enter"}},
        {{"wait_for", "RootScene"}, {"timeout", 30}},
    });
}

// True means the file exists, not that its writer has finished. With zero seconds it returns false
// without looking.
bool WaitForFile(const std::filesystem::path& file, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // With an error code, exists() doesn't throw; an error counts as not there yet.
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // another process writes it
    }
    return false;
}

// Failures are recorded but don't stop the test: the account comes back with userId empty if
// registering failed, or token empty if only the sign-in did.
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
    // Any other method name, including a lowercase "get", is sent as POST. GET and DELETE ignore
    // the body.
    httplib::Result r = method == "GET"      ? http.Get(path, headers)
                        : method == "DELETE" ? http.Delete(path, headers)
                        : method == "PUT"    ? http.Put(path, headers, body, "application/json")
                                             : http.Post(path, headers, body, "application/json");
    if (!r) return {0, ""};
    return {r->status, r->body};
}

std::vector<std::vector<std::string>> Sandbox::WaitForRows(const std::string& sql, size_t count,
                                                           double seconds) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // A query can itself wait on a database lock, so the total may run past `seconds`. On a
        // timeout the rows found so far are dropped: 1 row when 2 were asked for gives an empty
        // result.
        auto rows = Query(sql);
        if (rows.size() >= count) return rows;
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // polling another process
    }
    return {};
}

std::vector<std::vector<std::string>> Sandbox::Query(const std::string& sql) const {
    std::vector<std::vector<std::string>> rows;
    SQLite::Database db(Database().string(), SQLite::OPEN_READONLY);
    // In milliseconds: the server may be writing to the same file, so a locked read retries for up
    // to 10 seconds before it throws.
    db.setBusyTimeout(10000);
    SQLite::Statement q(db, sql);
    while (q.executeStep()) {
        std::vector<std::string> row;
        // Numbers become text too, so COUNT(*) of 2 is compared as "2". SQL NULL becomes the word
        // "NULL", which keeps it apart from an empty string.
        for (int i = 0; i < q.getColumnCount(); ++i)
            row.push_back(q.getColumn(i).isNull() ? "NULL" : q.getColumn(i).getString());
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace Tallowmere::Testing
