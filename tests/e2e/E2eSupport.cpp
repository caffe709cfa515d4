#include "E2eSupport.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <csignal>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace Tallowmere::Testing {

// ---- Sandbox ----

Sandbox::Sandbox() {
    std::filesystem::create_directories(dir_ / "server");
    server_ = std::make_unique<Process>(BinaryDir() / "server" / "tallowmere-server",
                                        std::vector<std::string>{"--port", "0", "--tls-port", "-1", "--data",
                                                                 (dir_ / "server").string(), "--master",
                                                                 (SourceDir() / "data" / "master").string(),
                                                                 "--log-level", "warn"});
    serverPort_ = server_->WaitListening();
    if (serverPort_ == 0) {
        ADD_FAILURE() << "the sandbox server did not start:\n" << server_->Stderr();
        return;
    }
    relay_ = std::make_unique<Process>(BinaryDir() / "relay" / "tallowmere-relay",
                                       std::vector<std::string>{"--port", "0", "--app-id", kAppId, "--api",
                                                                ApiUrl(), "--log-level", "warn"});
    relayPort_ = relay_->WaitListening();
    if (relayPort_ == 0) ADD_FAILURE() << "the relay did not start:\n" << relay_->Stderr();
}

Sandbox::~Sandbox() {
    for (Process* p : {relay_.get(), server_.get()}) {
        if (!p) continue;
        p->Signal(SIGTERM);
        if (p->WaitExit(10) == -1) p->Signal(SIGKILL);
    }
}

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
    httplib::Result r = method == "GET"      ? http.Get(path, headers)
                        : method == "DELETE" ? http.Delete(path, headers)
                                             : http.Post(path, headers, body, "application/json");
    if (!r) return {0, ""};
    return {r->status, r->body};
}

std::vector<std::vector<std::string>> Sandbox::Query(const std::string& sql) const {
    std::vector<std::vector<std::string>> rows;
    SQLite::Database db(Database().string(), SQLite::OPEN_READONLY);
    db.setBusyTimeout(10000);
    SQLite::Statement q(db, sql);
    while (q.executeStep()) {
        std::vector<std::string> row;
        for (int i = 0; i < q.getColumnCount(); ++i)
            row.push_back(q.getColumn(i).isNull() ? "NULL" : q.getColumn(i).getString());
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace Tallowmere::Testing
