#pragma once
// The battle screen's flow headless: the whole sample master data in the DataManager (battle records,
// cards and words), a real HTTP server on 127.0.0.1 standing in for the battle bookkeeping of the API
// server (it records the reports and answers them), and a battle screen on a bare node with the parts
// a test asks for (texts, the card selection popup) so their state can be read.
#include "BattleFlowFixture.h"
#include "battleflow/CardSelection.h"
#include "battleflow/GameScene.h"
#include "masterdata/DataManager.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace Tallowmere::Testing {

// Loads every sample master document into the store.
void LoadSampleMasterStore(DataManager& store);

class GameFlowFixture : public HeadlessTest {
protected:
    void SetUp() override;
    void TearDown() override;

    struct Parts {
        bool texts = true;     // Text_Turn, Text_Time
        bool cardPopup = true; // a bare PopupSelectCard (ten slots, five picks)
    };
    // What a client of this fixture holds beside the server: the settings, the token, the player and the
    // master data (SetUp calls it; a test calls it again after RestartApp).
    void StartClient();
    // A battle screen in that mode, set up and not yet connected. PvP gets a RecordingServer.
    GameScene& MakeScene(GameModeType mode, Parts parts);
    GameScene& MakeScene(GameModeType mode) { return MakeScene(mode, Parts{}); }
    // PvP: the opponent matched and its initial data applied (the battle-begin report sent).
    void MatchOnline();
    // Training: connects the mock with that deck and steps until the card selection is open.
    void StartTraining(std::vector<st_SingleDeckCard> deck);
    // n copies of cards 1, 2, 3, ...
    static std::vector<st_SingleDeckCard> Deck(int count, int firstCard = 1);
    // Steps until pred holds, at most `limit` frames of dt.
    bool StepUntil(const std::function<bool()>& pred, int limit = 600, double dt = 1.0 / 60);
    // The report bodies the server received on that path.
    std::vector<nlohmann::json> Reports(const std::string& path);

    DataManager& Store() { return *store; }
    GameScene& Scene() { return *scene; }
    PopupSelectCard& Cards() { return *cardPopup; }
    RecordingServer& Server() { return *server; }

    DataManager* store = nullptr;
    GameScene* scene = nullptr;
    PopupSelectCard* cardPopup = nullptr;
    RecordingServer* server = nullptr;
    Xorshift random{uint64_t{1}};
    int completeStatus = 200; // the status /battles/complete answers with
    // The "settlement" of its answers, one per report in order (none once they are used up).
    std::vector<std::string> settlements;
    std::mutex bodiesMutex;
    std::vector<std::pair<std::string, std::string>> bodies; // path, body of every POST
    // Last, so it stops (and its handlers end) before what they write to goes away.
    TestHttpServer api;
};

} // namespace Tallowmere::Testing
