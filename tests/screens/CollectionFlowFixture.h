#pragma once
// The collection screens end to end: the real client, headless, opened with --start on a content screen
// (through the start screen's sign-in with a stored token and the root screen), runs automation scripts
// against the real sandbox server started with a fresh data folder. Players are made through the
// server's own sign-up; what a script needs to know (card ids, deck ids, user ids) is read from the
// server before it is written.
#include "SandboxProcesses.h"
#include "SqliteStorage.h"

#include <functional>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace Tallowmere::Testing {

std::filesystem::path SampleMaster();
nlohmann::json ReadJsonFile(const std::filesystem::path& file);
// The card's rarity in the sample master (0 for an unknown card).
int Rarity(int cardId);
// The sample master's card record.
const nlohmann::json& MasterCard(int cardId);

// One signed-up player of the sandbox server.
struct Player {
    std::string token;
    int64_t id = 0;
};

class CollectionFlowTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Signs a new player up and in; `client` gets its token when set (the client signs in with it).
    Player SignUp(const std::string& email, const std::filesystem::path& client = {});
    nlohmann::json Get(const std::string& path, const Player& who);
    nlohmann::json Get(const std::string& path) { return Get(path, me); }
    void Sql(const std::function<void(Server::SqlSession&)>& work);
    // Runs the client of `client` with --start and the script, after the start screen's tap to start.
    ClientRun Run(const std::string& start, const nlohmann::json& steps,
                  const std::filesystem::path& client = {});
    // The client wrote no error or warning, besides lines holding one of `allowed`.
    static void ExpectCleanLog(const ClientRun& r, const std::vector<std::string>& allowed = {});
    std::string Explain(const ClientRun& r) const;

    TempDir dir;
    std::unique_ptr<SandboxServer> server;
    std::unique_ptr<httplib::Client> http;
    Player me;
    std::string token; // me's
};

} // namespace Tallowmere::Testing
