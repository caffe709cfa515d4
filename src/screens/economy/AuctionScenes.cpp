/*
 * Drives the auction list and the paging detail screen. A shared base runs one balance request and
 * one list request at a time, stores the answer in AuctionInfoList and then hands it to
 * ListArrived, which the two screens turn into rows or panels. On opening, the balance is asked
 * first and its success starts the list; after that Update counts frame time and Poll repeats both
 * requests. The list screen leaves the chosen id in GameManager before changing scene, and the
 * detail screen reads it in Start.
 */
#include "screens/economy/AuctionScenes.h"

#include "api/ProfileRequest.h"
#include "masterdata/DataManager.h"
#include "platform/Animator.h"
#include "platform/App.h"
#include "platform/LocalText.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/economy/AuctionDetail.h"
#include "screens/economy/AuctionRules.h"
#include "screens/widgets/Ask.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/CardThumb.h"
#include "screens/widgets/ClickEvent.h"
#include "screens/widgets/Formats.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"

#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;
using AR = AuctionRequest;

namespace {

Node* At(Node* root, const char* path) {
    return root ? root->FindPath(path) : nullptr;
}

void SetText(Node* root, const char* path, const LocalText& text) {
    if (auto* t = dynamic_cast<Text*>(At(root, path))) t->SetLabel(text);
}

void Show(Node* root, const char* path, bool on) {
    if (Node* n = At(root, path)) n->SetActive(on);
}

auto Profile() {
    return [](auto ok, auto fail) { ProfileRequest::GetUserSelf(ok, fail); };
}

auto List() {
    return [](auto ok, auto fail) { AR::GetAuctionList(ok, fail); };
}

// The handler holds a weak pointer, so a click after the screen is gone does nothing. The screen
// must already be owned by a shared_ptr: before that, weak_from_this yields an empty pointer and
// the lock would fail on every click.
template <class S>
void OnClick(Button* button, S* screen, void (S::*action)()) {
    if (!button) return;
    std::weak_ptr<Behaviour> weak = screen->weak_from_this();
    button->onClick.Add([weak, action] {
        if (auto self = weak.lock()) (static_cast<S*>(self.get())->*action)();
    });
}

} // namespace

// ---- AuctionScreenBase ----

void AuctionScreenBase::Awake() {
    EconomyScreen::Awake();
    TextARK = Require<Text>("TextARK");
    OnClick<AuctionScreenBase>(Optional<Button>("Button_Rule"), this, &AuctionScreenBase::GotoRule);
}

float AuctionScreenBase::PollSeconds() {
    float period = DataManager::Ensure().CommonParams.AuctionUpdate;
    // Zero or a negative period would make Poll run on nearly every frame, so both fall back to 10
    // seconds.
    return period > 0 ? period : 10.f;
}

void AuctionScreenBase::Update() {
    _updateTime += static_cast<float>(App::Current().Time().deltaTime);
    // With a period of 10, a total of exactly 10.0 still waits and 10.02 polls. The clock then
    // restarts from 0, so the 0.02 is not carried over.
    if (_updateTime > PollSeconds()) {
        _updateTime = 0;
        Poll();
    }
}

void AuctionScreenBase::GotoRule() {
    CommonUtils::OpenLink(DataManager::Ensure().CommonParams.AuctionRuleUrl);
}

void AuctionScreenBase::RefreshARK(std::function<void()> onFinish) {
    // A call turned away here also loses its onFinish, so callers must not count on the callback
    // running.
    if (_lockRefreshARK) return;
    Tasks().Run(ArkTask(std::move(onFinish)));
}

Task<> AuctionScreenBase::ArkTask(std::function<void()> onFinish) {
    _lockRefreshARK = true;
    auto profile = Profile();
    Answer<UserData> user = co_await Ask<UserData>(profile);
    // Released before either outcome is handled, so a failure does not block later refreshes and
    // onFinish may itself ask for the balance again.
    _lockRefreshARK = false;
    // On failure onFinish does not run, and with it the step that would take the overlay away, so
    // the overlay is hidden here.
    if (!user) {
        HideLoading();
        co_return ShowError("scene_auction", user.error.Response);
    }
    ShowBalance(*user, TextARK);
    _ark = ArkOf(*user);
    if (onFinish) onFinish();
}

void AuctionScreenBase::LoadAuctionList(bool keep, std::function<void()> onFinish) {
    if (_lockAuctionList) return;
    Tasks().Run(ListTask(keep, std::move(onFinish)));
}

Task<> AuctionScreenBase::ListTask(bool keep, std::function<void()> onFinish) {
    _lockAuctionList = true;
    auto list = List();
    Answer<AR::AuctionListResponse> answer = co_await Ask<AR::AuctionListResponse>(list);
    _lockAuctionList = false;
    if (!answer) {
        HideLoading();
        co_return ShowError("scene_auction", answer.error.Response);
    }
    // Stored before ListArrived, because both screens' overrides build their view from
    // AuctionInfoList rather than from the answer's own list.
    AuctionInfoList = answer->AuctionInfoList;
    ListArrived(*answer, keep);
    _loaded = true;
    if (onFinish) onFinish();
}

// ---- AuctionScene ----

void AuctionScene::Awake() {
    AuctionScreenBase::Awake();
    if (Node* n = Require("ListContainer")) ListContainer = n->GetBehaviour<BaseListView>();
    Empty = Require("Empty");
}

void AuctionScene::Start() {
    EconomyScreen::Start();
    if (Empty) Empty->SetActive(false);
    if (TextARK) TextARK->SetText("---");
    ShowLoading();
    std::weak_ptr<Behaviour> weak = weak_from_this();
    // The list request is chained to a successful balance answer. Each step locks the weak pointer
    // again, since the screen may close while a request is in flight.
    RefreshARK([weak] {
        // The overlay stays up for the list.
        if (auto self = weak.lock()) {
            auto* s = static_cast<AuctionScene*>(self.get());
            s->RefreshAuctionList([weak] {
                if (auto alive = weak.lock()) static_cast<AuctionScene*>(alive.get())->HideLoading();
            });
        }
    });
}

void AuctionScene::Poll() {
    RefreshARK();
    RefreshAuctionList();
}

void AuctionScene::ListArrived(const AR::AuctionListResponse& answer, bool) {
    BidsList = answer.BidsList;
    ShowList();
}

void AuctionScene::ShowList() {
    if (Empty) Empty->SetActive(AuctionInfoList.GetAuctionCount() == 0);
    if (!ListContainer) return;
    // Polling rebuilds the list: the player's place in it stays.
    ScrollView* view = ListContainer->View();
    float at = view ? view->VerticalNormalizedPosition() : 1.f;
    // Must be read before ClearAllContent. On the first fill there is no earlier place to return
    // to, so the scroll position is left alone at the end.
    bool first = ListContainer->Rows().empty();
    ListContainer->ClearAllContent();
    ListContainer->AddContents(
        cRowTemplate, AuctionInfoList.GetAuctionCount(), BaseListView::TemplateSize(cRowTemplate).y, 2,
        [this](int i, Node* cell) {
            const AR::SingleAuction& a = AuctionInfoList.GetSingleAuctionFromIndex(i);
            CardDetail card = DataManager::Ensure().GetCardDetailData(a.card_id);
            SetText(cell, "Title/Text_Name", card.Name());
            if (Node* thumb = cell->FindDeep("CardThumb"))
                if (auto* t = thumb->GetBehaviour<CardThumb>()) t->SetCard(a.card_id);
            int32_t id = a.auction_item_id;
            // A first answer from the bid count alone; the last status branch below hides the mark
            // again, so this line has to come before it.
            Show(cell, "Noti", BidsList.GetBidCount(id) > 0);
            AuctionRules::Look look = AuctionRules::LookOf(a);
            if (Node* plate = cell->FindDeep("State")) plate->SetColor(look.color);
            if (auto* state = dynamic_cast<Text*>(At(cell, "State/Text_State"))) {
                state->SetColor(look.color);
                state->SetLabel(LocalText::Word(look.statusWord));
            }
            SetText(cell, "Title/Label_CurrentPrice", LocalText::Word(look.priceWord));
            SetText(cell, "Title/Text_ARK", AuctionRules::PriceText(look.price));
            SetText(cell, "Title/Label_Quantity", LocalText::Word(look.countWord));
            SetText(cell, "Title/Text_Quantity", Formats::N0(look.count));
            SetText(cell, "Title/Text_Limit", Formats::N0(a.total_card_limit));
            // A cell takes one of three shapes: running auctions show market capital in Other, PRE
            // shows neither part, and the remaining states show Other2 only when at least one bid
            // succeeded.
            if (AuctionRules::Running(a.status)) {
                Show(cell, "Other", true);
                SetText(cell, "Other/Text_Cap",
                        Formats::N0(a.current_market_capitals) + "(" + LocalText::Word("auction_latest") +
                            " " + Formats::N0(a.last_market_capitals) + ")");
                Show(cell, "Other2", false);
            } else if (a.status == AR::AuctionStatus::PRE) {
                Show(cell, "Other", false);
                Show(cell, "Other2", false);
            } else {
                Show(cell, "Other", false);
                Show(cell, "Noti", false);
                int32_t won = BidsList.GetBidSuccessCount(id);
                Show(cell, "Other2", won >= 1);
                if (won >= 1)
                    SetText(cell, "Other2/Text", LocalText::Word("auction_bided").Format(Formats::N0(won)));
            }
            if (auto* press = cell->GetBehaviour<ClickEvent>()) {
                std::weak_ptr<Behaviour> weak = weak_from_this();
                // The index stays valid for this row because a new list rebuilds the rows in the
                // same step that replaces AuctionInfoList.
                press->m_shortPress.Add([weak, i] {
                    if (auto self = weak.lock()) static_cast<AuctionScene*>(self.get())->OpenAuction(i);
                });
            }
        });
    if (view && !first) view->SetVerticalNormalizedPosition(at);
}

void AuctionScene::OpenAuction(int index) {
    if (index < 0 || index >= AuctionInfoList.GetAuctionCount()) return;
    GameManager::Ensure().SelectedAuctionId =
        AuctionInfoList.GetSingleAuctionFromIndex(index).auction_item_id;
    ChangeScene("AuctionDetailScene");
}

// ---- AuctionDetailScene ----

void AuctionDetailScene::Awake() {
    AuctionScreenBase::Awake();
    Count = Require<Text>("Count");
    Detail = Require("Detail");
    // cPanels is 5, so the names run from Detail_0 to Detail_4. A missing panel leaves a null
    // entry, which is logged below and skipped wherever the panels are used.
    for (int i = 0; i < cPanels; ++i)
        if (Node* n = Require(fmt::format("Detail_{}", i)))
            Details[static_cast<size_t>(i)] = n->GetBehaviour<AuctionDetail>();
    if (Node* n = Require("PageAnime")) PageAnime = n->GetBehaviour<Animator>();
    ButtonNext = Require<Button>("ButtonNext");
    ButtonPrev = Require<Button>("ButtonPrev");
    OnClick<AuctionDetailScene>(ButtonNext, this, &AuctionDetailScene::ChangeNext);
    OnClick<AuctionDetailScene>(ButtonPrev, this, &AuctionDetailScene::ChangePrev);
    if (std::any_of(Details.begin(), Details.end(), [](AuctionDetail* d) { return !d; }))
        CommonUtils::LogError("AuctionDetailScene: a detail panel lacks its AuctionDetail");
}

void AuctionDetailScene::Start() {
    EconomyScreen::Start();
    ShowLoading();
    if (TextARK) TextARK->SetText("---");
    _currentAuctionId = GameManager::Ensure().SelectedAuctionId;
    for (Button* b : {ButtonNext, ButtonPrev})
        if (b) b->SetActive(false);
    if (Detail) Detail->SetGroupAlpha(0);
    std::weak_ptr<Behaviour> weak = weak_from_this();
    if (AuctionDetail* middle = Middle()) {
        middle->SetRequireRefreshCallback([weak](bool keep) {
            if (auto self = weak.lock()) static_cast<AuctionDetailScene*>(self.get())->RequireRefresh(keep);
        });
        middle->SetSelectedContent(true);
    }
    RefreshARK([weak] {
        auto self = weak.lock();
        if (!self) return;
        auto* s = static_cast<AuctionDetailScene*>(self.get());
        s->ShowLoading();
        s->RefreshAuctionList(false, [weak] {
            if (auto alive = weak.lock()) static_cast<AuctionDetailScene*>(alive.get())->HideLoading();
        });
    });
}

void AuctionDetailScene::Poll() {
    RefreshARK();
    // keep is true here, so a background poll lets the middle panel leave its controls as they
    // are.
    RefreshAuctionList(true);
}

void AuctionDetailScene::RequireRefresh(bool keep) {
    // Restarts the polling clock, so the next automatic round comes a full period after this
    // reload.
    _updateTime = 0;
    RefreshARK();
    RefreshAuctionList(keep);
}

void AuctionDetailScene::ListArrived(const AR::AuctionListResponse&, bool keep) {
    // Looked up by id, not by index, so the same auction stays in the middle when the new list has
    // a different order.
    ChangeView(_currentAuctionId, keep);
    if (Detail) Detail->SetGroupAlpha(1);
}

void AuctionDetailScene::ChangeView(int32_t auction_item_id, bool keep) {
    int count = AuctionInfoList.GetAuctionCount();
    if (count == 0) return ChangeScene("AuctionScene");
    // Has to be read before _currentAuctionId changes. On a reload both lookups use the same id,
    // so nothing animates; if that auction has gone, oldIndex is negative and the switch to index
    // 0 is silent too. Paging from index 3 to 4 plays Next, from 3 to 2 Prev.
    int oldIndex = AuctionInfoList.GetIndexFromId(_currentAuctionId);
    int index = AuctionInfoList.GetIndexFromId(auction_item_id);
    if (index < 0) index = 0; // gone from the list: the first one instead
    if (PageAnime && oldIndex >= 0 && index != oldIndex) PageAnime->Play(index < oldIndex ? "Prev" : "Next");
    const AR::SingleAuction& shown = AuctionInfoList.GetSingleAuctionFromIndex(index);
    _currentAuctionId = shown.auction_item_id;
    for (AuctionDetail* d : Details)
        if (d) d->Init();
    std::weak_ptr<Behaviour> weak = weak_from_this();
    if (AuctionDetail* middle = Middle()) {
        middle->GetNode().SetActive(true);
        middle->Refresh(shown, keep);
        middle->SetChangeSceneCallback([weak](const std::string& scene) {
            if (auto self = weak.lock()) static_cast<AuctionDetailScene*>(self.get())->ChangeScene(scene);
        });
    }
    // A side panel shows the auction as far from index as the panel is from cMiddle. With index 1
    // of 4 auctions the positions are -1, 0, 2 and 3, so Detail_0 is hidden and Detail_1, Detail_3
    // and Detail_4 are filled.
    for (int offset : {-2, -1, 1, 2}) {
        AuctionDetail* panel = Details[static_cast<size_t>(cMiddle + offset)];
        if (!panel) continue;
        int at = index + offset;
        bool exists = at >= 0 && at < count;
        panel->GetNode().SetActive(exists);
        if (exists) panel->Refresh(AuctionInfoList.GetSingleAuctionFromIndex(at), false);
    }
    if (ButtonNext) ButtonNext->SetActive(index < count - 1);
    if (ButtonPrev) ButtonPrev->SetActive(index > 0);
    if (Count) Count->SetText(fmt::format("{}/{}", index + 1, count));
}

void AuctionDetailScene::ChangeNext() {
    // A current id that is not in the list gives a negative index and the press does nothing; at
    // the last auction it does nothing either.
    int index = AuctionInfoList.GetIndexFromId(_currentAuctionId);
    if (index >= 0 && index + 1 < AuctionInfoList.GetAuctionCount())
        ChangeView(AuctionInfoList.GetSingleAuctionFromIndex(index + 1).auction_item_id, false);
}

void AuctionDetailScene::ChangePrev() {
    int index = AuctionInfoList.GetIndexFromId(_currentAuctionId);
    if (index > 0) ChangeView(AuctionInfoList.GetSingleAuctionFromIndex(index - 1).auction_item_id, false);
}

} // namespace Tallowmere
