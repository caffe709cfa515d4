#pragma once
// The ranking screens: the current season (RankingScene) and the one before (RankingPreviousScene), each
// with the player's own position and points and one list at a time, the top of the ranking or the rows
// around the player, and the season's rewards popup.
//
// Both are screens of the screen base (SceneUtils). What they share lives in RankingScreenBase: the loading
// state (one list load at a time), the tabs, the rows and the icon loader, which downloads the rows' icons
// one at a time in row order (an icon that cannot be fetched becomes the player's drawn one, see
// PlayerIcon.h).
//
// Parts (named as the fields): "RankingListView" (a ScrollView with BaseListView), "LoadingView" with
// "Loading", "CurrentRank", "CurrentPoint", "SeasonText", "ButtonTop", "ButtonAround", "ButtonReward"
// (buttons whose child "Text" is coloured with them), and on the current screen "Label_Current", "Icon"
// with "IconText" and "PrevRankingButton"; "EmptyText" (optional) is shown over a list without rows. Rows
// come from the template "RankingRow" ("Bg", "Text_Rank", "Icon", "Text_Name", "Text_Point", "Check").
#include "api/RankingRequest.h"
#include "platform/Node.h"
#include "screens/ranking/PopupRankingReward.h"
#include "screens/ranking/RankingRules.h"
#include "shell/SceneUtils.h"

#include <string>
#include <vector>

namespace Tallowmere {

namespace Platform {
class Button;
class Image;
class Text;
} // namespace Platform

class BaseListView;

class RankingScreenBase : public SceneUtils {
public:
    static constexpr const char* cRowTemplate = "RankingRow";

    BaseListView* RankingListView = nullptr;
    Platform::Node* LoadingView = nullptr;
    Platform::Node* EmptyText = nullptr; // optional: says that the list shown has no rows
    Platform::Text *CurrentRank = nullptr, *CurrentPoint = nullptr, *SeasonText = nullptr;
    Platform::Button *ButtonTop = nullptr, *ButtonAround = nullptr, *ButtonReward = nullptr;
    RankingCategory CurrentCategory = RankingCategory::TOP_RANKING; // configured: "category"
    PopupRankingReward::SeasonType displaySeasonType = PopupRankingReward::SeasonType::CURRENT;

    std::vector<Platform::Ref<Platform::Image>> IconThumbs;
    std::vector<std::string> IconUris;
    // Whose icon each one is: a failed download shows that player's drawn icon.
    struct IconOwner {
        std::string userId, displayName;
    };
    std::vector<IconOwner> IconOwners;
    int LoadedThumbCount = 0;

    void Configure(const nlohmann::json& props) override;
    void Awake() override;

    void SetTopCategory() { ChangeCategory(RankingCategory::TOP_RANKING); }
    void SetAroundCategory() { ChangeCategory(RankingCategory::AROUND_RANKING); }
    void ShowRewardPopup();
    void ChangeScene(const std::string& name);
    virtual void ChangeCategory(RankingCategory category) = 0;
    void SetLoading(bool b);
    bool IsLoading() const { return _loading; }
    // The row node of the player, when the list shown holds it.
    Platform::Node* OwnRow() const { return ownRow_.Get(); }

    // The screen base's error popup under the word titleWord (its OK goes home).
    void ShowError(const std::string& titleWord, const std::string& message) {
        ShowErrorPopup(Word(titleWord), message);
    }

protected:
    // Lays the rows out, marks the player's row, scrolls and starts the icon loader.
    void ShowRows(const std::vector<RankingRequest::rankingListParams>& rows, int32_t ownRank,
                  int32_t ownPoints);
    // The tab colours and presses for the chosen category; aroundEnabled: whether the around tab may be
    // pressed when it is not the chosen one.
    void SetTabs(RankingCategory category, bool aroundEnabled);

    bool _loading = false;

private:
    Platform::Task<> LoadIcons();
    Platform::Ref<Platform::Node> ownRow_;
};

class RankingScene : public RankingScreenBase {
public:
    Platform::Text *Label_Current = nullptr, *Loading = nullptr, *IconText = nullptr;
    Platform::Image* Icon = nullptr;
    Platform::Button* PrevRankingButton = nullptr;

    void Awake() override;
    void Start() override;
    void ChangeCategory(RankingCategory category) override;
    void RankingLoaded(const std::vector<RankingRequest::rankingListParams>& rows);
    // The season answer arrived (no valid season: the loading view stays with "ranking_close").
    void SeasonLoaded(const RankingRequest::SeasonResponse& season);
};

class RankingPreviousScene : public RankingScreenBase {
public:
    void Start() override;
    void ChangeCategory(RankingCategory category) override;
    void RankingLoaded(const RankingRequest::PreviousRankingResponse& response);
};

// Registers the ranking screens, the rewards popup and their rows as layout behaviours.
void RegisterRankingBehaviours();

} // namespace Tallowmere
