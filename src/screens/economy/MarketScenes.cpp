/*
 * Wires the market's tiles to their scenes and to the bulk sale of bronze cards, and fills the
 * tabbed purchase history. Awake finds the nodes that Start and the handlers use, so it has to run
 * first. Server calls run as coroutines that await an answer and read its value only after
 * checking it. A tile other than the ARK shop goes through Press, which sets _selected to keep
 * further presses out; a history tab goes through Load, which cancels the load before it. Handlers
 * that need the scene hold it weakly and do nothing once it is gone.
 */
#include "screens/economy/MarketScenes.h"

#include "api/AuctionRequest.h"
#include "api/ProfileRequest.h"
#include "api/ShopRequest.h"
#include "masterdata/DataManager.h"
#include "platform/Animator.h"
#include "platform/LocalText.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/widgets/Ask.h"
#include "screens/widgets/ClickEvent.h"
#include "screens/widgets/Formats.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/PopupCommon.h"

namespace Tallowmere {

using namespace Platform;
using MH = MarketHistoryRequest;

namespace {

// A missing tile or one without an Animator is passed over, so a press still works without its
// animation.
void Play(Node* tile, const char* clip) {
    if (!tile) return;
    if (auto* anim = tile->GetBehaviour<Animator>()) anim->Play(clip);
}

} // namespace

// ---- MarketScene ----

void MarketScene::Awake() {
    EconomyScreen::Awake();
    ARKShop = Require("ARKShop");
    ItemShop = Require("ItemShop");
    Auction = Require("Auction");
    Gacha = Require("Gacha");
    SaleBronze = Require("SaleBronze");
    AuctionBadge = Require("AuctionBadge");
    TextARK = Require<Text>("TextARK");
}

void MarketScene::Start() {
    EconomyScreen::Start();
    SetClickEvent(ARKShop, cARKShopScene);
    SetClickEvent(ItemShop, "ItemShopScene");
    SetClickEvent(Auction, "AuctionScene");
    SetClickEvent(Gacha, "GachaScene");
    std::weak_ptr<Behaviour> weak = weak_from_this();
    SetClickEvent(SaleBronze, [weak] {
        if (auto self = weak.lock()) static_cast<MarketScene*>(self.get())->OnSaleBronze();
    });
    // Hidden until BadgeTask has the auction list, whatever state the layout left it in.
    if (AuctionBadge) AuctionBadge->SetActive(false);
    Tasks().Run(BadgeTask());
}

// Asks for the balance first and the auctions second. The two are independent: a failed profile
// leaves the ARK text as it is and the auctions are still asked for.
Task<> MarketScene::BadgeTask() {
    auto profile = [](auto ok, auto fail) { ProfileRequest::GetUserSelf(ok, fail); };
    Answer<UserData> user = co_await Ask<UserData>(profile);
    if (user) ShowBalance(*user, TextARK);
    auto list = [](auto ok, auto fail) { AuctionRequest::GetAuctionList(ok, fail); };
    Answer<AuctionRequest::AuctionListResponse> auctions =
        co_await Ask<AuctionRequest::AuctionListResponse>(list);
    // A failure leaves the badge hidden.
    bool open = false;
    // One auction with a status other than ENDED is enough: ENDED, ENDED and one other give true,
    // while an empty list gives false.
    if (auctions)
        for (const auto& a : auctions->AuctionInfoList.All())
            open = open || a.status != AuctionRequest::AuctionStatus::ENDED;
    if (AuctionBadge) AuctionBadge->SetActive(open);
    // Set after a failure as well; it tells that the check is over, not that it succeeded.
    _badgeChecked = true;
}

// Builds the action for a tile that leads to another scene and hands it to the other overload. The
// action calls Press itself, because that overload runs the actions of these tiles directly.
void MarketScene::SetClickEvent(Node* tile, const std::string& sceneName) {
    std::weak_ptr<Behaviour> weak = weak_from_this();
    std::string scene = sceneName;
    SetClickEvent(tile, [weak, scene, tile] {
        auto self = weak.lock();
        // Casting a null pointer gives null, so the one test below covers a scene that has gone.
        auto* s = static_cast<MarketScene*>(self.get());
        if (!s) return;
        if (scene == cARKShopScene) {
            // Offered only by the web edition: the notice, and nothing is pressed.
            if (auto* popup = PopupCommon::Create())
                popup->Show(LocalText::Word("scene_shop_ark"), LocalText::Word("warning_webonly"),
                            LocalText::Label("common.ok"), {});
            return;
        }
        // Without the way back, _selected stays true after the push, so no second tile can start
        // another change while this one is under way.
        s->Press(
            tile,
            [weak, scene] {
                if (auto alive = weak.lock()) static_cast<MarketScene*>(alive.get())->ChangeHomeScene(scene);
            },
            false);
    });
}

// Hooks the action to the ClickEvent on the tile's "Button" child. A null tile is ignored
// silently, while a tile without that child or component is logged and left without a handler.
void MarketScene::SetClickEvent(Node* tile, std::function<void()> action) {
    if (!tile) return;
    Node* button = tile->FindDeep("Button");
    auto* press = button ? button->GetBehaviour<ClickEvent>() : nullptr;
    if (!press) {
        CommonUtils::LogErrorFormat("MarketScene: the tile {} has no Button with a ClickEvent", tile->Name());
        return;
    }
    std::weak_ptr<Behaviour> weak = weak_from_this();
    // Compared with the field, so SaleBronze must already be set when its tile is wired. This tile
    // alone gets its Press here, with the way back, since its action stays in the scene.
    bool isBronze = tile == SaleBronze;
    press->m_shortPress.Add([weak, action, tile, isBronze] {
        auto self = weak.lock();
        auto* s = static_cast<MarketScene*>(self.get());
        // Presses that arrive while another tile is selected are dropped, not queued.
        if (!s || s->_selected) return;
        if (isBronze)
            s->Press(tile, action, true);
        else
            action();
    });
}

// Plays the push and runs the action cPushSeconds later. With back set, as for the bronze tile, a
// press at 0 s blocks the others until 0.3 s; then _selected is cleared, "Back" plays and the
// action starts. Without back the block is never lifted here.
void MarketScene::Press(Node* tile, std::function<void()> after, bool back) {
    _selected = true;
    Play(tile, "Push");
    std::weak_ptr<Behaviour> weak = weak_from_this();
    Tasks().RunDelayed(cPushSeconds, [weak, tile, after, back] {
        auto self = weak.lock();
        auto* s = static_cast<MarketScene*>(self.get());
        if (!s) return;
        if (back) {
            s->_selected = false;
            Play(tile, "Back");
        }
        if (after) after();
    });
}

void MarketScene::ChangeScene(const std::string& name) {
    if (_selected) return;
    ChangeHomeScene(name);
}

void MarketScene::OnSaleBronze() {
    Tasks().Run(SaleBronzeTask());
}

// Runs in two steps: the server first quotes the number of cards and the ARK for them, and only
// the player's consent to that quote sends the sale. Each early exit before the second request
// leaves the cards unsold.
Task<> MarketScene::SaleBronzeTask() {
    ShowLoading();
    auto confirm = [](auto ok, auto fail) { ShopRequest::SaleBronzeConfirm(ok, fail); };
    Answer<ShopRequest::GetSaleBronzeResponse> offer =
        co_await Ask<ShopRequest::GetSaleBronzeResponse>(confirm);
    // Hidden before the answer is examined, so that a failure does not leave the loading display
    // over its error.
    HideLoading();
    if (!offer) co_return ShowError("scene_market", offer.error.Response);
    // With nothing to sell, a notice takes the place of the question.
    if (offer->total_cards <= 0) {
        if (auto* popup = PopupCommon::Create())
            popup->Show(LocalText::Word("scene_market_bronze"),
                        LocalText::Word("scene_market_bronze_desc_err"), LocalText::Label("common.ok"), {});
        co_return;
    }
    // 0 while the popup is open, 1 for the sale, 2 for cancel. It is shared so that the popup's
    // callbacks own it too and never write into a finished coroutine's frame.
    auto decided = std::make_shared<int>(0);
    auto* popup = PopupCommon::Create();
    if (!popup) co_return;
    popup->Show(
        LocalText::Word("scene_market_bronze"),
        LocalText::Word("scene_market_bronze_desc")
            .Format(std::to_string(offer->total_cards), Formats::Ark(offer->total_ark)),
        LocalText::Word("scene_market_bronze_sale"), LocalText::Word("common_cancel"),
        [decided] { *decided = 1; }, [decided] { *decided = 2; });
    WaitUntil answered([decided] { return *decided != 0; });
    co_await answered;
    if (*decided != 1) co_return;
    ShowLoading();
    auto sell = [](auto ok, auto fail) { ShopRequest::SaleBronze(ok, fail); };
    DoneAnswer sold = co_await AskDone(sell);
    HideLoading();
    if (!sold) co_return ShowError("scene_market", sold.error.Response);
    if (auto* done = PopupCommon::Create())
        done->Show(LocalText::Word("scene_market_bronze"), LocalText::Word("scene_market_bronze_desc_done"),
                   LocalText::Label("common.ok"), {});
    // The balance shown is the server's.
    auto profile = [](auto ok, auto fail) { ProfileRequest::GetUserSelf(ok, fail); };
    Answer<UserData> user = co_await Ask<UserData>(profile);
    // If this request fails, the sale still stands and the old balance stays on screen.
    if (user) ShowBalance(*user, TextARK);
}

// ---- MarketHistoryScene ----

void MarketHistoryScene::Awake() {
    EconomyScreen::Awake();
    ListContainer = Require("ListContainer");
    ListSample = Require("ListSample");
    ButtonARKShop = Require<Button>("ButtonARKShop");
    ButtonItemShop = Require<Button>("ButtonItemShop");
    ButtonAuction = Require<Button>("ButtonAuction");
    Loading = Require("Loading");
    std::weak_ptr<Behaviour> weak = weak_from_this();
    // Each handler gets its own copy of the tab, since the loop's pair is gone by the time of a
    // click.
    for (auto [button, tab] : {std::pair{ButtonARKShop, Tab::ARK}, std::pair{ButtonItemShop, Tab::ITEM},
                               std::pair{ButtonAuction, Tab::AUCTION}})
        if (button)
            button->onClick.Add([weak, tab = tab] {
                if (auto self = weak.lock()) static_cast<MarketHistoryScene*>(self.get())->Load(tab);
            });
}

void MarketHistoryScene::Start() {
    EconomyScreen::Start();
    if (ListSample) ListSample->SetActive(false);
    RefreshARKShop();
}

// Rows belong in the scroll view's content; a container that is no ScrollView holds them itself.
Node* MarketHistoryScene::Content() const {
    if (auto* view = dynamic_cast<ScrollView*>(ListContainer)) return view->Content();
    return ListContainer;
}

std::vector<Node*> MarketHistoryScene::Rows() const {
    std::vector<Node*> rows;
    if (Node* content = Content())
        for (auto& c : content->Children())
            if (!c->IsDestroyed() && c->ActiveSelf() && c.get() != ListSample) rows.push_back(c.get());
    return rows;
}

// Here "disabled" marks the chosen tab: button and caption turn orange (255, 96, 0) and the button
// takes no clicks. Enabled means white and pressable.
void MarketHistoryScene::ButtonEnable(Button* button, bool enabled) {
    if (!button) return;
    Color c = enabled ? Color{1, 1, 1, 1} : Color{1, 96 / 255.f, 0, 1};
    button->SetColor(c);
    if (Node* text = button->FindDeep("Text")) text->SetColor(c);
    button->SetInteractable(enabled);
}

// Returns to the state before a load: no tab chosen and no rows. The sample is spared, as it may
// be a child of the same content.
void MarketHistoryScene::InitUI() {
    for (Button* b : {ButtonARKShop, ButtonItemShop, ButtonAuction})
        ButtonEnable(b, true);
    if (Node* content = Content())
        for (auto& c : content->Children())
            if (c.get() != ListSample) c->Destroy();
}

// The order matters. The old load is cancelled before the rows are cleared, or its late answer
// could add rows under the new tab. InitUI enables all three buttons, so the chosen one is
// disabled after it. _loading is set before the task runs, because the task clears it.
void MarketHistoryScene::Load(Tab tab) {
    _load.CancelAll(); // the answer of the tab before is not wanted any more
    _tab = tab;
    InitUI();
    ButtonEnable(tab == Tab::ARK ? ButtonARKShop : tab == Tab::ITEM ? ButtonItemShop : ButtonAuction, false);
    if (Loading) Loading->SetActive(true);
    _loading = true;
    _load.Run(LoadTask(tab));
}

// Turns the three kinds of history into the same Row, so that ShowRows needs no knowledge of the
// tab. Success and error are copied out of each branch, as the answer itself ends with it.
Task<> MarketHistoryScene::LoadTask(Tab tab) {
    std::vector<Row> rows;
    ResponseData error;
    bool ok = false;
    if (tab == Tab::ARK) {
        // These purchases all carry the same label. Their quantity is in ARK and their price in
        // yen, while the other two tabs have prices in ARK.
        auto start = [](auto y, auto n) { MH::GetARKHistory(y, n); };
        auto a = co_await Ask<std::vector<MH::MarketARKHistroy>>(start);
        if ((ok = static_cast<bool>(a)))
            for (const auto& h : *a)
                rows.push_back({h.created_at, LocalText::Label("economy.paid_ark"),
                                Formats::Ark(h.quantity) + " ARK",
                                LocalText::Label("economy.yen").Format(Formats::N0(h.price)).Resolve()});
        error = a.error;
    } else if (tab == Tab::ITEM) {
        auto start = [](auto y, auto n) { MH::GetItemHistory(y, n); };
        auto a = co_await Ask<std::vector<MH::MarketItemHistroy>>(start);
        if ((ok = static_cast<bool>(a)))
            for (const auto& h : *a)
                rows.push_back({h.created_at, LocalText(h.name), std::to_string(h.quantity),
                                Formats::Ark(h.price) + " ARK"});
        error = a.error;
    } else {
        // Auction rows are dated by their last update, and their name is looked up in the card
        // data by card_id.
        auto start = [](auto y, auto n) { MH::GetAuctionHistory(y, n); };
        auto a = co_await Ask<std::vector<MH::MarketAuctionHistory>>(start);
        if ((ok = static_cast<bool>(a)))
            for (const auto& h : *a)
                rows.push_back({h.updated_at,
                                LocalText(DataManager::Ensure().GetCardDetailData(h.card_id).Name()),
                                std::to_string(h.success_quantity), Formats::Ark(h.price) + " ARK"});
        error = a.error;
    }
    // Cleared before success is checked, so a failed load ends the loading state too.
    _loading = false;
    if (Loading) Loading->SetActive(false);
    if (!ok) co_return ShowError("scene_ark_detail", error.Response);
    ShowRows(rows);
}

// Stacks the rows downwards by their own heights: three rows of height 100 would stand at 0, -100
// and -200, with y ending at 300. If the template cannot be created, it stops and leaves the
// content's size as it was.
void MarketHistoryScene::ShowRows(const std::vector<Row>& rows) {
    Node* content = Content();
    if (!content) return;
    float y = 0;
    for (const Row& r : rows) {
        Node* row = Templates::Create(cRowTemplate, content);
        if (!row) return;
        row->SetAnchoredPosition({0, -y, 0});
        y += row->SizeDelta().y;
        if (auto* t = row->FindDeep<Text>("Text_Date")) t->SetText(Formats::DateTime(r.date));
        if (auto* t = row->FindDeep<Text>("Text_Name")) t->SetLabel(r.name);
        if (auto* t = row->FindDeep<Text>("Text_Quantity")) t->SetText(r.quantity);
        if (auto* t = row->FindDeep<Text>("Text_Price")) t->SetText(r.price);
    }
    // The height becomes the sum of the rows, so the scroll range fits them; the width is kept. An
    // empty history gives height 0.
    content->SetSize({content->Size().x, y});
}

} // namespace Tallowmere
