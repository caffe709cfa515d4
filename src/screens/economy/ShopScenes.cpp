/*
 * Drives three screens: the item shop, the ARK shop and the list of the player's ARK lots. Each
 * shop's refresh cancels the running load and starts RefreshTask, which fetches the balance first
 * and then the goods, and fills rows that open a confirmation by index. That index ties a row to
 * its entry in Items or _list, so rows and data must be replaced together. After a purchase the
 * confirmation calls refresh again, which fetches everything anew. The lot list loads once, at
 * Start, and places its rows by hand.
 */
#include "screens/economy/ShopScenes.h"

#include "masterdata/DataManager.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "screens/economy/ShopPopups.h"
#include "screens/widgets/Ask.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/ClickEvent.h"
#include "screens/widgets/Formats.h"
#include "shell/core/GameManager.h"
#include "shell/core/WebRequest.h"

#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

namespace {

void SetText(Node* root, const char* path, const std::string& text) {
    // The cast of a null or non-text node gives null, so a path the template lacks is skipped
    // without an error.
    if (auto* t = dynamic_cast<Text*>(root->FindPath(path))) t->SetText(text);
}

// Runs action(screen, index) on a short press of cell, for as long as the screen lives.
template <class S>
void OnCellPress(Node* cell, S* screen, int index, void (S::*action)(int)) {
    auto* press = cell->GetBehaviour<ClickEvent>();
    // A cell without a ClickEvent is still shown but does not react to presses.
    if (!press) return;
    std::weak_ptr<Behaviour> weak = screen->weak_from_this();
    press->m_shortPress.Add([weak, index, action] {
        if (auto self = weak.lock()) (static_cast<S*>(self.get())->*action)(index);
    });
}

auto Profile() {
    // Returns the request as a function of its two handlers, the form Ask takes; both shops start
    // their load with it.
    return [](auto ok, auto fail) { ProfileRequest::GetUserSelf(ok, fail); };
}

} // namespace

// ---- ItemShopScene ----

void ItemShopScene::Awake() {
    EconomyScreen::Awake();
    if (Node* n = Require("ListContainer")) ListContainer = n->GetBehaviour<BaseListView>();
    TextARK = Require<Text>("TextARK");
    Empty = Require("Empty");
}

void ItemShopScene::Start() {
    EconomyScreen::Start();
    refresh();
}

void ItemShopScene::refresh() {
    // Cancelling first keeps two loads from running at once and filling the same list, balance and
    // Items in turn.
    _refresh.CancelAll();
    _refresh.Run(RefreshTask());
}

// Asks in sequence for the profile, the inventory, the shops and the goods of one shop. Any
// failure stops the chain and offers a retry that starts from the beginning. _loaded turns true
// after the rows have been built, so it stays false after a failure.
Task<> ItemShopScene::RefreshTask() {
    _loaded = false;
    if (ListContainer) ListContainer->ClearAllContent();
    if (Empty) Empty->SetActive(false);
    if (TextARK) TextARK->SetText("---");
    ShowLoading();
    auto retry = [this](const ResponseData& error) {
        HideLoading();
        // The retry button may be pressed long after this task has ended, so it holds the screen
        // weakly instead of using the captured this.
        std::weak_ptr<Behaviour> weak = weak_from_this();
        ShowRetryError("scene_shop_item", error.Response, [weak] {
            if (auto self = weak.lock()) static_cast<ItemShopScene*>(self.get())->refresh();
        });
    };
    auto profile = Profile();
    Answer<UserData> user = co_await Ask<UserData>(profile);
    if (!user) co_return retry(user.error);
    // The balance appears as soon as the profile is in, before the slower rest of the chain.
    ShowBalance(*user, TextARK);
    _ark = ArkOf(*user);

    auto inventory = [](auto ok, auto fail) { ShopRequest::GetItemList(ok, fail); };
    Answer<ShopRequest::ItemList> owned = co_await Ask<ShopRequest::ItemList>(inventory);
    if (!owned) co_return retry(owned.error);

    auto shops = [](auto ok, auto fail) { ShopRequest::GetItemShopList(ok, fail); };
    Answer<std::vector<ShopRequest::GetSingleShopResponse>> list =
        co_await Ask<std::vector<ShopRequest::GetSingleShopResponse>>(shops);
    if (!list) co_return retry(list.error);
    Items.clear();
    if (!list->empty()) {
        // The goods of the first shop in the list are the ones shown. With no shop at all, Items
        // stays empty and ShowItems turns on the Empty node.
        int32_t shopId = list->front().shop_id;
        auto detail = [shopId](auto ok, auto fail) { ShopRequest::GetItemShopDetail(shopId, ok, fail); };
        Answer<std::vector<ShopRequest::GetSingleItemResponse>> goods =
            co_await Ask<std::vector<ShopRequest::GetSingleItemResponse>>(detail);
        if (!goods) co_return retry(goods.error);
        Items = *goods;
    }
    HideLoading();
    ShowItems(*owned);
    _loaded = true;
}

void ItemShopScene::ShowItems(const ShopRequest::ItemList& owned) {
    _icons.CancelAll(); // the loader of the rows before never fills these
    // The counter is an index into IconThumbs and IconUris, so the three are reset together; a
    // leftover count would make the loader skip the first new rows.
    LoadedThumbCount = 0;
    IconThumbs.clear();
    IconUris.clear();
    if (Empty) Empty->SetActive(Items.empty());
    if (!ListContainer) return;
    ListContainer->ClearAllContent();
    ListContainer->AddContents(
        cRowTemplate, static_cast<int>(Items.size()), BaseListView::TemplateSize(cRowTemplate).y, 2,
        [this, owned](int i, Node* cell) {
            const auto& item = Items[static_cast<size_t>(i)];
            SetText(cell, "Title/Text_Name", item.name);
            SetText(cell, "Text_Description", item.description);
            SetText(cell, "Title/Text_Price", Formats::N0(item.price));
            SetText(cell, "Title/Text_Quantity",
                    DataManager::Ensure().GetWordDataWithValue("item_quantity",
                                                               owned.GetItem(item.item_id).quantity));
            if (Node* date = cell->FindDeep("DateLimit")) {
                date->SetActive(item.hasDisplayDate);
                if (item.hasDisplayDate) SetText(date, "Text", Formats::DateTime(item.DisplayDate));
            }
            if (Node* limit = cell->FindDeep("PurchaseLimit")) {
                limit->SetActive(item.hasPurchaseLimit);
                if (item.hasPurchaseLimit)
                    SetText(limit, "Text", fmt::format("{}/{}", item.purchased, item.purchase_limit));
            }
            auto* icon = cell->FindDeep<Image>("Image");
            // Items of type 2 get a bundled picture by id, so item_id 7 loads
            // "Images/Items/item_7". A downloaded icon may replace it later.
            if (icon && item.item_type == 2)
                icon->SetPicture(fmt::format("Images/Items/item_{}", item.item_id));
            // An entry is added even when the row has no image or no address, so that position i
            // means the same item in Items, IconThumbs and IconUris.
            IconThumbs.emplace_back(icon);
            IconUris.push_back(item.icon_uri);
            OnCellPress(cell, this, i, &ItemShopScene::OpenConfirm);
        });
    // Started after the rows are added, because the loader ends once it has passed the last
    // address and would stop at once on an empty list.
    _icons.Run(LoadIcons());
}

// Loads the icons one after another and waits a frame after each row, which spreads the work
// instead of doing it in one go.
Task<> ItemShopScene::LoadIcons() {
    while (LoadedThumbCount < static_cast<int>(IconUris.size())) {
        size_t i = static_cast<size_t>(LoadedThumbCount);
        if (!IconUris[i].empty()) {
            // The reference is looked up again when the picture arrives, because the row may have
            // been destroyed during the download.
            Ref<Image> target = IconThumbs[i];
            std::function<void(Sprite)> put = [target](Sprite s) {
                // A failed download leaves the row's own picture.
                if (Image* image = target.Get(); image && s.picture) image->SetSprite(std::move(s));
            };
            co_await WebRequest::GetUserIcon(IconUris[i], put);
        }
        // Counts rows dealt with, not pictures received: a row with no address or a failed
        // download moves it on too, so three rows end at 3.
        ++LoadedThumbCount;
        co_await NextFrame();
    }
}

void ItemShopScene::OpenConfirm(int index) {
    // Guards against a press whose index no longer fits the current Items, for instance while a
    // refresh has emptied them.
    if (index < 0 || index >= static_cast<int>(Items.size())) return;
    Sprite icon;
    // Takes whatever the row shows at this moment, so the confirmation has the downloaded icon if
    // it has arrived and the row's earlier picture if not.
    if (Image* image = IconThumbs[static_cast<size_t>(index)].Get()) icon = image->GetSprite();
    auto* popup = PopupItemShopConfirm::Create();
    if (!popup) return;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    // A refusal updates the balance alone, whereas a purchase below reloads the whole shop, since
    // owned quantities and purchase counts change with it.
    popup->callback_refused = [weak] {
        if (auto self = weak.lock()) static_cast<ItemShopScene*>(self.get())->RefreshBalance();
    };
    popup->Show(_ark, Items[static_cast<size_t>(index)], icon, [weak] {
        if (auto self = weak.lock()) static_cast<ItemShopScene*>(self.get())->refresh();
    });
}

void ItemShopScene::RefreshBalance() {
    std::weak_ptr<Behaviour> weak = weak_from_this();
    // Runs quietly beside the open confirmation, with no loading popup. If the request fails, the
    // old balance stays on screen and in _ark.
    ProfileRequest::GetUserSelf(
        [weak](UserData user) {
            auto self = weak.lock();
            if (!self) return;
            auto* s = static_cast<ItemShopScene*>(self.get());
            ShowBalance(user, s->TextARK);
            s->_ark = ArkOf(user);
        },
        [](const ResponseData&) {});
}

// ---- ARKShopScene ----

std::string ARKShopScene::PackName(const ShopRequest::GetARKShopResponse& pack) {
    // A pack of 500 is named "500ARK", with no space and no digit grouping.
    return std::to_string(pack.quantity) + "ARK";
}

void ARKShopScene::Awake() {
    EconomyScreen::Awake();
    if (Node* n = Require("ListContainer")) ListContainer = n->GetBehaviour<BaseListView>();
    TextARK = Require<Text>("TextARK");
}

void ARKShopScene::Start() {
    EconomyScreen::Start();
    refresh();
}

void ARKShopScene::refresh() {
    // As in the item shop, the earlier load is dropped so that two answers cannot both fill the
    // list.
    _refresh.CancelAll();
    _refresh.Run(RefreshTask());
}

Task<> ARKShopScene::RefreshTask() {
    _loaded = false;
    // Emptied along with the rows, so a late press finds no pack and OpenConfirm returns.
    _list.clear();
    if (ListContainer) ListContainer->ClearAllContent();
    if (TextARK) TextARK->SetText("---");
    ShowLoading();
    auto retry = [this](const ResponseData& error) {
        HideLoading();
        std::weak_ptr<Behaviour> weak = weak_from_this();
        ShowRetryError("scene_shop_ark", error.Response, [weak] {
            if (auto self = weak.lock()) static_cast<ARKShopScene*>(self.get())->refresh();
        });
    };
    auto profile = Profile();
    Answer<UserData> user = co_await Ask<UserData>(profile);
    if (!user) co_return retry(user.error);
    ShowBalance(*user, TextARK);
    _ark = ArkOf(*user);
    auto packs = [](auto ok, auto fail) { ShopRequest::GetARKShopList(ok, fail); };
    Answer<std::vector<ShopRequest::GetARKShopResponse>> list =
        co_await Ask<std::vector<ShopRequest::GetARKShopResponse>>(packs);
    HideLoading();
    if (!list) co_return retry(list.error);
    // Stored before the rows are added, because the row callback and later OpenConfirm read the
    // pack from _list by index.
    _list = *list;
    if (ListContainer) {
        ListContainer->AddContents(cRowTemplate, static_cast<int>(_list.size()),
                                   BaseListView::TemplateSize(cRowTemplate).y, 2, [this](int i, Node* cell) {
                                       const auto& pack = _list[static_cast<size_t>(i)];
                                       SetText(cell, "Title/Text_Name", PackName(pack));
                                       SetText(cell, "Title/Text_Price", Formats::N0(pack.price));
                                       SetText(cell, "Text_Description",
                                               DataManager::Ensure().GetWordDataWithValue(
                                                   "ark_description", Formats::N0(pack.quantity)));
                                       OnCellPress(cell, this, i, &ARKShopScene::OpenConfirm);
                                   });
    }
    _loaded = true;
}

void ARKShopScene::OpenConfirm(int index) {
    if (index < 0 || index >= static_cast<int>(_list.size())) return;
    const auto& pack = _list[static_cast<size_t>(index)];
    auto* popup = PopupARKShopConfirm::Create();
    if (!popup) return;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    popup->Show(pack.ark_shop_id, PackName(pack),
                DataManager::Ensure().GetWordDataWithValue("ark_description", Formats::N0(pack.quantity)),
                pack.price, [weak] {
                    // Runs after a paid purchase is confirmed and fetches the new balance from the
                    // server rather than adding the pack's quantity locally.
                    if (auto self = weak.lock()) static_cast<ARKShopScene*>(self.get())->refresh();
                });
}

// ---- ARKDetailScene ----

std::string ARKDetailScene::QuantityText(double quantity) {
    return Formats::Ark(quantity) + " ARK";
}

void ARKDetailScene::Awake() {
    EconomyScreen::Awake();
    ListContainer = Require("ListContainer");
    ListSample = Require("ListSample");
}

void ARKDetailScene::Start() {
    EconomyScreen::Start();
    Tasks().Run(Load());
}

Node* ARKDetailScene::Content() const {
    if (!ListContainer) return nullptr;
    // Rows belong in the inner content node when the container is a ScrollView; a plain node holds
    // them itself.
    if (auto* view = dynamic_cast<ScrollView*>(ListContainer)) return view->Content();
    return ListContainer;
}

// Reads the rows back from the node tree instead of keeping a list. Destroyed nodes can still be
// among the children and are left out, as are hidden ones such as ListSample if it sits there.
std::vector<Node*> ARKDetailScene::Rows() const {
    std::vector<Node*> rows;
    if (Node* content = Content())
        for (auto& c : content->Children())
            if (!c->IsDestroyed() && c->ActiveSelf()) rows.push_back(c.get());
    return rows;
}

Task<> ARKDetailScene::Load() {
    // The sample is hidden before the request, so it does not show as a false entry during the
    // wait.
    if (ListSample) ListSample->SetActive(false);
    ShowLoading();
    auto start = [](auto ok, auto fail) { ProfileRequest::GetProfile(ok, fail); };
    Answer<ProfileRequest::ProfileResponse> profile = co_await Ask<ProfileRequest::ProfileResponse>(start);
    HideLoading();
    if (!profile) co_return ShowError("scene_ark_detail", profile.error.Response);
    Node* content = Content();
    if (!content || !ListSample) co_return;
    ARKDetailContainer lots = profile->expiration_history;
    // y is the height used so far, and rows go downwards at -y. Two rows of height 80 land at 0
    // and -80 and leave y at 160.
    float y = 0;
    for (const ARKDetail& lot : lots.GetAll()) {
        Node* row = Templates::Create(cRowTemplate, content);
        if (!row) co_return;
        row->SetAnchoredPosition({0, -y, 0});
        y += row->SizeDelta().y;
        SetText(row, "Text_Type",
                SceneUtils::Word(lot.ark_type == ARKType::FREE_ARK ? "player_ark_free" : "player_ark_paid"));
        SetText(row, "Text_Create", Formats::DateTime(lot.purchased_at));
        SetText(row, "Text_Expire", Formats::DateTime(lot.expired_at));
        SetText(row, "Text_Quantity", QuantityText(lot.quantity));
    }
    // The width stays and the height becomes the sum of the rows, so that a scrolling container
    // can reach the last one.
    content->SetSize({content->Size().x, y});
}

} // namespace Tallowmere
