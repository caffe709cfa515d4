#pragma once
// The shops and the ARK lots.
//
// ItemShopScene: the first shop's articles, two to a row ("ItemShopRow": cells "Item_0", "Item_1", each
// with "Title"/"Text_Name", "Text_Description", "Title"/"Text_Price", "Title"/"Text_Quantity",
// "DateLimit"/"Text", "PurchaseLimit"/"Text", "Image"), the balance "TextARK", "Empty" when no shop is
// open; the icons are downloaded one at a time in row order. A press on an article opens its purchase
// confirmation; a purchase refreshes the shop.
//
// ARKShopScene: the ARK packs, two to a row ("ARKShopRow": cells "Item_0", "Item_1", each with
// "Title"/"Text_Name", "Title"/"Text_Price", "Text_Description"), and the balance. The common screen switch
// never opens it (it shows the web-only notice): it is opened as the first screen after sign-in, as the web
// edition does.
//
// ARKDetailScene: the player's ARK lots, oldest purchase first, as copies of the row "ARKDetailRow" (of
// which "ListSample" is a hidden one: "Text_Type", "Text_Create", "Text_Expire", "Text_Quantity") in the
// content of the ScrollView "ListContainer".
//
// Any failed request shows the server's message: the shops offer to try again or go home, the lots screen
// goes home.
#include "api/ProfileRequest.h"
#include "api/ShopRequest.h"
#include "net/Task.h"
#include "platform/Widgets.h"
#include "screens/economy/EconomyScreen.h"

#include <string>
#include <vector>

namespace Tallowmere {

class BaseListView;

class ItemShopScene : public EconomyScreen {
public:
    static constexpr const char* cRowTemplate = "ItemShopRow";

    BaseListView* ListContainer = nullptr;
    Platform::Text* TextARK = nullptr;
    Platform::Node* Empty = nullptr;
    double _ark = 0;
    std::vector<Platform::Ref<Platform::Image>> IconThumbs;
    std::vector<std::string> IconUris;
    int LoadedThumbCount = 0;
    std::vector<ShopRequest::GetSingleItemResponse> Items;

    void Awake() override;
    void Start() override;
    void refresh();
    // The server's balance again (after a refused purchase).
    void RefreshBalance();
    // The confirmation of article index.
    void OpenConfirm(int index);
    bool Loaded() const { return _loaded; }

private:
    Platform::Task<> RefreshTask();
    Platform::Task<> LoadIcons();
    void ShowItems(const ShopRequest::ItemList& owned);
    Platform::TaskScope _refresh, _icons;
    bool _loaded = false;
};

class ARKShopScene : public EconomyScreen {
public:
    static constexpr const char* cRowTemplate = "ARKShopRow";

    BaseListView* ListContainer = nullptr;
    Platform::Text* TextARK = nullptr;
    double _ark = 0;
    std::vector<ShopRequest::GetARKShopResponse> _list;

    void Awake() override;
    void Start() override;
    void refresh();
    void OpenConfirm(int index);
    bool Loaded() const { return _loaded; }

    // "1000ARK": the quantity as a plain integer and "ARK" without a space.
    static std::string PackName(const ShopRequest::GetARKShopResponse& pack);

private:
    Platform::Task<> RefreshTask();
    Platform::TaskScope _refresh;
    bool _loaded = false;
};

class ARKDetailScene : public EconomyScreen {
public:
    // The row of one lot; "ListSample" is a hidden one in the layout.
    static constexpr const char* cRowTemplate = "ARKDetailRow";
    Platform::Node* ListContainer = nullptr; // its content area receives the rows
    Platform::Node* ListSample = nullptr;

    void Awake() override;
    void Start() override;
    // "12.5 ARK".
    static std::string QuantityText(double quantity);
    // The rows shown, in order.
    std::vector<Platform::Node*> Rows() const;

private:
    Platform::Task<> Load();
    Platform::Node* Content() const;
};

} // namespace Tallowmere
