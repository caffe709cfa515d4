#pragma once
// The battle result: who won, both players' HP counting down, for ranked battles the rank points with
// promotion and relegation, the rank rewards and the ranking, then the gained stones and the
// character's experience with the level-up popup. The buttons (retry, rankings, home) appear when the
// display is complete.
//
// The display is two tasks: the HP task starts when the "Show" clip ends, the rank task (rank, ranking,
// stones, experience) when "ShowResult" ends. The rank window, the reward popup and the buttons' actions
// are reached through hooks, so the popup runs without the screens that own them; without a hook the
// popup's own parts show the rank and a message popup lists the rewards.
//
// Parts (named as the fields): "Win", "Lose", "Draw" (title roots), "Player1Name", "Player1Icon",
// "Player1HPBar", "Player1HPText" and the same for Player2, "CharaImage", "CharaThumb", "GachaLimit",
// "ExpLimit", "RankingWindow" (with "RankIcon", "RankNameText", "CurrentPointText"), "Text_AddRankPoint",
// "Text_Ranking", "Text_Stone", "Text_AddStone", "Text_Exp", "Text_AddExp", "PopupRankUp", "PopupLevelUp",
// "RetryButton", "RankingButton", "HomeButton".
#include "api/RankingRequest.h"
#include "battleflow/BattleUserData.h"
#include "shell/core/BasePopup.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

namespace Platform {
class Image;
class Text;
} // namespace Platform

class PopupRankUp;
class PopupLevelUp;

class PopupResult : public BasePopup {
public:
    // The parts of the battle-complete answer that the result shows (the names of its keys).
    struct Match {
        int32_t rank_id = 0;
        int32_t rank_points = 0;
        int32_t ranking = 0;
    };
    struct Reward {
        int32_t reward_type = 0; // 1: an item (reward_id), any other above 0: stones
        int32_t quantity = 0;
        int32_t reward_id = 0;
        std::string name;
        std::string icon_uri;
    };
    struct Report {
        Match before_match, results;
        std::vector<Reward> rewards;
        uint32_t character_id = 0;
        uint32_t experience_before = 0, experience_after = 0;
        bool daily_limit = false;
        uint32_t gacha_before = 0, gacha_after = 0;
        bool gacha_limit = false;
    };
    // The report of a battle-complete answer (any record with its keys: ranked_results, character,
    // gacha).
    template <class Response>
    static Report ReportOf(const Response& r);

    // ---- hooks ----
    // Shows the rank window: rank id, points, ranking. Without one the popup's own parts show it.
    std::function<void(int32_t rankId, int32_t points, int32_t ranking)> ShowRankWindow;
    // Shows the rewards under a title and calls onClosed when the player closed them. Without one a
    // message popup lists them.
    std::function<void(const std::string& title, const std::vector<RankingRequest::SingleReward>& rewards,
                       std::function<void()> onClosed)>
        ShowRewards;
    // The buttons.
    std::function<void()> OnRetry, OnRanking, OnHome;

    static constexpr const char* cTemplate = "PopupResult";
    static PopupResult* Create(Platform::Node* parent = nullptr);

    void ShowFree(EResult Result, const BattleUserData& Player1UserData, int32_t Player1HP,
                  const BattleUserData& Player2UserData, int32_t Player2HP, const Report& response,
                  std::function<void()> _AfterShow);
    void ShowRank(EResult Result, const BattleUserData& Player1UserData, int32_t Player1HP,
                  const BattleUserData& Player2UserData, int32_t Player2HP, const Report& response,
                  std::function<void()> _AfterShow);
    // A ranked battle outside the running season has no ranking: both positions become 0.
    static void ClearRankingsOutsideSeason(Report& report, const RankingRequest::SeasonResponse& season,
                                           TimePoint now);

    void Awake() override;
    void OnFinishAnimation(const std::string& name) override;

    // ---- state ----
    bool _rank = false;
    EResult _result = EResult::NONE;
    int32_t _Player1HP = 0, _Player1MaxHP = 0, _Player2HP = 0, _Player2MaxHP = 0;
    int32_t _ShownPlayer1HP = 0, _ShownPlayer2HP = 0;
    int32_t _StartRankPoint = 0, _CurrentRankPoint = 0, _FinalRankPoint = 0;
    int32_t _CurrentRankId = 0, _FinalRankId = 0;
    int32_t _StartRanking = 0, _CurrentRanking = 0, _FinalRanking = 0;
    uint32_t _StartStone = 0, _CurrentStone = 0, _RewardStone = 0, _FinalStone = 0;
    uint32_t _StartExp = 0, _CurrentExp = 0, _FinalExp = 0;
    std::vector<RankingRequest::SingleReward> _rewards;
    std::function<void()> AfterShow;
    Report _response;
    // Set when the whole display has run (the buttons are shown).
    bool DisplayComplete() const { return _complete; }

    PopupRankUp* GetPopupRankUp() const { return _popupRankUp; }
    PopupLevelUp* GetPopupLevelUp() const { return _popupLevelUp; }

private:
    void InitCommon(EResult Result, const BattleUserData& p1, int32_t hp1, const BattleUserData& p2,
                    int32_t hp2, const Report& response, std::function<void()> afterShow);
    Platform::Task<> HpTask();
    Platform::Task<> RankTask();
    Platform::Task<> CountRankPoints();
    Platform::Task<> CountRanking();
    Platform::Task<> CountStones();
    Platform::Task<> CountExp();
    void SetRankWindow(int32_t rankId, int32_t points, int32_t ranking);
    void SetHp(int which, int32_t shown, int32_t max);
    static void SetText(Platform::Text* text, const std::string& value);

    Platform::Node *Win = nullptr, *Lose = nullptr, *Draw = nullptr;
    Platform::Text *Player1Name = nullptr, *Player2Name = nullptr, *Player1HPText = nullptr,
                   *Player2HPText = nullptr;
    Platform::Image *Player1Icon = nullptr, *Player2Icon = nullptr, *Player1HPBar = nullptr,
                    *Player2HPBar = nullptr, *CharaImage = nullptr, *CharaThumb = nullptr;
    Platform::Node *GachaLimit = nullptr, *ExpLimit = nullptr, *RankingWindow = nullptr;
    Platform::Image* RankIcon = nullptr;
    Platform::Text *RankNameText = nullptr, *CurrentPointText = nullptr, *Text_AddRankPoint = nullptr,
                   *Text_Ranking = nullptr, *Text_Stone = nullptr, *Text_AddStone = nullptr,
                   *Text_Exp = nullptr, *Text_AddExp = nullptr;
    Platform::Button *RetryButton = nullptr, *RankingButton = nullptr, *HomeButton = nullptr;
    PopupRankUp* _popupRankUp = nullptr;
    PopupLevelUp* _popupLevelUp = nullptr;
    bool _complete = false;
    bool _rewardsShown = false;
};

template <class Response>
PopupResult::Report PopupResult::ReportOf(const Response& r) {
    Report out;
    const auto& ranked = r.ranked_results;
    out.before_match = {ranked.before_match.rank_id, ranked.before_match.rank_points,
                        ranked.before_match.ranking};
    out.results = {ranked.results.rank_id, ranked.results.rank_points, ranked.results.ranking};
    for (const auto& reward : ranked.rewards)
        out.rewards.push_back(
            {reward.reward_type, reward.quantity, reward.reward_id, reward.name, reward.icon_uri});
    out.character_id = r.character.character_id;
    out.experience_before = r.character.experience_before;
    out.experience_after = r.character.experience_after;
    out.daily_limit = r.character.daily_limit;
    out.gacha_before = r.gacha.before;
    out.gacha_after = r.gacha.after;
    out.gacha_limit = r.gacha.limit;
    return out;
}

// Registers PopupResult, PopupRankUp and PopupLevelUp as layout behaviours (safe to call again).
void RegisterResultBehaviours();

} // namespace Tallowmere
