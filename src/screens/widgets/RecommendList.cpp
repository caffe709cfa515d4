/*
 * Keeps the strip turning in a loop. Init fills CardList and the dots, Update counts the time and
 * starts the slide, and the end of the slide reaches OnFinishAnimation, which moves _CurrentIndex
 * on and calls Refresh. Refresh derives the thumbs, the dots and the reported card id from that
 * one index, so a change of CardList or _CurrentIndex needs a Refresh after it.
 */
#include "screens/widgets/RecommendList.h"

#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "screens/widgets/CardPreview.h"

#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

namespace {
const Color cDotCurrent{141 / 255.f, 141 / 255.f, 141 / 255.f, 1};
const Color cDotOther{80 / 255.f, 80 / 255.f, 80 / 255.f, 1};
} // namespace

void RecommendList::Awake() {
    BaseAnimator::Awake();
    if (Node* press = Require("CEvent")) CEvent = press->GetBehaviour<ClickEvent>();
    for (size_t i = 0; i < Thumbs.size(); ++i)
        if (Node* thumb = Require(fmt::format("Thumb_{}", i)))
            Thumbs[i] = thumb->GetBehaviour<CardThumbLarge>();
    CountList = Require("CountList");
    CardList.clear();
    Counters.clear();
    _inAnimation = false;
    if (CEvent) {
        std::weak_ptr<Behaviour> weak = weak_from_this();
        CEvent->m_shortPress.Add([weak] {
            if (auto self = weak.lock()) static_cast<RecommendList*>(self.get())->ShowDetailPopup();
        });
    }
}

void RecommendList::Init(const std::vector<int32_t>& cardIds) {
    CardList.clear();
    // Counters holds bare pointers, so the dots are destroyed before it is cleared; otherwise the
    // old ones would stay in CountList.
    for (Image* dot : Counters)
        if (dot) dot->Destroy();
    Counters.clear();
    _Time = 0;
    _CurrentIndex = 0;
    _inAnimation = false;
    DataManager& data = DataManager::Ensure();
    for (int32_t id : cardIds) {
        CardList.push_back(data.GetCardDetailData(id));
        if (!CountList) continue;
        Image* dot = CountList->Create<Image>(fmt::format("Count_{}", id));
        dot->SetPicture("Images/Common/empty_white");
        dot->SetSize({100, CountList->Size().y});
        dot->SetRaycastTarget(false);
        Counters.push_back(dot);
    }
    Refresh();
    PlayAnimation("Default");
}

void RecommendList::Refresh() {
    GetNode().SetActive(!CardList.empty());
    size_t n = CardList.size();
    for (size_t i = 0; i < Thumbs.size(); ++i) {
        if (n == 0) {
            _shown[i] = -1;
            continue;
        }
        // The places wrap round: with 4 cards and _CurrentIndex 3 the thumbs take cards 3, 0 and
        // 1, and a single card fills all three.
        const CardDetail& card = CardList[(static_cast<size_t>(_CurrentIndex) + i) % n];
        _shown[i] = card.CardId;
        if (Thumbs[i]) Thumbs[i]->Init(card);
    }
    // Init ends up here too, so a callback set before Init also hears of the first card.
    if (n > 0 && ChangeCallback) ChangeCallback(CardList[static_cast<size_t>(_CurrentIndex)].CardId);
    for (size_t i = 0; i < Counters.size(); ++i)
        if (Counters[i])
            Counters[i]->SetColor(static_cast<int>(i) == _CurrentIndex ? cDotCurrent : cDotOther);
}

void RecommendList::Update() {
    if (CardList.size() < 2) return;
    _Time += static_cast<float>(App::Current().Time().deltaTime);
    if (_Time >= NextTime && !_inAnimation) {
        _Time = 0;
        _inAnimation = true;
        PlayAnimation("Next");
        // Without the clip the slide is over at once.
        if (!HasAnimation("Next")) OnFinishAnimation("Next");
    }
}

void RecommendList::OnFinishAnimation(const std::string& name) {
    // An end that comes after Init has cleared the flag is dropped, so a new list still starts at
    // its first card.
    if (name != "Next" || !_inAnimation) return;
    _inAnimation = false;
    if (CardList.empty()) return;
    _CurrentIndex = (_CurrentIndex + 1) % static_cast<int>(CardList.size());
    Refresh();
}

void RecommendList::ShowDetailPopup() {
    if (CardList.empty()) return;
    OpenCardPreview(CardList[static_cast<size_t>(_CurrentIndex)]);
}

} // namespace Tallowmere
