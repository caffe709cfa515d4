#pragma once
// A headless screen with the home widgets' behaviours registered and a small master set: three ranks,
// four featured cards and the words the widgets read.
#include "masterdata/DataManager.h"
#include "platform/Scenes.h"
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
        data.SetRanks({MakeRank(1, "ブロンズ", 100, 0), MakeRank(2, "シルバー", 250, 100),
                       MakeRank(3, "ゴールド", 400, 250)});
        std::vector<CardDetail> cards;
        for (int id : {11, 12, 13, 14}) {
            CardDetail c;
            c.CardId = id;
            c.Thumb = "card_" + std::to_string(id);
            c.ThumbLarge = "card_" + std::to_string(id) + "_large";
            c.NameDic["ja"] = "カード" + std::to_string(id);
            cards.push_back(c);
        }
        data.SetCardDetails(cards);
        data.SetWords({MakeWord("battle_result_stone", "魔石"), MakeWord("item_quantity", "所持数: {0}"),
                       MakeWord("common_ok", "OK")});
    }
    template <class T>
    T* Make(const std::string& name) {
        Platform::Node* node = Platform::Templates::Create(name, screen);
        return node ? node->GetBehaviour<T>() : nullptr;
    }
    // Frames covering that many seconds.
    void Run(double seconds) { Frames(static_cast<int>(seconds * 60 + 0.5) + 1); }
    void Tap(Platform::Node* n) {
        Platform::Vec2 p = n->WorldRect().Center();
        App().Input().TouchDown(0, p, true);
        App().Input().TouchUp(0, p, true);
        Frames(2);
    }

    Platform::Node* screen = nullptr;
};

} // namespace Tallowmere::Testing
