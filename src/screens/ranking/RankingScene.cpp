/*
 * Runs the two ranking screens, from the first season request to the filled list. Start asks for
 * the season, its answer leads to ChangeCategory, which requests one list, and RankingLoaded hands
 * the rows to ShowRows in the shared base. The _loading flag ties these steps together:
 * ChangeCategory returns at once while it is set, so it must be cleared before each new list load.
 * Request handlers reach their screen through a weak handle and do nothing once it is gone.
 * ShowRows ends by starting a task that fills in the icons, and cancels the one before it.
 */
#include "screens/ranking/RankingScene.h"

#include "api/ProfileRequest.h"
#include "battleflow/PopupResultRules.h"
#include "masterdata/DataManager.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/SharedWidgets.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"
#include "shell/core/PlayerIcon.h"
#include "shell/core/PopupCommon.h"

#include <nlohmann/json.hpp>

namespace Tallowmere {

using namespace Platform;

namespace {

// Adds a press handler that calls a member function of the screen. The button holds the screen
// weakly, so it neither keeps it alive nor calls into one that is gone. A null button is skipped.
template <class S>
void BindButton(Button* button, S* screen, void (S::*action)()) {
    if (!button) return;
    std::weak_ptr<Behaviour> weak = screen->weak_from_this();
    button->onClick.Add([weak, action] {
        if (auto self = weak.lock()) (static_cast<S*>(self.get())->*action)();
    });
}

void PaintTab(Button* tab, bool chosen) {
    if (!tab) return;
    Color c = RankingRules::TabColor(chosen);
    tab->SetColor(c);
    if (Node* text = tab->Find("Text")) text->SetColor(c);
}

// A weak handle on a screen for request handlers: they run after the screen may have gone.
template <class S>
std::function<S*()> Weak(S* screen) {
    std::weak_ptr<Behaviour> weak = screen->weak_from_this();
    // The result is for use at once, not for storing: the shared pointer that proved the screen
    // alive is released on return. Handlers call this again each time they run and test for null.
    return [weak]() -> S* {
        auto self = weak.lock();
        return self ? static_cast<S*>(self.get()) : nullptr;
    };
}

} // namespace

// ---- RankingScreenBase ----

void RankingScreenBase::Configure(const nlohmann::json& props) {
    Behaviour::Configure(props);
    // Without a "category" in the props the field keeps its value, so the top list is the default;
    // 1 opens the list around the player.
    CurrentCategory =
        static_cast<RankingCategory>(props.value("category", static_cast<int>(CurrentCategory)));
}

void RankingScreenBase::Awake() {
    SceneUtils::Awake();
    if (Node* list = Require("RankingListView")) RankingListView = list->GetBehaviour<BaseListView>();
    LoadingView = Require("LoadingView");
    EmptyText = Optional("EmptyText");
    CurrentRank = Require<Text>("CurrentRank");
    CurrentPoint = Require<Text>("CurrentPoint");
    SeasonText = Require<Text>("SeasonText");
    ButtonTop = Require<Button>("ButtonTop");
    ButtonAround = Require<Button>("ButtonAround");
    ButtonReward = Require<Button>("ButtonReward");
    // The tab handlers end in the virtual ChangeCategory, so this one binding serves both screens,
    // each with its own requests.
    BindButton<RankingScreenBase>(ButtonTop, this, &RankingScreenBase::SetTopCategory);
    BindButton<RankingScreenBase>(ButtonAround, this, &RankingScreenBase::SetAroundCategory);
    BindButton<RankingScreenBase>(ButtonReward, this, &RankingScreenBase::ShowRewardPopup);
    if (Button* back = Optional<Button>("BackButton")) {
        std::weak_ptr<Behaviour> weak = weak_from_this();
        back->onClick.Add([weak] {
            if (auto self = weak.lock())
                static_cast<RankingScreenBase*>(self.get())->ChangeScene("HomeScene");
        });
    }
}

// Sets the flag that holds back ChangeCategory together with the view that shows it. Starting a
// load hides the empty text; ending one does not bring it back, because only ShowRows knows
// whether there are rows.
void RankingScreenBase::SetLoading(bool b) {
    _loading = b;
    if (LoadingView) LoadingView->SetActive(b);
    if (b && EmptyText) EmptyText->SetActive(false);
}

void RankingScreenBase::ShowRewardPopup() {
    // The popup shows the season last stored in displaySeasonType, which each screen sets once its
    // season answer is in. No callback is needed, and the popup's OK accepts an empty one.
    if (PopupRankingReward* popup = PopupRankingReward::Create(&GetNode()))
        popup->Show(displaySeasonType, nullptr);
}

void RankingScreenBase::ChangeScene(const std::string& name) {
    ChangeHomeScene(name);
}

// The chosen tab cannot be pressed, so a press does not reload the list already shown. With the
// top list chosen and aroundEnabled false, neither tab can be pressed; with the around list
// chosen, the top tab can.
void RankingScreenBase::SetTabs(RankingCategory category, bool aroundEnabled) {
    bool top = category == RankingCategory::TOP_RANKING;
    PaintTab(ButtonTop, top);
    PaintTab(ButtonAround, !top);
    if (ButtonTop) ButtonTop->SetInteractable(!top);
    if (ButtonAround) ButtonAround->SetInteractable(top && aroundEnabled);
}

void RankingScreenBase::ShowRows(const std::vector<RankingRequest::rankingListParams>& rows, int32_t ownRank,
                                 int32_t ownPoints) {
    // Both screens finish a successful load here, which lets the next ChangeCategory through.
    SetLoading(false);
    if (RankingListView) RankingListView->ClearAllContent();
    if (CurrentRank) CurrentRank->SetText(PopupResultRules::RankingText(ownRank));
    if (CurrentPoint) CurrentPoint->SetText(PopupResultRules::Grouped(ownPoints) + " P");

    Tasks().CancelAll(); // the icon loader of the list before
    // The loader walks these lists by index over many frames, so it has to be stopped before they
    // are emptied; otherwise it could read past their end.
    IconThumbs.clear();
    IconUris.clear();
    IconOwners.clear();
    LoadedThumbCount = 0;
    // Cleared so that OwnRow gives nothing when the new list does not hold the player.
    ownRow_ = Ref<Node>();
    if (EmptyText) EmptyText->SetActive(rows.empty());
    if (!RankingListView) return;

    const nlohmann::json* layout = Templates::Layout(cRowTemplate);
    // The row height comes from the template's "size" when that is an array of two, so [600, 96]
    // gives 96; otherwise 80 is used.
    float pitch = 80;
    if (layout && layout->contains("size") && (*layout)["size"].is_array() && (*layout)["size"].size() == 2)
        pitch = (*layout)["size"][1].get<float>();
    const std::string& me = GameManager::Ensure().MyUserData.UserId;
    // The row filler captures locals by reference, so it must run before ShowRows returns. Each
    // row adds one entry to all three icon lists, even when it has no "Icon" part, so that index i
    // means the same player in each of them.
    RankingListView->AddContents(cRowTemplate, static_cast<int>(rows.size()), pitch, 1,
                                 [&](int n, Node* row) {
                                     const auto& r = rows[static_cast<size_t>(n)];
                                     if (Node* bg = row->FindDeep("Bg"))
                                         bg->SetColor(RankingRules::RowColor(n));
                                     if (auto* t = row->FindDeep<Text>("Text_Rank"))
                                         t->SetText(std::to_string(r.ranking));
                                     if (auto* t = row->FindDeep<Text>("Text_Name"))
                                         t->SetText(r.display_name);
                                     if (auto* t = row->FindDeep<Text>("Text_Point"))
                                         t->SetText(PopupResultRules::Grouped(r.rank_points) + " P");
                                     // Without the check for an empty own id, a row whose user_id
                                     // is empty too would be marked as the player's.
                                     bool mine = !me.empty() && r.user_id == me;
                                     if (Node* check = row->FindDeep("Check")) check->SetActive(mine);
                                     if (mine) ownRow_ = Ref<Node>(row);
                                     IconThumbs.emplace_back(row->FindDeep<Image>("Icon"));
                                     IconUris.push_back(r.icon_uri);
                                     IconOwners.push_back({r.user_id, r.display_name});
                                 });
    // The around list scrolls to the player's row and stays where it is if that row is not there.
    // The top list scrolls to its first row.
    if (CurrentCategory == RankingCategory::AROUND_RANKING) {
        if (Node* own = ownRow_.Get()) RankingListView->ScrollToObject(own, 0.5f);
    } else if (!RankingListView->Rows().empty()) {
        RankingListView->ScrollToObject(RankingListView->Rows().front(), 1.f);
    }
    // Started last, when the icon lists are complete, and through Tasks() so that the next
    // ShowRows can cancel it.
    Tasks().Run(LoadIcons());
}

// Loads one icon, waits a frame, then goes on to the next, which spreads the work: 100 rows take
// at least 100 frames. The handle is captured by value and tested when the picture arrives, since
// the row may be gone by then.
Task<> RankingScreenBase::LoadIcons() {
    for (size_t i = 0; i < IconUris.size(); ++i) {
        Ref<Image> target = IconThumbs[i];
        std::string uri = IconUris[i];
        std::function<void(Sprite)> put = [target](Sprite s) {
            if (Image* image = target.Get()) image->SetSprite(std::move(s));
        };
        co_await PlayerIcon::Load(uri, IconOwners[i].userId, IconOwners[i].displayName, put);
        ++LoadedThumbCount;
        co_await NextFrame();
    }
}

// ---- RankingScene ----

void RankingScene::Awake() {
    RankingScreenBase::Awake();
    Label_Current = Require<Text>("Label_Current");
    Loading = Require<Text>("Loading");
    Icon = Require<Image>("Icon");
    IconText = Require<Text>("IconText");
    PrevRankingButton = Require<Button>("PrevRankingButton");
    if (PrevRankingButton) {
        std::weak_ptr<Behaviour> weak = weak_from_this();
        PrevRankingButton->onClick.Add([weak] {
            if (auto self = weak.lock())
                static_cast<RankingScene*>(self.get())->ChangeScene("RankingPreviousScene");
        });
    }
}

void RankingScene::Start() {
    // Opened by a load that replaced everything, the screen takes the fade away itself.
    if (FadeManager::OverlayEnabled() && !FadeManager::IsFadeOut()) FadeManager::FadeIn();
    if (SeasonText) SeasonText->SetText("");
    // Set before the request, so tab presses do nothing until the season is known.
    SetLoading(true);
    auto self = Weak(this);
    RankingRequest::GetSeason(
        [self](const RankingRequest::SeasonResponse& season) {
            if (RankingScene* s = self()) s->SeasonLoaded(season);
        },
        [self](const ResponseData& error) {
            if (RankingScene* s = self()) s->ShowError("scene_ranking", error.Response);
        });
}

void RankingScene::SeasonLoaded(const RankingRequest::SeasonResponse& season) {
    if (PrevRankingButton) PrevRankingButton->SetInteractable(season.previous_season.isValid);
    // One valid season of the two is enough to go on. In the closed case the button to the
    // previous season is already off, as the line above set it from the same flag.
    if (!season.current_season.isValid && !season.previous_season.isValid) {
        for (Button* b : {ButtonReward, ButtonTop, ButtonAround})
            if (b) b->SetInteractable(false);
        if (Loading) Loading->SetText(Word("ranking_close"));
        SetLoading(true); // the loading view stays up: there is nothing to list
        if (Icon) Icon->SetActive(false);
        return;
    }
    // Has to come before ChangeCategory, which would otherwise return without loading anything.
    // ChangeCategory sets the flag again for its own load.
    SetLoading(false);
    ChangeCategory(CurrentCategory);
    RankingRules::SeasonState state = RankingRules::StateOf(season.current_season, TimeUtil::Now());
    if (Icon) Icon->SetColor(state.color);
    if (IconText) {
        IconText->SetColor(state.color);
        IconText->SetText(Word(state.iconWord));
    }
    if (Label_Current) Label_Current->SetText(Word(state.labelWord));
    if (SeasonText)
        SeasonText->SetText(RankingRules::SeasonText(Word("home_ranking_season"), season.current_season));
    displaySeasonType = PopupRankingReward::SeasonType::CURRENT;
}

// Fetches the player's profile first and the list second. The category and the tabs change only
// when the profile has arrived, so a failure before that leaves them as they were.
void RankingScene::ChangeCategory(RankingCategory category) {
    if (_loading) return;
    SetLoading(true);
    auto self = Weak(this);
    // Shared by both requests: it clears the loading state, so the tabs respond again after an
    // error at either step.
    auto fail = [self](const ResponseData& error) {
        if (RankingScene* s = self()) {
            s->SetLoading(false);
            s->ShowError("scene_ranking", error.Response);
        }
    };
    ProfileRequest::GetUserSelf(
        [self, category, fail](UserData own) {
            RankingScene* s = self();
            if (!s) return;
            // A ranking of 0 counts as unranked: the around tab is dimmed to 0.3 and cannot be
            // pressed.
            bool ranked = own.Ranking > 0;
            if (s->ButtonAround) s->ButtonAround->SetGroupAlpha(ranked ? 1.f : 0.3f);
            // Stored before the list is requested, because RankingLoaded takes the position and
            // points from here and ShowRows the user id. The profile is moved, so own must not be
            // read after this line.
            GameManager::Ensure().MyUserData = std::move(own);
            s->CurrentCategory = category;
            s->SetTabs(category, ranked);
            auto loaded = [self](const std::vector<RankingRequest::rankingListParams>& rows) {
                if (RankingScene* screen = self()) screen->RankingLoaded(rows);
            };
            if (category == RankingCategory::TOP_RANKING)
                RankingRequest::GetAllRanking(loaded, fail);
            else
                RankingRequest::GetMeRanking(loaded, fail);
        },
        fail);
}

void RankingScene::RankingLoaded(const std::vector<RankingRequest::rankingListParams>& rows) {
    const UserData& user = GameManager::Ensure().MyUserData;
    ShowRows(rows, user.Ranking, user.CurrentRankPoint);
}

// ---- RankingPreviousScene ----

void RankingPreviousScene::Start() {
    if (FadeManager::OverlayEnabled() && !FadeManager::IsFadeOut()) FadeManager::FadeIn();
    if (SeasonText) SeasonText->SetText("");
    SetLoading(true);
    auto self = Weak(this);
    RankingRequest::GetSeason(
        [self](const RankingRequest::SeasonResponse& season) {
            RankingPreviousScene* s = self();
            if (!s) return;
            // Cleared first for the same reason as on the current screen: ChangeCategory does
            // nothing while a load is marked as running.
            s->SetLoading(false);
            s->ChangeCategory(s->CurrentCategory);
            if (s->SeasonText)
                s->SeasonText->SetText(
                    RankingRules::SeasonText(Word("home_ranking_season"), season.previous_season));
            s->displaySeasonType = PopupRankingReward::SeasonType::PREVIOUS;
        },
        [self](const ResponseData& error) {
            if (RankingPreviousScene* s = self()) {
                s->SetLoading(false);
                s->ShowError("ranking_lastranking", error.Response);
            }
        });
}

void RankingPreviousScene::ChangeCategory(RankingCategory category) {
    if (_loading) return;
    SetLoading(true);
    // No profile is fetched here, so the category and tabs change at once, before the list
    // arrives, and stay changed if the request fails. The around tab is open whatever the player's
    // rank.
    CurrentCategory = category;
    SetTabs(category, true);
    auto self = Weak(this);
    auto loaded = [self](const RankingRequest::PreviousRankingResponse& response) {
        if (RankingPreviousScene* s = self()) s->RankingLoaded(response);
    };
    auto fail = [self](const ResponseData& error) {
        if (RankingPreviousScene* s = self()) {
            s->SetLoading(false);
            s->ShowError("ranking_lastranking", error.Response);
        }
    };
    if (category == RankingCategory::TOP_RANKING)
        RankingRequest::GetPreviousAllRanking(loaded, fail);
    else
        RankingRequest::GetPreviousCloseRanking(loaded, fail);
}

void RankingPreviousScene::RankingLoaded(const RankingRequest::PreviousRankingResponse& response) {
    // The player's rank and points come with this answer, not from MyUserData, which holds the
    // figures the current screen shows.
    ShowRows(response.ranking, response.own_rank, response.own_points);
}

void RegisterRankingBehaviours() {
    RegisterSharedWidgetBehaviours(); // the list and its rows
    RegisterBehaviour<RankingScene>("RankingScene");
    RegisterBehaviour<RankingPreviousScene>("RankingPreviousScene");
    RegisterBehaviour<PopupRankingReward>("PopupRankingReward");
}

} // namespace Tallowmere
