/*
 * Shows the outcome of a battle, then counts HP, rank points, ranking, stones and experience from
 * their old to their new values. ShowFree and ShowRank both end in InitCommon, which stores the
 * start and final values and draws the starting state. The base Show leads to HpTask, and HpTask
 * leads to RankTask, by way of the "ShowResult" clip if the layout has one. RankTask awaits the
 * remaining counts one after another and then reveals the buttons. The counts work on shared
 * members, so a new show cancels the running tasks first.
 */
#include "battleflow/PopupResult.h"

#include "battleflow/PopupLevelUp.h"
#include "battleflow/PopupRankUp.h"
#include "battleflow/PopupResultRules.h"
#include "masterdata/DataManager.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/PopupBehaviours.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/SoundManager.h"

#include <algorithm>
#include <memory>

namespace Tallowmere {

using namespace Platform;
using Rules = PopupResultRules;

namespace {
// Takes a pointer to the member that holds the sound's name, so the name is read from the live
// manager at the moment of playing. Without a manager the call is silent.
void PlaySe(const std::string SoundManager::*slot) {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySe(sound->*slot);
}

// The hook is a pointer to member and is read at the click, so an action assigned after Awake
// still takes effect and an empty one is ignored. The locked pointer keeps the popup alive while
// its action runs.
template <class P>
void Bind(Button* button, P* popup, std::function<void()> P::*hook) {
    if (!button) return;
    std::weak_ptr<Behaviour> weak = popup->weak_from_this();
    button->onClick.Add([weak, hook] {
        auto self = weak.lock();
        if (!self) return;
        auto& action = static_cast<P*>(self.get())->*hook;
        if (action) action();
    });
}
} // namespace

PopupResult* PopupResult::Create(Node* parent) {
    return CreateFromTemplate<PopupResult>(cTemplate, parent);
}

void PopupResult::Awake() {
    BasePopup::Awake();
    Win = Require("Win");
    Lose = Require("Lose");
    Draw = Require("Draw");
    Player1Name = Require<Text>("Player1Name");
    Player2Name = Require<Text>("Player2Name");
    Player1Icon = Require<Image>("Player1Icon");
    Player2Icon = Require<Image>("Player2Icon");
    Player1HPBar = Require<Image>("Player1HPBar");
    Player2HPBar = Require<Image>("Player2HPBar");
    Player1HPText = Require<Text>("Player1HPText");
    Player2HPText = Require<Text>("Player2HPText");
    CharaImage = Require<Image>("CharaImage");
    CharaThumb = Require<Image>("CharaThumb");
    GachaLimit = Require("GachaLimit");
    ExpLimit = Require("ExpLimit");
    RankingWindow = Require("RankingWindow");
    // These parts are optional because SetRankWindow can hand the drawing to the ShowRankWindow
    // hook instead.
    RankIcon = Optional<Image>("RankIcon");
    RankNameText = Optional<Text>("RankNameText");
    CurrentPointText = Optional<Text>("CurrentPointText");
    Text_AddRankPoint = Require<Text>("Text_AddRankPoint");
    Text_Ranking = Require<Text>("Text_Ranking");
    Text_Stone = Require<Text>("Text_Stone");
    Text_AddStone = Require<Text>("Text_AddStone");
    Text_Exp = Require<Text>("Text_Exp");
    Text_AddExp = Require<Text>("Text_AddExp");
    RetryButton = Require<Button>("RetryButton");
    RankingButton = Require<Button>("RankingButton");
    HomeButton = Require<Button>("HomeButton");
    if (Node* n = Require("PopupRankUp")) _popupRankUp = n->GetBehaviour<PopupRankUp>();
    if (Node* n = Require("PopupLevelUp")) _popupLevelUp = n->GetBehaviour<PopupLevelUp>();
    Bind(RetryButton, this, &PopupResult::OnRetry);
    Bind(RankingButton, this, &PopupResult::OnRanking);
    Bind(HomeButton, this, &PopupResult::OnHome);
}

// Has to be applied to the report before it goes to ShowRank, because InitCommon copies it. With
// both places at 0, CountRanking sees no change and counts nothing.
void PopupResult::ClearRankingsOutsideSeason(Report& report, const RankingRequest::SeasonResponse& season,
                                             TimePoint now) {
    if (season.current_season.IsRunning(now)) return;
    report.before_match.ranking = 0;
    report.results.ranking = 0;
}

void PopupResult::ShowFree(EResult Result, const BattleUserData& Player1UserData, int32_t Player1HP,
                           const BattleUserData& Player2UserData, int32_t Player2HP, const Report& response,
                           std::function<void()> _AfterShow) {
    _rank = false;
    InitCommon(Result, Player1UserData, Player1HP, Player2UserData, Player2HP, response,
               std::move(_AfterShow));
}

void PopupResult::ShowRank(EResult Result, const BattleUserData& Player1UserData, int32_t Player1HP,
                           const BattleUserData& Player2UserData, int32_t Player2HP, const Report& response,
                           std::function<void()> _AfterShow) {
    _rank = true;
    InitCommon(Result, Player1UserData, Player1HP, Player2UserData, Player2HP, response,
               std::move(_AfterShow));
}

void PopupResult::SetText(Text* text, const std::string& value) {
    if (text) text->SetText(value);
}

void PopupResult::SetHp(int which, int32_t shown, int32_t max) {
    Text* text = which == 1 ? Player1HPText : Player2HPText;
    Image* bar = which == 1 ? Player1HPBar : Player2HPBar;
    SetText(text, std::to_string(shown));
    // A maximum of 0 or less gives an empty bar instead of a division by zero. The number is shown
    // as given, while the fill is limited to 0 to 1: 30 of 120 HP fills 0.25.
    if (bar)
        bar->SetFillAmount(max > 0 ? std::clamp(static_cast<float>(shown) / static_cast<float>(max), 0.f, 1.f)
                                   : 0.f);
}

void PopupResult::SetRankWindow(int32_t rankId, int32_t points, int32_t ranking) {
    // The hook replaces the built-in drawing completely; the optional parts found in Awake are not
    // touched then.
    if (ShowRankWindow) {
        ShowRankWindow(rankId, points, ranking);
        return;
    }
    SetText(RankNameText, DataManager::Ensure().GetRankDetail(rankId).Name);
    SetText(CurrentPointText, Rules::Grouped(points) + "P");
    if (RankIcon) RankIcon->SetPicture("Images/RankIcons/Rank_" + std::to_string(rankId));
    if (Text* rankingText = Optional<Text>("CurrentRankingText"))
        rankingText->SetText(Rules::RankingText(ranking));
}

void PopupResult::InitCommon(EResult Result, const BattleUserData& p1, int32_t hp1, const BattleUserData& p2,
                             int32_t hp2, const Report& response, std::function<void()> afterShow) {
    // An empty action keeps the one set earlier, so AfterShow may also be assigned directly before
    // the show.
    if (afterShow) AfterShow = std::move(afterShow);
    // Tasks left from an earlier show would go on writing to the counters and texts that are reset
    // below, so they are stopped first.
    Tasks().CancelAll();
    _complete = false;
    _rewardsShown = false;
    _response = response;
    _result = Result;

    SetText(Player1Name, p1.Data.UserName);
    SetText(Player2Name, p2.Data.UserName);
    // A player without an icon keeps the layout's placeholder.
    if (Player1Icon && !p1.Data.Icon.Empty()) Player1Icon->SetSprite(p1.Data.Icon);
    if (Player2Icon && !p2.Data.Icon.Empty()) Player2Icon->SetSprite(p2.Data.Icon);
    _Player1MaxHP = p1.Params.Hp;
    _Player2MaxHP = p2.Params.Hp;
    _Player1HP = hp1;
    _Player2HP = hp2;
    // Both bars start full, whatever the battle left. HpTask later lowers them to the final HP
    // stored above.
    _ShownPlayer1HP = _Player1MaxHP;
    _ShownPlayer2HP = _Player2MaxHP;
    SetHp(1, _Player1MaxHP, _Player1MaxHP);
    SetHp(2, _Player2MaxHP, _Player2MaxHP);

    if (Win) Win->SetActive(Result == EResult::WIN);
    if (Lose) Lose->SetActive(Result == EResult::LOSE);
    if (Draw) Draw->SetActive(Result == EResult::DRAW);
    switch (Result) {
    case EResult::WIN:
        PlaySe(&SoundManager::SE_RESULT_WIN);
        break;
    case EResult::LOSE:
        PlaySe(&SoundManager::SE_RESULT_LOSE);
        break;
    case EResult::DRAW:
        PlaySe(&SoundManager::SE_RESULT_DRAW);
        break;
    case EResult::NONE:
        break;
    }

    CharacterDetail chara = DataManager::Ensure().GetCharacterData(p1.CharaId);
    std::string resource = std::to_string(chara.ResourceId);
    if (CharaImage) CharaImage->SetPicture("Images/Characters/Home_Chara_" + resource);
    if (CharaThumb) CharaThumb->SetPicture("Images/Characters/Ingame_Chara_" + resource);
    if (GachaLimit) GachaLimit->SetActive(response.gacha_limit);
    if (ExpLimit) ExpLimit->SetActive(response.daily_limit);

    if (RankingWindow) RankingWindow->SetActive(_rank);
    if (Node* rankPart = Optional("RankPart")) rankPart->SetActive(_rank);
    _rewards.clear();
    // In a free battle the rank counters keep their old values; RankTask does not read them then.
    if (_rank) {
        const Match& before = response.before_match;
        SetRankWindow(before.rank_id, before.rank_points, before.ranking);
        _StartRankPoint = _CurrentRankPoint = before.rank_points;
        _FinalRankPoint = response.results.rank_points;
        SetText(Text_AddRankPoint, "0");
        _CurrentRankId = before.rank_id;
        _FinalRankId = response.results.rank_id;
        _StartRanking = _CurrentRanking = before.ranking;
        _FinalRanking = response.results.ranking;
        SetText(Text_Ranking, Rules::RankingText(_CurrentRanking));
    }

    SetText(Text_Stone, Rules::Grouped(response.gacha_before));
    SetText(Text_AddStone, "0");
    SetText(Text_Exp, Rules::Grouped(response.experience_before));
    SetText(Text_AddExp, "0");
    // _RewardStone starts at the count before the battle and grows by the rewards below. It is the
    // number shown once the reward popup opens, ahead of the regular stone count.
    _StartStone = _CurrentStone = _RewardStone = response.gacha_before;
    _FinalStone = response.gacha_after;
    _StartExp = _CurrentExp = response.experience_before;
    _FinalExp = response.experience_after;

    // Rewards are collected for rank battles only, since they are presented during a promotion.
    // Entries with a type of 0 or less are dropped.
    if (_rank) {
        for (const Reward& r : response.rewards) {
            if (r.reward_type <= 0) continue;
            RankingRequest::SingleReward entry;
            entry.item_type = r.reward_type;
            entry.quantity = r.quantity;
            entry.name = r.name;
            entry.icon_uri = r.icon_uri;
            // Type 1 refers to an item by its id. Other types add their quantity to the stones, a
            // negative one counting as 0: 100 stones before and a reward of 50 give a _RewardStone
            // of 150.
            if (r.reward_type == 1)
                entry.item_id = r.reward_id;
            else
                _RewardStone += static_cast<uint32_t>(std::max(r.quantity, 0));
            _rewards.push_back(std::move(entry));
        }
    }
    // The buttons stay hidden until RankTask has finished, so the player cannot leave in the
    // middle of the counting through them.
    for (Button* b : {RetryButton, RankingButton, HomeButton})
        if (b) b->SetActive(false);

    std::weak_ptr<Behaviour> weak = weak_from_this();
    Show([weak] {
        auto self = weak.lock();
        if (!self) return;
        auto* popup = static_cast<PopupResult*>(self.get());
        popup->Tasks().Run(popup->HpTask());
    });
}

void PopupResult::OnFinishAnimation(const std::string& name) {
    BasePopup::OnFinishAnimation(name);
    // Other clips of this popup, such as "ShowStone" and "ShowExp", are played by RankTask's own
    // counts and must not start it again.
    if (name == "ShowResult") Tasks().Run(RankTask());
}

// Lowers both HP displays in step, each stopping at its own final value. After the first second
// the display is already one step below the maximum; the clamp at the top of the loop corrects
// this for a player who lost less than a step, so an unhurt player stays at full HP.
Task<> PopupResult::HpTask() {
    co_await WaitSeconds(1);
    _ShownPlayer1HP = _Player1MaxHP - Rules::HpStep;
    _ShownPlayer2HP = _Player2MaxHP - Rules::HpStep;
    while (true) {
        _ShownPlayer1HP = std::max(_ShownPlayer1HP, _Player1HP);
        _ShownPlayer2HP = std::max(_ShownPlayer2HP, _Player2HP);
        SetHp(1, _ShownPlayer1HP, _Player1MaxHP);
        SetHp(2, _ShownPlayer2HP, _Player2MaxHP);
        if (_ShownPlayer1HP == _Player1HP && _ShownPlayer2HP == _Player2HP) break;
        _ShownPlayer1HP -= Rules::HpStep;
        _ShownPlayer2HP -= Rules::HpStep;
        co_await WaitSeconds(Rules::HpInterval);
    }
    co_await WaitSeconds(1);
    // When the clip exists, OnFinishAnimation starts RankTask at its end. Without it that call
    // would never come, so the task is started here.
    if (HasAnimation("ShowResult"))
        PlayAnimation("ShowResult");
    else
        Tasks().Run(RankTask());
}

// Moves the points toward the final value and checks after each step whether the shown rank is
// left. _CurrentRankId changes by one rank at a time, so a large change passes through the ranks
// between and shows a popup for each. The loop ends only on equality and therefore relies on
// StepToward landing exactly on the target.
Task<> PopupResult::CountRankPoints() {
    DataManager& data = DataManager::Ensure();
    while (_CurrentRankPoint != _FinalRankPoint) {
        co_await WaitSeconds(Rules::RankPointInterval);
        _CurrentRankPoint = static_cast<int32_t>(Rules::StepToward(_CurrentRankPoint, _FinalRankPoint));
        SetText(Text_AddRankPoint, Rules::Signed(_CurrentRankPoint - _StartRankPoint));
        RankDetail shown = data.GetRankDetail(_CurrentRankId);
        switch (Rules::RankStep(shown, _CurrentRankPoint, data.GetRankCount())) {
        case Rules::RankChange::DEMOTION:
            // The window still shows the old rank while the popup plays; the id changes only after
            // the wait. The ranking is passed as 0 here because CountRanking deals with it later.
            SetRankWindow(_CurrentRankId, _CurrentRankPoint, 0);
            if (_popupRankUp) _popupRankUp->Show(_CurrentRankId, _CurrentRankId - 1, nullptr);
            co_await WaitSeconds(3.5);
            _CurrentRankId -= 1;
            break;
        case Rules::RankChange::PROMOTION:
            SetRankWindow(_CurrentRankId, _CurrentRankPoint, 0);
            if (_popupRankUp) _popupRankUp->Show(_CurrentRankId, _CurrentRankId + 1, nullptr);
            co_await WaitSeconds(4);
            // The rewards of the battle come with its first promotion only.
            if (!_rewards.empty() && !_rewardsShown) {
                _rewardsShown = true;
                // The stones jump to the count including the rewards at the moment the reward
                // popup opens. CountStones later continues from this number.
                _CurrentStone = _RewardStone;
                SetText(Text_Stone, Rules::Grouped(_CurrentStone));
                // The flag is shared with the callback because the popup may call it after this
                // task was cancelled and its locals are gone.
                auto closed = std::make_shared<bool>(false);
                std::function<void()> onClosed = [closed] { *closed = true; };
                std::string title = data.GetWordData("battle_result_reward");
                if (ShowRewards) {
                    ShowRewards(title, _rewards, onClosed);
                } else if (PopupCommon* popup = PopupCommon::Create(&GetNode())) {
                    std::string lines;
                    // One line for each reward, for example a name followed by " x1" or a grouped
                    // quantity, with a line break before all but the first.
                    for (const auto& r : _rewards)
                        lines += (lines.empty() ? "" : "\n") + r.name + " x" + Rules::Grouped(r.quantity);
                    popup->Show(title, lines, "OK", onClosed);
                } else {
                    *closed = true;
                }
                // The count pauses until the player closes the rewards. If no popup could be
                // created, the flag is already set and the loop is skipped.
                while (!*closed)
                    co_await WaitSeconds(0.1);
                co_await WaitSeconds(0.3);
            }
            _CurrentRankId += 1;
            break;
        case Rules::RankChange::NONE:
            break;
        }
        SetRankWindow(_CurrentRankId, _CurrentRankPoint, 0);
    }
    // The server's rank holds where the ladder here and there disagree.
    if (_CurrentRankId != _FinalRankId) {
        _CurrentRankId = _FinalRankId;
        SetRankWindow(_CurrentRankId, _CurrentRankPoint, 0);
    }
}

// Waits at least 0.6 seconds on each path, so the final place can be read before the stones begin.
Task<> PopupResult::CountRanking() {
    if (_CurrentRanking == _FinalRanking) {
        co_await WaitSeconds(0.6);
        co_return;
    }
    co_await WaitSeconds(1);
    // A place of 0 or less means unranked. Counting from or to it would run through places that
    // were never held, so the final text appears at once.
    if (_StartRanking <= 0 || _FinalRanking <= 0) {
        _CurrentRanking = _FinalRanking;
        SetText(Text_Ranking, Rules::RankingText(_CurrentRanking));
        co_await WaitSeconds(0.6);
        co_return;
    }
    while (_CurrentRanking != _FinalRanking) {
        co_await WaitSeconds(Rules::RankingInterval);
        _CurrentRanking = static_cast<int32_t>(Rules::StepToward(_CurrentRanking, _FinalRanking));
        SetText(Text_Ranking, Rules::RankingText(_CurrentRanking));
    }
    co_await WaitSeconds(0.6);
}

Task<> PopupResult::CountStones() {
    if (HasAnimation("ShowStone")) PlayAnimation("ShowStone");
    co_await WaitSeconds(1.1);
    while (_CurrentStone != _FinalStone) {
        co_await WaitSeconds(Rules::StoneInterval);
        // Never above the final count, also when the rewards already showed more.
        _CurrentStone = std::min(_CurrentStone + Rules::StoneStep, _FinalStone);
        SetText(Text_Stone, Rules::Grouped(_CurrentStone));
        // The difference is taken in 64 bits so that a loss comes out negative instead of
        // wrapping. It is measured from the count before the battle and so includes stones already
        // shown with the rewards.
        SetText(Text_AddStone, Rules::Signed(int64_t(_CurrentStone) - int64_t(_StartStone)));
    }
    co_await WaitSeconds(0.3);
}

Task<> PopupResult::CountExp() {
    if (HasAnimation("ShowExp")) PlayAnimation("ShowExp");
    co_await WaitSeconds(1.1);
    if (_CurrentExp != _FinalExp) {
        while (_CurrentExp != _FinalExp) {
            co_await WaitSeconds(Rules::ExpInterval);
            // The minimum makes the last step land exactly on the final value, which the loop
            // condition needs in order to end.
            _CurrentExp = std::min(_CurrentExp + Rules::ExpStep, _FinalExp);
            SetText(Text_Exp, Rules::Grouped(_CurrentExp));
            SetText(Text_AddExp, Rules::Signed(int64_t(_CurrentExp) - int64_t(_StartExp)));
        }
        DataManager& data = DataManager::Ensure();
        auto chara = static_cast<int32_t>(_response.character_id);
        // Compares the levels, not the experience, so the popup appears only when a threshold was
        // crossed. Several levels gained at once give one popup for the highest level reached.
        if (data.GetCharacterLevel(chara, static_cast<int32_t>(_response.experience_after)) >
            data.GetCharacterLevel(chara, static_cast<int32_t>(_response.experience_before))) {
            PlaySe(&SoundManager::SE_RESULT_LVUP);
            if (_popupLevelUp)
                _popupLevelUp->Show(chara, static_cast<int32_t>(_response.experience_after), nullptr);
            // The level-up popup gets no callback; this fixed wait gives it time to play before
            // the task goes on.
            co_await WaitSeconds(4);
        }
    }
    co_await WaitSeconds(0.3);
}

// The awaits fix the order: points, ranking, stones, experience. The stones have to come after the
// points, since a promotion may already have moved _CurrentStone.
Task<> PopupResult::RankTask() {
    if (_rank) {
        if (_CurrentRankPoint != _FinalRankPoint) co_await CountRankPoints();
        co_await CountRanking();
    }
    co_await CountStones();
    co_await CountExp();
    // Runs once the numbers are final but before the buttons appear, so what the action prepares
    // is in place when the player can press them.
    if (AfterShow) AfterShow();
    for (Button* b : {RetryButton, RankingButton, HomeButton})
        if (b) b->SetActive(true);
    if (HasAnimation("ShowContent")) PlayAnimation("ShowContent");
    _complete = true;
}

// The rank-up and level-up popups are registered along with the result popup because its Awake
// looks them up as behaviours on nodes of its own layout.
void RegisterResultBehaviours() {
    // What the popup's layout uses besides its own: buttons, message popups and word texts.
    RegisterPopupBehaviours();
    RegisterMasterDataBehaviours();
    RegisterBehaviour<PopupResult>("PopupResult");
    RegisterBehaviour<PopupRankUp>("PopupRankUp");
    RegisterBehaviour<PopupLevelUp>("PopupLevelUp");
}

} // namespace Tallowmere
