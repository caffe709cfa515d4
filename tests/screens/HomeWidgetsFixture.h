/*
 * Puts the widget tests on an otherwise empty screen with known master data, without a server or
 * sign-in. SetUp registers the behaviours, loads the screen and fills the DataManager; a test then
 * calls Make to build one widget under that screen, and drives it with Run for time and Tap for
 * presses. The order matters, because a layout can only be given behaviours that are already
 * registered, and widgets look up ranks, cards and words in the data set here.
 */
#pragma once
// A headless screen with the home widgets' behaviours registered, three ranks of our own and the game's
// master set for cards, attacks, characters and words.
#include "masterdata/DataManager.h"
#include "platform/Scenes.h"
#include "platform/Storage.h"
#include "platform/Templates.h"
#include "screens/home/HomeBehaviours.h"
#include "shell/core/PopupBehaviours.h"
#include "support/TestSupport.h"

#include <string>
#include <vector>

namespace Tallowmere::Testing {

inline Word MakeWord(std::string key, std::string ja) {
    Word w;
    w.Name = std::move(key);
    w.Data.push_back(SingleWord{"ja", std::move(ja), "", ""});
    return w;
}

// The relegation threshold is stored in the member spelled PelegationPoint.
inline RankDetail MakeRank(int id, std::string name, int promotion, int relegation) {
    RankDetail r;
    r.RankId = id;
    r.Name = std::move(name);
    r.PromotionPoint = promotion;
    r.PelegationPoint = relegation;
    return r;
}

class HomeWidgetsTest : public HeadlessTest {
protected:
    void SetUp() override {
        RegisterPopupBehaviours();
        RegisterHomeBehaviours();
        Platform::Templates::Add("HomeWidgetsTestScreen",
                                 nlohmann::json::parse(R"({"kind": "Image", "color": "#101010"})"));
        screen = Platform::Scenes::Load("HomeWidgetsTestScreen", Platform::LoadMode::Single);
        DataManager& data = DataManager::Ensure();
        // Each rank's promotion threshold equals the next one's relegation threshold (100, then
        // 250), so the ranks join without gaps.
        data.SetRanks({MakeRank(1, "ブロンズ", 100, 0), MakeRank(2, "シルバー", 250, 100),
                       MakeRank(3, "ゴールド", 400, 250)});
        // The game's own master set for the cards, their attacks and the words.
        auto master = SourceDir() / "data" / "master";
        // A file that can't be read becomes an empty string, which leaves it to the assertions
        // below to stop the test.
        auto read = [&](const char* name) { return Platform::ReadFile(master / name).value_or(""); };
        ASSERT_TRUE(data.SetCardsMasterFromJson(read("Cards"), read("CardWord")));
        ASSERT_TRUE(data.SetAttacksMasterFromJson(read("Attacks")));
        ASSERT_TRUE(data.SetTimelinesMasterFromJson(read("Timelines")));
        ASSERT_TRUE(data.SetSourcePosMasterFromJson(read("SourcePos")));
        ASSERT_TRUE(data.SetDebuffMasterFromJson(read("Debuff")));
        ASSERT_TRUE(data.SetObjectMasterFromJson(read("Object")));
        ASSERT_TRUE(data.SetCharacterMasterFromJson(read("Character")));
        ASSERT_TRUE(data.SetWordMasterFromJson(read("Word")));
    }
    template <class T>
    T* Make(const std::string& name) {
        // Null means that the template could not be created or lacks the behaviour, so tests
        // assert on the result first.
        Platform::Node* node = Platform::Templates::Create(name, screen);
        return node ? node->GetBehaviour<T>() : nullptr;
    }
    // Frames covering that many seconds.
    void Run(double seconds) { Frames(static_cast<int>(seconds * 60 + 0.5) + 1); }
    // Presses and releases in the same frame as a mouse, then allows two frames for the press to
    // be handled.
    void Tap(Platform::Node* n) {
        Platform::Vec2 p = n->WorldRect().Center();
        App().Input().TouchDown(0, p, true);
        App().Input().TouchUp(0, p, true);
        Frames(2);
    }

    Platform::Node* screen = nullptr;
};

} // namespace Tallowmere::Testing
