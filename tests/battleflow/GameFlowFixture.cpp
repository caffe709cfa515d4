/*
 * Builds a battle screen a test can step frame by frame, backed by a local HTTP server and the
 * sample master data. SetUp registers the server's answers and starts it, and only then sets up
 * the client, whose settings need the server's address. A test next calls MakeScene, followed by
 * MatchOnline for PvP or StartTraining for training. The request handlers run on the HTTP server's
 * threads, so the recorded bodies and the queued settlements are touched under bodiesMutex.
 */
#include "GameFlowFixture.h"

#include "battle/EnemyChara.h"
#include "battle/MyChara.h"
#include "battleflow/BattleFlowBehaviours.h"
#include "battleflow/GameEvents.h"
#include "battleflow/MockServer.h"
#include "platform/Text.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupBehaviours.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace Tallowmere::Testing {

namespace {
// Reads in binary, so the text reaches the parser byte for byte. A file that can't be opened gives
// an empty string; the failure shows where the text is parsed.
std::string ReadMasterText(const char* name) {
    std::ifstream in(std::filesystem::path(TM_MASTER_DIR) / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

// ASSERT_TRUE leaves just this function, which must therefore return void. The caller carries on
// after a failed load, with the failure recorded.
void LoadSampleMasterStore(DataManager& store) {
    LoadSampleMaster(store);
    auto cards = store.SetCardsMasterFromJson(ReadMasterText("Cards"), ReadMasterText("CardWord"));
    ASSERT_TRUE(cards) << cards.Error();
    auto words = store.SetWordMasterFromJson(ReadMasterText("Word"));
    ASSERT_TRUE(words) << words.Error();
}

void GameFlowFixture::SetUp() {
    HeadlessTest::SetUp();
    auto& s = api.Server();
    s.Post("/battles/complete", [this](const httplib::Request& req, httplib::Response& res) {
        {
            // Recorded before the status is looked at, so Reports also returns reports that were
            // refused.
            std::lock_guard<std::mutex> lock(bodiesMutex);
            bodies.emplace_back(req.path, req.body);
        }
        res.status = completeStatus;
        if (completeStatus >= 400) {
            res.set_content(R"({"message":"refused"})", "application/json");
            return;
        }
        std::string settlement;
        {
            std::lock_guard<std::mutex> lock(bodiesMutex);
            // Settlements are handed out first in, first out, and a refused report uses none. With
            // "a" and "b" queued, the first two accepted reports get them and the third gets an
            // answer without the key. The text is pasted into the JSON as it is, so it must need
            // no escaping.
            if (!settlements.empty()) {
                settlement = settlements.front();
                settlements.erase(settlements.begin());
            }
        }
        res.set_content(
            R"({"ranked_results":{"before_match":{"rank_id":1,"rank_points":0,"ranking":0},)"
            R"("results":{"rank_id":1,"rank_points":0,"ranking":0},"rewards":[]},)"
            R"("character":{"character_id":1,"user_id":1,"level_before":1,"level_after":1,)"
            R"("experience_before":0,"experience_after":100,"change":100,"daily_limit":false},)"
            R"("gacha":{"before":300,"change":10,"after":310,"limit":false})" +
                (settlement.empty() ? std::string() : R"(,"settlement":")" + settlement + R"(")") + "}",
            "application/json");
    });
    s.Post("/battles/begin", [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> lock(bodiesMutex);
            bodies.emplace_back(req.path, req.body);
        }
        res.set_content(R"({"battle_id":1})", "application/json");
    });
    s.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    // The file store's version, for the update check on the way home.
    s.Get("/public/Version", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(ReadMasterText("Version"), "application/json");
    });
    s.Get(R"(/users/.*/icon)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"icon_uri":""})", "application/json");
    });
    api.Start();
    StartClient();
}

void GameFlowFixture::StartClient() {
    RegisterPopupBehaviours();
    RegisterBattleFlowBehaviours();
    // The settings outlive a single test, so they start from defaults here and are put back in
    // TearDown.
    GameManager::Settings() = ClientSettings{};
    GameManager::Settings().baseURI = api.Url();
    GameManager::Settings().masterDataURI = api.Url();
    App().Credentials().Set(GameManager::tokenName, "token-1");
    GameManager& gm = GameManager::Ensure();
    gm.MyUserData.UserName = "Tester";
    gm.MyUserData.UserId = "1";
    store = &DataManager::Ensure();
    LoadSampleMasterStore(*store);
    // Parsing without exceptions: an unreadable document gives a discarded value, and
    // masterVersion is then left alone. Otherwise the store holds the same version the server
    // answers with.
    auto version = nlohmann::json::parse(ReadMasterText("Version"), nullptr, false);
    if (version.is_object()) store->masterVersion = version.value("UpdateDate", -1);
}

void GameFlowFixture::TearDown() {
    GameManager::Settings() = ClientSettings{};
    HeadlessTest::TearDown();
}

GameScene& GameFlowFixture::MakeScene(GameModeType mode, Parts parts) {
    // The texts and the popup are created before the GameScene behaviour is added, so they already
    // exist under the node when it starts.
    Platform::Node* node = App().Root().Create<Platform::Node>("GameScene");
    if (parts.texts) {
        node->Create<Platform::Text>("Text_Turn");
        node->Create<Platform::Text>("Text_Time");
    }
    if (parts.cardPopup) {
        Platform::Node* popupNode = node->Create<Platform::Node>("PopupSelectCard");
        cardPopup = popupNode->AddBehaviour<PopupSelectCard>();
    }
    scene = node->AddBehaviour<GameScene>();
    scene->SetRandomXor(&random);
    EXPECT_TRUE(scene->InitBattle(mode, *store));
    if (mode == GameModeType::PvP) {
        auto recording = std::make_unique<RecordingServer>();
        // The scene owns the server; this is a plain pointer to it for the tests. In the other
        // modes it stays null, so Server() may be used only after a PvP scene was made.
        server = recording.get();
        scene->SetBattleServer(std::move(recording));
    } else {
        auto mock = std::make_unique<MockServer>();
        mock->Callback = scene;
        scene->SetBattleServer(std::move(mock));
    }
    scene->SetPlayerCharacter(1, 1);
    return *scene;
}

// Needs a PvP scene from MakeScene. The opponent's data is written by the event class itself, so
// it has the form a real sender's content has: user "2", character 2 at level 1, time 0, rank 1
// and 100 points.
void GameFlowFixture::MatchOnline() {
    scene->OnJoinedRoom();
    scene->OnMatch();
    scene->OnEvent(static_cast<uint8_t>(EEventType::INITIAL_DATA),
                   InitializeDataEvent("2", 2, 1, 0, 1, 100).Serialize());
}

void GameFlowFixture::StartTraining(std::vector<st_SingleDeckCard> deck) {
    scene->DeckLoaded(std::move(deck), 1, 1);
    // A scene made without the card popup can't pass this: the condition stays false for all 20
    // frames.
    ASSERT_TRUE(StepUntil([this] { return cardPopup && cardPopup->IsOpen(); }, 20));
}

// The ids count upwards from firstCard, one card each: Deck(3, 5) gives cards 5, 6 and 7.
std::vector<st_SingleDeckCard> GameFlowFixture::Deck(int count, int firstCard) {
    std::vector<st_SingleDeckCard> out;
    for (int i = 0; i < count; ++i)
        out.push_back({firstCard + i});
    return out;
}

bool GameFlowFixture::StepUntil(const std::function<bool()>& pred, int limit, double dt) {
    // `limit` counts frames of game time; a frame with a request still on its way to the local server is
    // not counted (a loaded machine answers late in wall time, not in frames), up to a hard wall-clock cap.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int n = 0; n < limit;) {
        if (pred()) return true;
        const bool waiting = App().Network().InFlight() > 0;
        Frames(1, dt);
        // A frame goes uncounted only if a request was under way both before and after it. Once
        // the 60 seconds are over every frame counts again, so the loop ends even if an answer
        // never comes.
        if (waiting && App().Network().InFlight() > 0 && std::chrono::steady_clock::now() < deadline)
            App().Network().Wait(1);
        else
            ++n;
    }
    return pred();
}

// Bodies come back in order of arrival. One that isn't JSON fails the test but stays in the list,
// so the count of reports remains right.
std::vector<nlohmann::json> GameFlowFixture::Reports(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::lock_guard<std::mutex> lock(bodiesMutex);
    for (const auto& [seenPath, body] : bodies)
        if (seenPath == path) {
            out.push_back(nlohmann::json::parse(body, nullptr, false));
            EXPECT_FALSE(out.back().is_discarded()) << body.substr(0, 300);
        }
    return out;
}

} // namespace Tallowmere::Testing
