/*
 * Runs the card draw screen from loading to reveal. RefreshTask asks for the profile, the gacha
 * list and the first gacha's line-up in that order and fills the labels, grid and featured strip.
 * A draw takes the points locally, posts the request, reveals one card or several slots, and on
 * closing loads everything again. Two flags steer this: _stopDraw blocks a new draw from the first
 * press until the reveal ends, while _drawing is set from a successful answer until the result
 * popup closes. Delayed reveal steps live in _reveal, so skipping or closing can cancel them
 * together.
 */
#include "screens/economy/GachaScene.h"

#include "api/ProfileRequest.h"
#include "masterdata/DataManager.h"
#include "platform/Animator.h"
#include "platform/LocalText.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/economy/GachaEffect.h"
#include "screens/economy/PopupGachaList.h"
#include "screens/widgets/Ask.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/CardPopups.h"
#include "screens/widgets/CardThumb.h"
#include "screens/widgets/ClickEvent.h"
#include "screens/widgets/Formats.h"
#include "screens/widgets/RecommendList.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/SoundManager.h"

#include <algorithm>
#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;
using Gacha = GachaRequest;

namespace {

// Takes a callable instead of a member pointer, so a handler can pass arguments along; the weak
// pointer turns a click on a closed screen into nothing.
template <class F>
void OnClick(Button* button, GachaScene* screen, F action) {
    if (!button) return;
    std::weak_ptr<Behaviour> weak = screen->weak_from_this();
    button->onClick.Add([weak, action] {
        if (auto self = weak.lock()) action(*static_cast<GachaScene*>(self.get()));
    });
}

// The local date of a server date text, or the text itself when it is none.
std::string DateText(const std::string& text) {
    auto t = TimeUtil::Parse(text);
    return t ? TimeUtil::Format(*t, "yyyy/MM/dd HH:mm") : text;
}

} // namespace

std::string GachaScene::CostText(int64_t cost) {
    return fmt::format("x{}", Formats::N0(cost));
}

// The default branch covers gold and any rarity beyond it. The result refers to a string held by
// SoundManager, not to a copy.
const std::string& GachaScene::CardSE(CARD_RARITY rarity) {
    SoundManager& sound = SoundManager::Ensure();
    switch (rarity) {
    case CARD_RARITY::BRONZE:
        return sound.SE_GACHA_BRONZE;
    case CARD_RARITY::SILVER:
        return sound.SE_GACHA_SILVER;
    default:
        return sound.SE_GACHA_GOLD;
    }
}

void GachaScene::PlayCardSE(CARD_RARITY rarity) {
    SoundManager::Ensure().PlaySe(CardSE(rarity));
}

void GachaScene::Awake() {
    EconomyScreen::Awake();
    if (Node* n = Require("RecommendWindow")) RecommendWindow = n->GetBehaviour<RecommendList>();
    Text_GachaP = Require<Text>("Text_GachaP");
    Text_Cost1 = Require<Text>("Text_Cost1");
    Text_Cost10 = Require<Text>("Text_Cost10");
    Text_GachaName = Require<Text>("Text_GachaName");
    Text_Period = Require<Text>("Text_Period");
    NoGacha = Require("NoGacha");
    Button_Draw1 = Require<Button>("Button_Draw1");
    Button_Draw10 = Require<Button>("Button_Draw10");
    Button_List = Require<Button>("Button_List");
    if (Node* n = Require("SingleCardThumb")) SingleCardThumb = n->GetBehaviour<CardThumbLarge>();
    if (Node* n = Require("SinglePopup")) SinglePopupAnimator = n->GetBehaviour<Animator>();
    if (Node* n = Require("SingleCardEffect")) SingleCardEffect = n->GetBehaviour<GachaEffect>();
    if (Node* n = Require("SingleCardClick")) SingleCardClickEvent = n->GetBehaviour<ClickEvent>();
    SingleNewBadge = Require("SingleNewBadge");
    SingleSkip = Require<Button>("SingleSkip");
    SingleClose = Require<Button>("SingleClose");
    if (Node* n = Require("MultiplePopup")) MultiplePopupAnimator = n->GetBehaviour<Animator>();
    for (int i = 0; i < cSlots; ++i)
        MultipleCardThumb[static_cast<size_t>(i)] = Require(fmt::format("Slot_{}", i));
    MultipleSkip = Require<Button>("MultipleSkip");
    MultipleClose = Require<Button>("MultipleClose");
    if (Node* n = Require("CardListContainer")) CardListContainer = n->GetBehaviour<BaseListView>();
    LimitObj = Require("LimitObj");
    Text_Limit = Require<Text>("Text_Limit");
    // Only logged: the reveal code tests these pointers before use, and WaitRevealEnd without an
    // animator releases the draw lock after one frame.
    if (!SinglePopupAnimator || !MultiplePopupAnimator || !SingleCardEffect || !SingleCardThumb)
        CommonUtils::LogError("GachaScene: a result popup lacks its animator, card or effect");

    OnClick(Button_Draw1, this, [](GachaScene& s) { s.Draw1(false); });
    OnClick(Button_Draw10, this, [](GachaScene& s) { s.Draw10(false); });
    OnClick(Button_List, this, [](GachaScene& s) { s.ShowListPopup(); });
    OnClick(SingleClose, this, [](GachaScene& s) { s.CloseDraw1Popup(); });
    OnClick(MultipleClose, this, [](GachaScene& s) { s.CloseDraw10Popup(); });
    OnClick(SingleSkip, this, [](GachaScene& s) { s.SkipReveal(); });
    OnClick(MultipleSkip, this, [](GachaScene& s) { s.SkipReveal(); });
}

void GachaScene::Start() {
    EconomyScreen::Start();
    // The result popups stay hidden in their "Default" state until "Show" plays.
    for (Animator* popup : {SinglePopupAnimator, MultiplePopupAnimator})
        if (popup) {
            popup->GetNode().SetActive(true);
            popup->Play("Default");
        }
    _drawing = _stopDraw = false;
    SetSkipActive(false);
    if (NoGacha) NoGacha->SetActive(false);
    if (LimitObj) LimitObj->SetActive(false);
    RefreshData();
}

// ---- the data ----

void GachaScene::RefreshData() {
    // Cancels a refresh still under way, so two runs cannot interleave their writes to
    // CurrentGacha and GachaCardList.
    _refresh.CancelAll();
    _refresh.Run(RefreshTask());
}

Task<> GachaScene::RefreshTask() {
    ShowLoading();
    auto profile = [](auto ok, auto fail) { ProfileRequest::GetUserSelf(ok, fail); };
    Answer<UserData> user = co_await Ask<UserData>(profile);
    if (!user) co_return Fail(user.error);
    GameManager::Ensure().MyUserData = *user;

    auto gachas = [](auto ok, auto fail) { Gacha::GetGachaList(ok, fail); };
    Answer<std::vector<Gacha::gachaListParams>> list =
        co_await Ask<std::vector<Gacha::gachaListParams>>(gachas);
    if (!list) co_return Fail(list.error);
    ShowPoints();
    HasGacha = !list->empty();
    if (NoGacha) NoGacha->SetActive(!HasGacha);
    for (Button* b : {Button_Draw1, Button_Draw10, Button_List})
        if (b) b->SetInteractable(HasGacha);
    if (!HasGacha) {
        // Nothing to draw from: the grid and the strip stay empty.
        HideLoading();
        // Cleared before ShowGrid, which builds its cells from GachaCardList and would otherwise
        // show the previous line-up.
        GachaCardList.clear();
        if (Text_GachaName) Text_GachaName->SetText("");
        if (Text_Period) Text_Period->SetText("");
        ShowGrid();
        if (RecommendWindow) RecommendWindow->GetNode().SetActive(false);
        co_return;
    }
    // Only the first gacha of the list is offered; the costs, period, odds and draws all work from
    // this copy.
    CurrentGacha = list->front();

    int32_t id = CurrentGacha.gacha_id;
    auto lineUp = [id](auto ok, auto fail) { Gacha::GetGachaDetail(id, ok, fail); };
    Answer<std::vector<Gacha::gachaDetailParams>> detail =
        co_await Ask<std::vector<Gacha::gachaDetailParams>>(lineUp);
    HideLoading();
    if (!detail) co_return Fail(detail.error);
    GachaCardList = *detail;
    Cost1 = CurrentGacha.gacha_cost;
    // Ten cards cost ten times one card, with no discount: a gacha_cost of 30 gives Cost1 30 and
    // Cost10 300.
    Cost10 = CurrentGacha.gacha_cost * 10;
    if (Text_Cost1) Text_Cost1->SetText(CostText(Cost1));
    if (Text_Cost10) Text_Cost10->SetText(CostText(Cost10));
    if (Text_GachaName) Text_GachaName->SetText(CurrentGacha.gacha_name);
    // An empty event_end means no end is shown: the text stops after the dash. A date that does
    // not parse appears as the server sent it.
    if (Text_Period)
        Text_Period->SetText(
            DateText(CurrentGacha.event_start) + " – " +
            (CurrentGacha.event_end.empty() ? std::string() : DateText(CurrentGacha.event_end)));
    ShowGrid();
    if (LimitObj) LimitObj->SetActive(false);
    ShowFeatured();
}

void GachaScene::Fail(const ResponseData& error) {
    HideLoading();
    ShowError("scene_gacha", error.Response);
}

void GachaScene::ShowPoints() {
    if (Text_GachaP) Text_GachaP->SetText(Formats::N0(GameManager::Ensure().MyUserData.GachaPoints));
}

void GachaScene::ShowGrid() {
    if (!CardListContainer) return;
    CardListContainer->ClearAllContent();
    DataManager& data = DataManager::Ensure();
    // The grid lists silver cards alone; other rarities in the line-up are left out here but stay
    // in GachaCardList for the odds popup and the limit lookup.
    std::vector<Gacha::gachaDetailParams> silver;
    for (const auto& entry : GachaCardList)
        if (data.GetCardDetailData(entry.item_id).Rarity == CARD_RARITY::SILVER) silver.push_back(entry);
    std::weak_ptr<Behaviour> weak = weak_from_this();
    CardListContainer->AddContents(
        cRowTemplate, static_cast<int>(silver.size()), BaseListView::TemplateSize(cRowTemplate).y,
        cCardsPerRow, [silver, weak](int i, Node* cell) {
            const auto& entry = silver[static_cast<size_t>(i)];
            if (auto* thumb = cell->GetBehaviour<CardThumb>()) {
                // SetCardWithLimit receives the number already gone, not the number left: a limit
                // of 100 with 40 remaining passes 60 and 100. A limit of 0 or less is treated as
                // unlimited.
                if (entry.supply_limit > 0)
                    thumb->SetCardWithLimit(entry.item_id, entry.supply_limit - entry.supply_remaining,
                                            entry.supply_limit);
                else
                    thumb->SetCard(entry.item_id);
            }
            if (auto* press = cell->GetBehaviour<ClickEvent>()) {
                int32_t card = entry.item_id;
                press->m_shortPress.Add([weak, card] {
                    auto self = weak.lock();
                    auto* s = static_cast<GachaScene*>(self.get());
                    if (s && !s->_drawing) s->ShowCardDetail(card);
                });
            }
        });
}

void GachaScene::ShowFeatured() {
    if (!RecommendWindow) return;
    const std::vector<int32_t>& featured = DataManager::Ensure().CommonParams.GachaGold;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    // Set before Init, so a change reported while the strip is being filled already reaches
    // OnFeaturedChanged.
    RecommendWindow->SetChangeCallback([weak](int32_t cardId) {
        if (auto self = weak.lock()) static_cast<GachaScene*>(self.get())->OnFeaturedChanged(cardId);
    });
    if (featured.empty()) {
        RecommendWindow->GetNode().SetActive(false);
        return;
    }
    RecommendWindow->GetNode().SetActive(true);
    RecommendWindow->Init(featured);
}

void GachaScene::OnFeaturedChanged(int32_t cardId) {
    // Hidden first, so a card without a supply limit, or one missing from the line-up, leaves no
    // count of the previous card behind.
    if (LimitObj) LimitObj->SetActive(false);
    for (const auto& entry : GachaCardList)
        if (entry.item_id == cardId && entry.supply_limit > 0) {
            if (Text_Limit) Text_Limit->SetText(PopupGachaList::LimitText(entry));
            if (LimitObj) LimitObj->SetActive(true);
            return;
        }
}

void GachaScene::ShowCardDetail(int32_t cardId) {
    if (auto* popup = PopupCardDetail::Create())
        popup->Show(DataManager::Ensure().GetCardDetailData(cardId), {});
}

// ---- the line-up and its odds ----

void GachaScene::ShowListPopup() {
    // _stopDraw is tested too, so the odds popup cannot be opened over a confirmation or a reveal.
    if (!HasGacha || _stopDraw) return;
    Tasks().Run(ListTask());
}

Task<> GachaScene::ListTask() {
    ShowLoading();
    int32_t id = CurrentGacha.gacha_id;
    auto published = [id](auto ok, auto fail) { Gacha::GetGachaOdds(id, ok, fail); };
    Answer<Gacha::gachaOdds> odds = co_await Ask<Gacha::gachaOdds>(published);
    HideLoading();
    if (!odds) co_return Fail(odds.error);
    if (auto* popup = PopupGachaList::Create()) popup->Show(GachaCardList, *odds);
}

// ---- drawing ----

void GachaScene::Draw(Gacha::DrawType type, bool skip) {
    if (_stopDraw || !HasGacha) return;
    // Taken before the popup opens, so a second press cannot start another draw. Cancelling,
    // FailDraw and the end of the reveal give it back.
    _stopDraw = true;
    bool ten = type == Gacha::DrawType::DRAW_10;
    int32_t cost = ten ? Cost10 : Cost1;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    // Runs on confirmation, or directly when skip is set. It locks the weak pointer again because
    // the screen may have closed while the popup was open.
    auto step = [weak, type, cost] {
        auto self = weak.lock();
        auto* s = static_cast<GachaScene*>(self.get());
        if (!s) return;
        UserData& me = GameManager::Ensure().MyUserData;
        // GachaPoints is unsigned, so the test has to come before the subtraction: 20 points less
        // a cost of 30 would wrap to a huge number.
        if (me.GachaPoints < static_cast<uint32_t>(std::max(cost, 0))) {
            if (auto* popup = PopupCommon::Create())
                popup->Show(LocalText::Word("scene_gacha"), LocalText::Word("gacha_draw_lack"),
                            LocalText::Word("common_ok"), [weak] {
                                if (auto alive = weak.lock())
                                    static_cast<GachaScene*>(alive.get())->_stopDraw = false;
                            });
            return;
        }
        // Paid here at once; a refusal gives it back and the next profile is the server's word.
        me.GachaPoints -= static_cast<uint32_t>(cost);
        s->ShowPoints();
        s->Tasks().Run(s->DrawTask(type, cost));
    };
    if (skip) return step();
    auto* popup = PopupCommon::Create();
    if (!popup) {
        _stopDraw = false;
        return;
    }
    popup->Show(LocalText::Word("scene_gacha"),
                LocalText::Word("gacha_draw").Format(std::to_string(cost), ten ? "10" : "1"),
                LocalText::Word("gacha_draw_button"), LocalText::Word("common_cancel"), step, [weak] {
                    if (auto self = weak.lock()) static_cast<GachaScene*>(self.get())->_stopDraw = false;
                });
}

Task<> GachaScene::DrawTask(Gacha::DrawType type, int32_t cost) {
    ShowLoading();
    int32_t id = CurrentGacha.gacha_id;
    auto post = [id, type](auto ok, auto fail) { Gacha::PostDrawGacha(id, type, ok, fail); };
    Answer<std::vector<Gacha::gachaDetailParams>> drawn =
        co_await Ask<std::vector<Gacha::gachaDetailParams>>(post);
    HideLoading();
    // A successful answer without cards counts as a failed draw: it gets the common message and
    // goes through the same refund.
    if (!drawn || drawn->empty()) {
        ResponseData error = drawn ? ResponseData{true, Word("common_errormsg"), 200} : drawn.error;
        co_return FailDraw(cost, error);
    }
    // Set before the reveal starts, because SkipReveal and ClosePopup ignore their buttons while
    // it is false.
    _drawing = true;
    LastDrawn = *drawn;
    if (type == Gacha::DrawType::DRAW_SINGLE)
        RevealSingle(drawn->front());
    else
        RevealMultiple(*drawn);
    // The points shown become the server's.
    co_await ReloadPoints();
}

void GachaScene::FailDraw(int32_t cost, const ResponseData& error) {
    // Counterpart of the deduction in Draw, so cost must be the amount taken there: 100 points
    // less 30 show 70, and this brings back 100.
    GameManager::Ensure().MyUserData.GachaPoints += static_cast<uint32_t>(cost);
    ShowPoints();
    _stopDraw = false;
    ShowError("scene_gacha", error.Response);
    Tasks().Run(ReloadPoints());
}

Task<> GachaScene::ReloadPoints() {
    auto profile = [](auto ok, auto fail) { ProfileRequest::GetUserSelf(ok, fail); };
    Answer<UserData> user = co_await Ask<UserData>(profile);
    // A failure stays silent: the locally reckoned points remain on screen until a later profile
    // arrives.
    if (!user) co_return;
    GameManager::Ensure().MyUserData = *user;
    ShowPoints();
}

void GachaScene::SetSkipActive(bool on) {
    for (Button* b : {SingleSkip, MultipleSkip})
        if (b) b->SetActive(on);
}

void GachaScene::RevealSingle(const Gacha::gachaDetailParams& entry) {
    CardDetail card = DataManager::Ensure().GetCardDetailData(entry.item_id);
    if (SingleCardThumb) SingleCardThumb->Init(card);
    if (SingleCardEffect) SingleCardEffect->Init(card.Rarity);
    if (SingleNewBadge) SingleNewBadge->SetActive(entry.item_new);
    std::weak_ptr<Behaviour> weak = weak_from_this();
    if (SingleCardClickEvent) {
        // The click node is the same for every draw, so earlier handlers are removed; otherwise
        // one tap would also open the cards of previous draws.
        SingleCardClickEvent->m_shortPress.Clear();
        int32_t id = entry.item_id;
        SingleCardClickEvent->m_shortPress.Add([weak, id] {
            auto self = weak.lock();
            auto* s = static_cast<GachaScene*>(self.get());
            // Card details open only once the reveal has ended and cleared _stopDraw.
            if (s && !s->_stopDraw) s->ShowCardDetail(id);
        });
    }
    SoundManager::Ensure().PlaySe(SoundManager::Ensure().SE_GACHA_START);
    if (SinglePopupAnimator) SinglePopupAnimator->Play("Show", 0, 0);
    CARD_RARITY rarity = card.Rarity;
    // Run through _reveal rather than Tasks, so that SkipReveal and ClosePopup can cancel the
    // sound before it is due.
    _reveal.RunDelayed(cSingleSoundDelay, [weak, rarity] {
        if (auto self = weak.lock()) static_cast<GachaScene*>(self.get())->PlayRevealSound(rarity);
    });
    _soundsLeft = 1;
    _bestRarity = rarity;
    SetSkipActive(true);
    Tasks().Run(WaitRevealEnd(SinglePopupAnimator));
}

void GachaScene::RevealMultiple(const std::vector<Gacha::gachaDetailParams>& cards) {
    DataManager& data = DataManager::Ensure();
    std::weak_ptr<Behaviour> weak = weak_from_this();
    // Both values are rebuilt slot by slot below. BRONZE is the starting point for std::max, which
    // relies on the order of the enum's values.
    _soundsLeft = 0;
    _bestRarity = CARD_RARITY::BRONZE;
    for (int i = 0; i < cSlots; ++i) {
        Node* slot = MultipleCardThumb[static_cast<size_t>(i)];
        if (!slot) continue;
        // Slots without a card are hidden and get no animation or sound: with 8 cards, slots 0 to
        // 7 are used and later ones stay out of sight.
        bool used = i < static_cast<int>(cards.size());
        slot->SetActive(used);
        if (!used) continue;
        const auto& entry = cards[static_cast<size_t>(i)];
        CardDetail card = data.GetCardDetailData(entry.item_id);
        Node* thumbNode = slot->FindDeep("CardThumb");
        if (auto* thumb = thumbNode ? thumbNode->GetBehaviour<CardThumb>() : nullptr) {
            thumb->SetCard(entry.item_id);
            thumb->SetNew(entry.item_new);
        }
        if (Node* effect = slot->FindDeep("Effect"))
            if (auto* e = effect->GetBehaviour<GachaEffect>()) e->Init(card.Rarity);
        if (auto* press = thumbNode ? thumbNode->GetBehaviour<ClickEvent>() : nullptr) {
            press->m_shortPress.Clear();
            int32_t id = entry.item_id;
            press->m_shortPress.Add([weak, id] {
                auto self = weak.lock();
                auto* s = static_cast<GachaScene*>(self.get());
                if (s && !s->_stopDraw) s->ShowCardDetail(id);
            });
        }
        Animator* anim = slot->GetBehaviour<Animator>();
        // Slots open one after another: slot 0 after cSlotShowDelay, slot 3 three cSlotSpacing
        // later, each with its sound cSlotSoundDelay after its own show.
        double show = cSlotShowDelay + cSlotSpacing * i;
        _reveal.RunDelayed(cSlotDefaultDelay, [anim] {
            if (anim) anim->Play("Default");
        });
        _reveal.RunDelayed(show, [anim] {
            if (anim) anim->Play("Show");
        });
        CARD_RARITY rarity = card.Rarity;
        _reveal.RunDelayed(show + cSlotSoundDelay, [weak, rarity] {
            if (auto self = weak.lock()) static_cast<GachaScene*>(self.get())->PlayRevealSound(rarity);
        });
        ++_soundsLeft;
        _bestRarity = std::max(_bestRarity, rarity);
    }
    SoundManager::Ensure().PlaySe(SoundManager::Ensure().SE_GACHA_START);
    if (MultiplePopupAnimator) MultiplePopupAnimator->Play("Show", 0, 0);
    SetSkipActive(true);
    Tasks().Run(WaitRevealEnd(MultiplePopupAnimator));
}

void GachaScene::PlayRevealSound(CARD_RARITY rarity) {
    // Counts the sounds still due, so that SkipReveal adds a sound only when some have not played
    // yet.
    if (_soundsLeft > 0) --_soundsLeft;
    PlayCardSE(rarity);
}

Task<> GachaScene::WaitRevealEnd(Animator* animator) {
    // The state is read a frame after Play was asked, and the name found then is the clip to wait
    // for.
    co_await NextFrame();
    if (animator) {
        std::string clip = animator->CurrentState(0).name;
        // Named before the co_await (see the compiler note in net/Task.h).
        WaitUntil finished([animator, clip] {
            // Normally the clip reaching a normalizedTime of 1 ends the wait. A changed name, an
            // invalid state or a looping one ends it too, so closing the popup into Hide does not
            // leave the draw locked.
            Animator::StateInfo state = animator->CurrentState(0);
            return !state.valid || state.loop || state.name != clip || state.normalizedTime >= 1;
        });
        co_await finished;
    }
    // This task runs in Tasks, not in _reveal, so skipping or closing cancels the delayed steps
    // but not this release.
    _stopDraw = false;
    SetSkipActive(false);
}

void GachaScene::SkipReveal() {
    // Works only during a reveal: _drawing says that cards have arrived and _stopDraw that the
    // animation has not finished.
    if (!_drawing || !_stopDraw) return;
    // Cancelled first, or a delayed Default or Show would later restart slots that have just been
    // moved to their end.
    _reveal.CancelAll();
    // The single popup is chosen only while it is playing Show; otherwise the multiple popup is
    // taken, and its active slots are moved along with it.
    Animator* popup = SinglePopupAnimator && SinglePopupAnimator->IsPlaying("Show") ? SinglePopupAnimator
                                                                                    : MultiplePopupAnimator;
    if (popup == MultiplePopupAnimator)
        for (Node* slot : MultipleCardThumb)
            if (slot && slot->ActiveSelf())
                if (auto* anim = slot->GetBehaviour<Animator>()) anim->Play("Show", 0, 1);
    // Played at 1, the end of the clip, which also meets the test in WaitRevealEnd and so releases
    // the draw lock.
    if (popup) popup->Play("Show", 0, 1);
    // One sound for the best card of those still to sound.
    if (_soundsLeft > 0) PlayCardSE(_bestRarity);
    _soundsLeft = 0;
}

void GachaScene::ClosePopup(Animator* popup) {
    // A second press on the close button finds _drawing false and so neither replays Hide nor
    // reloads twice.
    if (!_drawing) return;
    _drawing = false;
    _reveal.CancelAll();
    _soundsLeft = 0;
    SetSkipActive(false);
    if (popup) popup->Play("Hide");
    // Drawing changes the points and may change the remaining supply, so profile and line-up are
    // asked for again.
    RefreshData();
}

} // namespace Tallowmere
