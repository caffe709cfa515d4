#pragma once
// The hub screen: the signed-in player (name, icon, ARK), the rank block and panel, the battle points
// with their recharge countdown, the season plate, the selected deck with its character, the featured
// strip, the banner and the news badge; and from it the three battles (training, with the tutorial
// question; free; ranked, which costs a battle point and offers the recovery item when none is left).
//
// Parts are found by name when the screen is built. Requests go through ProfileRequest, HomeServices
// and ShopRequest and run as global tasks; their handlers touch the screen only while it exists.
#include "api/ShopRecords.h"
#include "platform/Animator.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/home/HomeServices.h"
#include "shell/SceneUtils.h"
#include "shell/core/TimeUtil.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tallowmere {

class RankingWindow;
class RecommendList;

class HomeScene : public SceneUtils {
public:
    static constexpr const char* cSceneName = "HomeScene";
    static constexpr int32_t cRecoveryItemId = 1;
    static constexpr const char* cItemShopScene = "ItemShopScene";

    // The navigation buttons and the screens they lead to (empty: not built yet; the button is shown
    // disabled). Also declared to the navigation check.
    struct NavButton {
        const char* button;
        const char* screen;
    };
    static const std::vector<NavButton>& NavButtons();
    // Declares where the home screen and its menu lead (Navigation.h).
    static void DeclareTargets();

    // ---- display parts ----
    Platform::Text* UserName = nullptr;
    Platform::Image* UserIcon = nullptr;
    Platform::Image* BackCharacter = nullptr;
    Platform::Image* BackCharacterHead = nullptr;
    Platform::Text* Text_ARK = nullptr;
    Platform::Text* DeckName = nullptr;
    Platform::Image* DeckAttribute = nullptr;
    Platform::Text *Deck_Attack = nullptr, *Deck_Support = nullptr, *Deck_Special = nullptr;
    Platform::Node* NewsBadge = nullptr;
    Platform::Button* HomeBanner = nullptr;
    Platform::Animator* SceneAnimator = nullptr;
    RecommendList* RecommendWindow = nullptr;
    RankingWindow* Ranking = nullptr;
    Platform::Text* BattlePointText = nullptr;
    Platform::Text* BattlePointTimeText = nullptr;
    Platform::Text* RankingText = nullptr;
    Platform::Text* NextRankPointText = nullptr;
    Platform::Text* CurrentRankNameText = nullptr;
    Platform::Image* RankIcon = nullptr;
    Platform::Image* NextRankProgress = nullptr;
    Platform::Image* SeasonEndObj = nullptr;
    Platform::Text* SeasonEndDateText = nullptr;
    std::vector<Platform::Text*> JaOnlyTexts;
    Platform::Text* TextNote = nullptr;

    // ---- state ----
    bool StopUpdateRechargeTime = false;
    std::string RecoverTime = "0:00";

    void Configure(const nlohmann::json& props) override;
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    // The texts this screen computes, again in the new language; the rank names come from the server.
    void OnLanguageChanged() override;

    // ---- operations (bound to the screen's buttons) ----
    void RefreshRanking();
    void FirstLogin();
    void GetCurrentDeck();
    void CheckNewsBadge();
    void BannerClicked();
    void GotoDiscord();
    void GotoAboutRankBattle();
    void ShowNewsPopup();
    void ShowMenuPopup();
    void ShowSelectDeckPopup();
    void ShowSelectDeckPopup(std::function<void(const DeckView&)> onChanged,
                             std::function<void()> onCanceled);
    void EditCurrentDeck();
    void ChangeScene(const std::string& name);
    void StartTraining();
    void StartFreeBattle();
    void StartRankBattle();
    void CheckLimit(std::function<void()> onOK);
    void ShowRankBattleHelp();
    void UpdateRechargeTime();
    void RankUp();

    // The current home screen, or nullptr.
    static HomeScene* Current();
    // The profile refresh the countdown started is in flight.
    bool RefreshingProfile() const { return StopUpdateRechargeTime; }

private:
    void OnProfile(const UserData& user);
    void AfterFirstLogin();
    void FillPlayer();
    void FillRankBlock();
    void StartCountdown();
    void ShowBanner();
    void ShowSeason(const HomeServices::Seasons& seasons);
    void RefreshProfile();
    void TrainingDeckStep();
    // After the deck (not in the tutorial): how the opponent plays; "Back" returns to the deck choice.
    void TrainingLevelStep();
    void StartTrainingBattle();
    void EnterMatching(bool ranked);
    void OfferRecoveryItem(const ShopRecords::ItemList& items);
    void FadeOutTo(const std::string& scene);
    void BindButtons();
    void LoadIcon(const std::string& uri);

    TimePoint _requestStart{};
    std::optional<HomeServices::Seasons> _seasons; // the last answer, for a change of language
    std::vector<std::string> _jaOnlyNames;
    bool _countdownRunning = false;
};

} // namespace Tallowmere
